// Builds and merges the registry from FileDescriptorSets parsed by libprotobuf's own generated
// descriptor classes. libprotobuf's DescriptorPool is not used: it rejects redefinitions and missing
// imports, and nothing in it can be cleared, while scripts load schemas piecemeal.
#include "lua/modules/pb/PbRegistry.h"

#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/stubs/logging.h>
#include <google/protobuf/wire_format_lite.h>

#include <algorithm>
#include <climits>
#include <map>

namespace velora {

namespace gp = google::protobuf;

namespace {

// A tag holds the field number and a 3-bit wire type in 32 bits, which leaves 29 bits for the
// number.
constexpr int32_t kMaxFieldNumber = (1 << 29) - 1;
constexpr int32_t kDenseLimit = 1024;  // field and enum numbers below this index by array

// FNV-1a. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended where
// char is signed.
uint32_t HashBytes(const char* s, size_t len) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(s[i])) * 16777619u;
  return h;
}

// The low three bits are dropped because alignment tends to make them equal. The multiply runs
// before the final shift, so callers that mask the result use product bits from 32 upward, which
// are well mixed.
size_t PtrHash(const char* p) {
  uint64_t v = reinterpret_cast<uintptr_t>(p);
  return static_cast<size_t>((v >> 3) * 0x9E3779B97F4A7C15ull >> 32);
}

// Returns a power of two, so a mask can replace modulo, and at least twice n, so half the slots or
// more stay empty. Probe loops rely on those empty slots to stop. For example, 0 gives 4, 3 gives
// 8 and 5 gives 16.
size_t TableSize(size_t n) {
  size_t size = 4;
  while (size < n * 2) size <<= 1;
  return size;
}

// How far the set reads as whole top-level fields; only asked when the set is malformed.
size_t ReadablePrefix(const void* data, size_t size) {
  if (size > INT_MAX) return 0;
  gp::io::CodedInputStream in(static_cast<const uint8_t*>(data), static_cast<int>(size));
  size_t good = 0;
  for (;;) {
    // ReadTag also returns 0 at the end of the input, so a clean end and a bad tag leave the loop
    // the same way.
    uint32_t tag = in.ReadTag();
    if (tag == 0 || !gp::internal::WireFormatLite::SkipField(&in, tag)) break;
    // Moves forward only after a whole field was skipped. If a field ends at byte 120 and the next
    // one is cut short, the result is 120.
    good = static_cast<size_t>(in.CurrentPosition());
  }
  return good;
}

// Types are keyed with a leading dot. A name without one is taken from the root, with no search
// through enclosing scopes: "pkg.Msg" becomes ".pkg.Msg".
std::string Qualify(const std::string& name) {
  if (!name.empty() && name[0] == '.') return name;
  return "." + name;
}

}  // namespace

const char* PbTypeName(uint8_t type) {
  static const char* const kNames[] = {
      "nil",     "double", "float",   "int64",  "uint64", "int32",    "fixed64",
      "fixed32", "bool",   "string",  "group",  "message", "bytes",   "uint32",
      "enum",    "sfixed32", "sfixed64", "sint32", "sint64"};
  // The table is indexed by the enum value, so its order must follow PbFieldType; slot 0 is not a
  // real type.
  return type <= kPbSint64 ? kNames[type] : "unknown";
}

const char* PbWireName(uint32_t wire) {
  static const char* const kNames[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit"};
  return wire <= kPbWire32 ? kNames[wire] : "unknown";
}

// Gives the wire type of a single element. The packed flag is not an input, so a packed int32
// field still yields varint here although its block is length-delimited.
PbWireType PbWireOf(uint8_t type) {
  switch (type) {
    case kPbDouble: case kPbFixed64: case kPbSfixed64: return kPbWire64;
    case kPbFloat: case kPbFixed32: case kPbSfixed32: return kPbWire32;
    case kPbString: case kPbBytes: case kPbMessage: return kPbWireBytes;
    case kPbGroup: return kPbWireGStart;
    default: return kPbWireVarint;
  }
}

bool PbField::SameAs(const PbField& o) const {
  // The name ids are left out because Intern gives equal strings equal ids. The referenced type is
  // compared by address.
  return name == o.name && number == o.number && type == o.type && repeated == o.repeated &&
         packed == o.packed && proto3 == o.proto3 && implicit_presence == o.implicit_presence &&
         has_default == o.has_default && default_text == o.default_text &&
         oneof_index == o.oneof_index && oneof_name == o.oneof_name && ref == o.ref;
}

// ---- PbNameIndex ----

void PbNameIndex::Build(std::vector<Key> keys) {
  // The keys are kept because BuildPointers walks them again later. Only the addresses of the
  // texts are stored, so the strings must outlive the index: field names live in the layout's
  // PbFields, enum value names in the registry's deque.
  keys_ = std::move(keys);
  size_t size = TableSize(keys_.size());
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  for (const Key& k : keys_) {
    uint32_t h = HashBytes(k.text->data(), k.text->size());
    size_t i = h & mask_;
    while (slots_[i].text) i = (i + 1) & mask_;
    slots_[i] = Slot{k.text, h, k.value};
  }
  // Pointers collected for the previous keys no longer apply; until BuildPointers succeeds,
  // lookups go by content.
  ptr_slots_.clear();
  ptr_ready_ = false;
}

void PbNameIndex::BuildPointers(const std::vector<const char*>& ptrs) const noexcept {
  try {
    size_t size = TableSize(keys_.size());
    ptr_slots_.assign(size, PtrSlot{});
    ptr_mask_ = size - 1;
    for (const Key& k : keys_) {
      // The pointer table is all or nothing: one key whose name has no reported pointer yet
      // abandons it.
      if (k.name_id < 0 || static_cast<size_t>(k.name_id) >= ptrs.size() || !ptrs[k.name_id]) {
        ptr_slots_.clear();
        return;
      }
      const char* p = ptrs[k.name_id];
      size_t i = PtrHash(p) & ptr_mask_;
      while (ptr_slots_[i].ptr) i = (i + 1) & ptr_mask_;
      ptr_slots_[i] = PtrSlot{p, k.value};
    }
    // Set only after every key is in, so Find does not probe a half-filled table.
    ptr_ready_ = true;
  } catch (...) {
    ptr_slots_.clear();
    ptr_ready_ = false;
  }
}

bool PbNameIndex::Find(const char* s, size_t len, int32_t* value) const {
  if (ptr_ready_) {
    for (size_t i = PtrHash(s) & ptr_mask_;; i = (i + 1) & ptr_mask_) {
      const PtrSlot& slot = ptr_slots_[i];
      // An address match is enough, so neither the length nor the bytes are looked at.
      if (slot.ptr == s) {
        *value = slot.value;
        return true;
      }
      // An empty slot ends the probe but does not prove the name unknown: the same bytes may sit
      // at another address, so the content table decides.
      if (!slot.ptr) break;
    }
  }
  return FindContent(s, len, value);
}

bool PbNameIndex::FindContent(const char* s, size_t len, int32_t* value) const {
  // An index that was never built has no slots, and masking into it would read out of bounds.
  // After Build there are at least four.
  if (slots_.empty()) return false;
  uint32_t h = HashBytes(s, len);
  for (size_t i = h & mask_;; i = (i + 1) & mask_) {
    const Slot& slot = slots_[i];
    if (!slot.text) return false;
    // Hash and length are checked first to avoid most byte comparisons. A zero length skips the
    // comparison, so s is not read then.
    if (slot.hash == h && slot.text->size() == len &&
        (len == 0 || std::char_traits<char>::compare(slot.text->data(), s, len) == 0)) {
      *value = slot.value;
      return true;
    }
  }
}

// ---- PbLayout ----

int PbLayout::SparseFieldIndex(int32_t number) const {
  // Also reached for small numbers past the end of the dense array. With a dense size of 6, number
  // 50 comes here, is not found and gives -1.
  auto it = std::lower_bound(sparse_fields.begin(), sparse_fields.end(), number,
                             [](const std::pair<int32_t, int32_t>& p, int32_t n) { return p.first < n; });
  return it != sparse_fields.end() && it->first == number ? it->second : -1;
}

int PbLayout::EnumNameId(int32_t number) const {
  // A gap in the dense array already holds -1. Negative enum numbers are kept in the sparse list,
  // whatever their size.
  if (number >= 0 && static_cast<size_t>(number) < dense_names.size()) return dense_names[number];
  auto it = std::lower_bound(sparse_names.begin(), sparse_names.end(), number,
                             [](const std::pair<int32_t, int32_t>& p, int32_t n) { return p.first < n; });
  return it != sparse_names.end() && it->first == number ? it->second : -1;
}

// ---- PbRegistry ----

// Per-load scratch: the new field and value lists of every type the set touches, committed as
// fresh layouts at the end so a type extended from several files is rebuilt once.
struct PbRegistry::Work {
  struct Entry {
    std::vector<std::shared_ptr<const PbField>> fields;
    std::vector<PbEnumValue> values;
  };
  std::unordered_map<PbType*, Entry> entries;
  // Types in the order they were first touched; the map has no stable order, and Load commits in
  // this one.
  std::vector<PbType*> order;

  Entry& Begin(PbType* t) {
    auto it = entries.find(t);
    if (it != entries.end()) return it->second;
    Entry& e = entries[t];
    // A cleared type starts from empty lists, so loading it again does not bring old members back.
    // Otherwise the copy shares the PbField objects with the current layout.
    if (!t->dead && t->layout) {
      e.fields = t->layout->owned;
      e.values = t->layout->values;
    }
    order.push_back(t);
    return e;
  }
};

PbRegistry::PbRegistry() = default;
PbRegistry::~PbRegistry() = default;

// Ids are dense indexes into both names_ and name_ptrs_, so the two must grow together. ClearAll
// does not remove names, so an id stays valid for the registry's life.
int PbRegistry::Intern(const std::string& s) {
  auto it = name_ids_.find(s);
  if (it != name_ids_.end()) return it->second;
  names_.push_back(s);
  name_ptrs_.push_back(nullptr);
  int id = static_cast<int>(names_.size() - 1);
  // The key views the stored string, not the argument, which may be a temporary. Growing a deque
  // at its end does not move its elements, so the view holds.
  name_ids_.emplace(std::string_view(names_.back()), id);
  return id;
}

PbType* PbRegistry::Find(std::string_view name) const noexcept {
  try {
    if (!name.empty() && name[0] == '.') {
      auto it = types_.find(name);
      return it == types_.end() ? nullptr : it->second.get();
    }
    char small[128];
    // The buffer avoids an allocation for common names. A name of 127 characters plus the dot just
    // fills it; longer ones take the allocating path, which is why the body sits in a try.
    if (name.size() < sizeof(small)) {
      small[0] = '.';
      std::char_traits<char>::copy(small + 1, name.data(), name.size());
      auto it = types_.find(std::string_view(small, name.size() + 1));
      return it == types_.end() ? nullptr : it->second.get();
    }
    std::string full = "." + std::string(name);
    auto it = types_.find(std::string_view(full));
    return it == types_.end() ? nullptr : it->second.get();
  } catch (...) {
    return nullptr;
  }
}

PbType* PbRegistry::GetOrCreate(const std::string& name, PbKind hint) {
  auto it = types_.find(std::string_view(name));
  // The hint counts only for a new type; an existing one keeps its kind until a definition sets
  // it.
  if (it != types_.end()) return it->second.get();
  auto t = std::make_unique<PbType>();
  t->name = name;
  size_t dot = name.rfind('.');
  // For ".pkg.Msg" the last dot is at 4, so the offset is 5 and basename() gives "Msg".
  t->base_offset = dot == std::string::npos ? 0 : dot + 1;
  t->name_id = Intern(name);
  t->kind = hint;
  // A placeholder gets an empty layout rather than a null one, so field and value lookups on it
  // simply find nothing.
  t->layout = std::make_unique<PbLayout>();
  t->layout->field_names.Build({});
  t->layout->value_names.Build({});
  PbType* raw = t.get();
  order_.push_back(raw);
  types_.emplace(name, std::move(t));
  return raw;
}

PbLoadResult PbRegistry::Load(const void* data, size_t size) noexcept {
  try {
    touched_.clear();
    // Scripts get the load result; libprotobuf's complaints about odd input would only be noise
    // on the host's stderr.
    gp::LogSilencer quiet;
    gp::FileDescriptorSet set;
    // The size test comes first because the parser takes an int. A partial parse accepts missing
    // required fields, and after a failure the set still holds what was read before it.
    bool parsed = size <= INT_MAX && set.ParsePartialFromArray(data, static_cast<int>(size));
    Work w;
    for (const gp::FileDescriptorProto& file : set.file()) LoadFile(file, w);
    // Layouts are swapped in only after all files are read, so each touched type gets one new
    // layout per load.
    for (PbType* t : w.order) {
      Work::Entry& e = w.entries[t];
      Replace(t, BuildLayout(std::move(e.fields), std::move(e.values)));
      touched_.push_back(t);
    }
    if (parsed) return {true, size};
    // A malformed set still counts as loaded if at least one file entry was read; the position
    // tells the caller how far whole entries reached.
    return {set.file_size() > 0, ReadablePrefix(data, size)};
  } catch (...) {
    return {false, 0};
  }
}

void PbRegistry::LoadFile(const gp::FileDescriptorProto& file, Work& w) {
  bool proto3 = file.syntax() == "proto3";
  // An empty package leaves the scope empty, so message M becomes ".M"; package "pkg" makes it
  // ".pkg.M".
  std::string scope = file.package().empty() ? std::string() : "." + file.package();
  for (const gp::DescriptorProto& m : file.message_type()) LoadMessage(m, scope, proto3, w);
  for (const gp::EnumDescriptorProto& e : file.enum_type()) LoadEnum(e, scope, w);
  for (const gp::FieldDescriptorProto& x : file.extension()) LoadExtension(x, proto3, w);
}

namespace {

// A newer definition of a field replaces the one with the same name; another field still holding
// the same number is dropped so numbers stay unique.
void MergeField(std::vector<std::shared_ptr<const PbField>>& fields, std::shared_ptr<PbField> nf) {
  // An identical definition keeps the existing object, so field pointers stay the same across a
  // repeated load.
  for (const auto& f : fields)
    if (f->name == nf->name && f->SameAs(*nf)) return;
  // With a=1 and b=2 present, a new b=1 first removes a, then replaces the old b in its place,
  // leaving only b=1.
  std::erase_if(fields, [&](const std::shared_ptr<const PbField>& f) {
    return f->number == nf->number && f->name != nf->name;
  });
  for (auto& f : fields) {
    if (f->name == nf->name) {
      f = std::move(nf);
      return;
    }
  }
  fields.push_back(std::move(nf));
}

}  // namespace

void PbRegistry::LoadMessage(const gp::DescriptorProto& m, const std::string& scope, bool proto3,
                             Work& w) {
  std::string name = scope + "." + m.name();
  PbType* t = GetOrCreate(name, PbKind::Message);
  // Begin reads the dead flag, so it has to run before the flag is reset below.
  Work::Entry& e = w.Begin(t);
  // Corrects the kind of a placeholder, which a field reference creates as a plain message even
  // when it turns out to be a map entry.
  t->kind = m.options().map_entry() ? PbKind::Map : PbKind::Message;
  t->defined = true;
  t->dead = false;
  t->proto3 = proto3;
  // Fields are merged, not replaced as a set: those missing from the new definition stay. A field
  // that MakeField rejects is skipped and the rest still load.
  for (const gp::FieldDescriptorProto& fd : m.field()) {
    if (auto f = MakeField(fd, &m, proto3)) MergeField(e.fields, std::move(f));
  }
  for (const gp::DescriptorProto& n : m.nested_type()) LoadMessage(n, name, proto3, w);
  for (const gp::EnumDescriptorProto& en : m.enum_type()) LoadEnum(en, name, w);
  for (const gp::FieldDescriptorProto& x : m.extension()) LoadExtension(x, proto3, w);
}

void PbRegistry::LoadEnum(const gp::EnumDescriptorProto& en, const std::string& scope, Work& w) {
  PbType* t = GetOrCreate(scope + "." + en.name(), PbKind::Enum);
  Work::Entry& e = w.Begin(t);
  t->kind = PbKind::Enum;
  t->defined = true;
  t->dead = false;
  for (const gp::EnumValueDescriptorProto& v : en.value()) {
    int id = Intern(v.name());
    // A known value name takes the new number, while a new name is added even if its number is in
    // use, so aliases coexist.
    auto it = std::find_if(e.values.begin(), e.values.end(),
                           [id](const PbEnumValue& x) { return x.name_id == id; });
    if (it != e.values.end())
      it->number = v.number();
    else
      e.values.push_back(PbEnumValue{id, v.number()});
  }
}

void PbRegistry::LoadExtension(const gp::FieldDescriptorProto& fd, bool proto3, Work& w) {
  if (fd.extendee().empty()) return;
  // The extended type may not be loaded yet. Its fields then collect on a placeholder, which stays
  // invisible because defined is not set here, and a later definition merges with them.
  PbType* t = GetOrCreate(Qualify(fd.extendee()), PbKind::Message);
  Work::Entry& e = w.Begin(t);
  if (auto f = MakeField(fd, nullptr, proto3)) MergeField(e.fields, std::move(f));
}

std::shared_ptr<PbField> PbRegistry::MakeField(const gp::FieldDescriptorProto& fd,
                                               const gp::DescriptorProto* owner, bool proto3) {
  if (fd.number() < 1 || fd.number() > kMaxFieldNumber) return nullptr;
  uint8_t type;
  if (fd.has_type()) {
    type = static_cast<uint8_t>(fd.type());
  } else if (!fd.type_name().empty()) {
    // A descriptor may name a type without saying whether it is a message or an enum. Only an
    // already known enum settles it as enum; anything else is treated as a message.
    PbType* known = Find(Qualify(fd.type_name()));
    type = known && known->kind == PbKind::Enum ? kPbEnum : kPbMessage;
  } else {
    return nullptr;
  }
  if (type < kPbDouble || type > kPbSint64) return nullptr;

  auto f = std::make_shared<PbField>();
  f->name = fd.name();
  f->name_id = Intern(f->name);
  f->number = fd.number();
  f->type = type;
  f->proto3 = proto3;
  f->repeated = fd.label() == gp::FieldDescriptorProto::LABEL_REPEATED;
  bool packable = type != kPbString && type != kPbBytes && type != kPbMessage && type != kPbGroup;
  // An explicit option wins; without one the syntax decides. A repeated int32 with no option is
  // packed in proto3 and unpacked in proto2.
  f->packed = f->repeated && packable && (fd.options().has_packed() ? fd.options().packed() : proto3);
  if (type == kPbMessage || type == kPbEnum || type == kPbGroup) {
    if (fd.type_name().empty()) return nullptr;
    // Creates a placeholder if the type is unknown. Its definition later fills the same object, so
    // the pointer needs no fixing up and load order does not matter.
    f->ref = GetOrCreate(Qualify(fd.type_name()), type == kPbEnum ? PbKind::Enum : PbKind::Message);
  }
  // Extensions pass no owner and so join no oneof. The range check keeps a bad index from reading
  // past the declarations.
  if (owner && fd.has_oneof_index() && fd.oneof_index() >= 0 &&
      fd.oneof_index() < owner->oneof_decl_size()) {
    f->oneof_index = fd.oneof_index();
    f->oneof_name = owner->oneof_decl(fd.oneof_index()).name();
    f->oneof_name_id = Intern(f->oneof_name);
  }
  f->implicit_presence = proto3 && !f->repeated && f->oneof_index < 0 && !fd.proto3_optional() &&
                         type != kPbMessage && type != kPbGroup;
  f->has_default = fd.has_default_value();
  if (f->has_default) f->default_text = fd.default_value();
  return f;
}

std::unique_ptr<PbLayout> PbRegistry::BuildLayout(std::vector<std::shared_ptr<const PbField>> fields,
                                                  std::vector<PbEnumValue> values) {
  auto l = std::make_unique<PbLayout>();
  l->owned = std::move(fields);
  std::vector<PbNameIndex::Key> keys;
  int32_t max_small = -1;
  for (size_t i = 0; i < l->owned.size(); ++i) {
    const PbField* f = l->owned[i].get();
    l->fields.push_back(f);
    // The text address points into the heap-allocated PbField, so it survives moves of the vectors
    // around it.
    keys.push_back({&f->name, f->name_id, static_cast<int32_t>(i)});
    if (f->number < kDenseLimit) max_small = std::max(max_small, f->number);
    l->max_name_id = std::max({l->max_name_id, f->name_id, f->oneof_name_id});
  }
  l->field_names.Build(std::move(keys));
  l->by_number = l->fields;
  std::sort(l->by_number.begin(), l->by_number.end(),
            [](const PbField* a, const PbField* b) { return a->number < b->number; });
  // For numbers 1, 5 and 2000 the dense array has 6 slots, with slot 1 holding index 0 and slot 5
  // index 1; 2000 goes to the sparse list with index 2. With no small number the size is 0.
  l->dense.assign(static_cast<size_t>(max_small + 1), -1);
  for (size_t i = 0; i < l->fields.size(); ++i) {
    int32_t n = l->fields[i]->number;
    if (n < kDenseLimit)
      l->dense[n] = static_cast<int32_t>(i);
    else
      l->sparse_fields.emplace_back(n, static_cast<int32_t>(i));
  }
  // SparseFieldIndex does a binary search, so the pairs must be in number order.
  std::sort(l->sparse_fields.begin(), l->sparse_fields.end());

  l->values = std::move(values);
  std::vector<PbNameIndex::Key> vkeys;
  int32_t max_value = -1;
  // The map keeps numbers sorted for EnumNameId's binary search, and assigning through it lets the
  // last alias win, as in the dense array.
  std::map<int32_t, int32_t> sparse;
  for (const PbEnumValue& v : l->values) {
    vkeys.push_back({&names_[v.name_id], v.name_id, v.number});
    l->max_name_id = std::max(l->max_name_id, v.name_id);
    if (v.number >= 0 && v.number < kDenseLimit)
      max_value = std::max(max_value, v.number);
    else
      sparse[v.number] = v.name_id;
  }
  l->value_names.Build(std::move(vkeys));
  l->dense_names.assign(static_cast<size_t>(max_value + 1), -1);
  for (const PbEnumValue& v : l->values)
    if (v.number >= 0 && v.number < kDenseLimit) l->dense_names[v.number] = v.name_id;
  l->sparse_names.assign(sparse.begin(), sparse.end());
  return l;
}

void PbRegistry::Replace(PbType* t, std::unique_ptr<PbLayout> layout) {
  retired_layouts_.reserve(retired_layouts_.size() + 1);  // so the push below cannot throw
  if (t->layout) retired_layouts_.push_back(std::move(t->layout));
  t->layout = std::move(layout);
}

void PbRegistry::ClearAll() noexcept {
  try {
    // All the room is taken up front, so the moves below cannot throw halfway and leave some types
    // retired and others not.
    retired_types_.reserve(retired_types_.size() + types_.size());
  } catch (...) {
    return;  // out of memory: keep the types rather than free them under a running codec
  }
  // Moving the owners leaves each PbType at its address, so references between retired types hold
  // until Flush.
  for (auto& [name, t] : types_) retired_types_.push_back(std::move(t));
  types_.clear();
  order_.clear();
  touched_.clear();
}

void PbRegistry::ClearType(PbType* t) noexcept {
  try {
    Replace(t, BuildLayout({}, {}));
  } catch (...) {
  }
  // Outside the try, so the type becomes invisible even if building the empty layout failed. It
  // stays in the type map, which keeps references from other types' fields valid.
  t->dead = true;
  t->has_hook = t->has_encode_hook = false;
  t->user_defaults = false;
}

void PbRegistry::ClearField(PbType* t, const PbField* f) noexcept {
  try {
    std::vector<std::shared_ptr<const PbField>> fields;
    // Matched by address, so f must come from this type's current layout. The replaced layout
    // still owns f, which stays readable until Flush.
    for (const auto& x : t->layout->owned)
      if (x.get() != f) fields.push_back(x);
    Replace(t, BuildLayout(std::move(fields), t->layout->values));
  } catch (...) {
  }
}

void PbRegistry::Flush() noexcept {
  // Fields are shared between layouts, so one that a live layout still uses survives this.
  retired_layouts_.clear();
  retired_types_.clear();
}

}  // namespace velora
