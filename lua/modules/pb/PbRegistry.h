// The mutable type registry behind the "pb" module: message and enum types built from binary
// descriptor sets, merged load after load. It knows nothing of Lua; the codec reaches names through
// ids that the Lua side interns as strings.
//
// Lifetime rule: the codec holds raw PbType/PbLayout pointers while it runs Lua hooks, and a hook may
// load or clear types. So nothing reachable from a layout is freed while a codec call is active:
// replaced layouts and cleared types go to a graveyard emptied by Flush() once the registry is idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace google::protobuf {
class DescriptorProto;
class EnumDescriptorProto;
class FieldDescriptorProto;
class FileDescriptorProto;
}  // namespace google::protobuf

namespace velora {

enum class PbKind : uint8_t { Message, Enum, Map };

// Field types keep descriptor.proto's FieldDescriptorProto.Type numbers.
enum PbFieldType : uint8_t {
  kPbDouble = 1, kPbFloat, kPbInt64, kPbUint64, kPbInt32, kPbFixed64, kPbFixed32, kPbBool,
  kPbString, kPbGroup, kPbMessage, kPbBytes, kPbUint32, kPbEnum, kPbSfixed32, kPbSfixed64,
  kPbSint32, kPbSint64
};

enum PbWireType : uint8_t { kPbWireVarint = 0, kPbWire64 = 1, kPbWireBytes = 2, kPbWireGStart = 3, kPbWireGEnd = 4,
                            kPbWire32 = 5 };

const char* PbTypeName(uint8_t type);  // "int32", "message", ...
const char* PbWireName(uint32_t wire);  // "varint", "64bit", ...
PbWireType PbWireOf(uint8_t type);

struct PbType;

// Immutable once it sits in a layout; a changed definition makes a new PbField.
struct PbField {
  std::string name;
  std::string default_text;
  int name_id = 0;
  int32_t number = 0;
  uint8_t type = 0;
  bool repeated = false;
  bool packed = false;
  bool proto3 = false;             // defined in a proto3 file
  bool implicit_presence = false;  // proto3 singular outside a oneof: zero is "absent"
  bool has_default = false;
  int oneof_index = -1;
  int oneof_name_id = -1;
  std::string oneof_name;
  PbType* ref = nullptr;  // message, enum or group type

  bool SameAs(const PbField& o) const;
};

struct PbEnumValue {
  int name_id;
  int32_t number;
};

// Open-addressing lookup from a name to a small integer. Names arrive from Lua either as the
// very string object the registry interned (short Lua strings are unique, so the pointer alone
// identifies them) or as some other string with the same bytes; the pointer table catches the
// first case, the content table the rest.
class PbNameIndex {
 public:
  struct Key {
    const std::string* text;
    int name_id;
    int32_t value;
  };
  void Build(std::vector<Key> keys);
  // Needs the interned pointers of every key; cheap to call again, never throws.
  void BuildPointers(const std::vector<const char*>& ptrs) const noexcept;
  bool Find(const char* s, size_t len, int32_t* value) const;
  bool FindContent(const char* s, size_t len, int32_t* value) const;
  bool pointers_ready() const { return ptr_ready_; }

 private:
  struct Slot {
    const std::string* text = nullptr;
    uint32_t hash = 0;
    int32_t value = 0;
  };
  struct PtrSlot {
    const char* ptr = nullptr;
    int32_t value = 0;
  };
  std::vector<Key> keys_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
  mutable std::vector<PtrSlot> ptr_slots_;
  mutable size_t ptr_mask_ = 0;
  mutable bool ptr_ready_ = false;
};

// A snapshot of one type's fields (messages, maps) or values (enums).
struct PbLayout {
  std::vector<std::shared_ptr<const PbField>> owned;  // declaration order
  std::vector<const PbField*> fields;                 // same order, raw
  std::vector<const PbField*> by_number;              // sorted by number
  std::vector<int32_t> dense;                         // number -> index in fields, -1 if none
  std::vector<std::pair<int32_t, int32_t>> sparse_fields;  // (number, index) above the dense range
  PbNameIndex field_names;                            // name -> index in fields

  std::vector<PbEnumValue> values;   // declaration order
  PbNameIndex value_names;           // name -> number
  std::vector<int32_t> dense_names;  // number -> name id, -1 if none (last alias wins)
  std::vector<std::pair<int32_t, int32_t>> sparse_names;  // (number, name id), sorted

  int max_name_id = -1;

  int FieldIndex(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < dense.size()) return dense[number];
    return SparseFieldIndex(number);
  }
  const PbField* FieldByNumber(int32_t number) const {
    int i = FieldIndex(number);
    return i < 0 ? nullptr : fields[i];
  }
  int FieldIndexByName(const char* s, size_t len) const {
    int32_t v;
    return field_names.Find(s, len, &v) ? v : -1;
  }
  int EnumNameId(int32_t number) const;
  bool EnumNumber(const char* s, size_t len, int32_t* out) const {
    return value_names.Find(s, len, out);
  }

 private:
  int SparseFieldIndex(int32_t number) const;
};

struct PbType {
  std::string name;  // fully qualified, with the leading dot
  size_t base_offset = 0;
  int name_id = 0;
  PbKind kind = PbKind::Message;
  bool defined = false;  // false: a placeholder some field refers to
  bool dead = false;     // removed by clear(type)
  bool proto3 = false;
  bool has_hook = false;
  bool has_encode_hook = false;
  bool user_defaults = false;  // defaults table supplied by the script
  std::unique_ptr<PbLayout> layout;

  bool visible() const { return defined && !dead; }
  std::string_view basename() const { return std::string_view(name).substr(base_offset); }
};

struct PbLoadResult {
  bool ok = false;
  size_t pos = 0;  // bytes taken
};

class PbRegistry {
 public:
  PbRegistry();
  ~PbRegistry();
  PbRegistry(const PbRegistry&) = delete;
  PbRegistry& operator=(const PbRegistry&) = delete;

  // Merges a binary FileDescriptorSet. Never throws; on a malformed set it keeps what it could read.
  PbLoadResult Load(const void* data, size_t size) noexcept;

  // "pkg.Msg" and ".pkg.Msg" name the same type; returns placeholders and dead types too.
  PbType* Find(std::string_view name) const noexcept;
  PbType* FindVisible(std::string_view name) const noexcept {
    PbType* t = Find(name);
    return t && t->visible() ? t : nullptr;
  }

  void ClearAll() noexcept;
  void ClearType(PbType* t) noexcept;
  void ClearField(PbType* t, const PbField* f) noexcept;

  // Frees what was retired; only when no codec call holds pointers.
  void Flush() noexcept;

  const std::vector<PbType*>& order() const { return order_; }
  // Types whose layout changed in the last Load (their cached defaults are stale).
  const std::vector<PbType*>& touched() const { return touched_; }

  // Names: every field, enum value, oneof and type name gets an id; the Lua side interns ids
  // [interned(), names().size()) and reports their string pointers.
  const std::deque<std::string>& names() const { return names_; }
  size_t interned() const { return interned_; }
  void SetInterned(size_t id, const char* ptr) {
    name_ptrs_[id] = ptr;
    interned_ = id + 1;
  }
  const std::vector<const char*>& name_ptrs() const { return name_ptrs_; }
  bool PendingNames() const { return interned_ < names_.size(); }

 private:
  struct Work;
  struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };

  int Intern(const std::string& s);
  PbType* GetOrCreate(const std::string& name, PbKind hint);
  void LoadFile(const google::protobuf::FileDescriptorProto& file, Work& w);
  void LoadMessage(const google::protobuf::DescriptorProto& m, const std::string& scope, bool proto3,
                   Work& w);
  void LoadEnum(const google::protobuf::EnumDescriptorProto& e, const std::string& scope, Work& w);
  void LoadExtension(const google::protobuf::FieldDescriptorProto& fd, bool proto3, Work& w);
  std::shared_ptr<PbField> MakeField(const google::protobuf::FieldDescriptorProto& fd,
                                     const google::protobuf::DescriptorProto* owner, bool proto3);
  std::unique_ptr<PbLayout> BuildLayout(std::vector<std::shared_ptr<const PbField>> fields,
                                        std::vector<PbEnumValue> values);
  void Replace(PbType* t, std::unique_ptr<PbLayout> layout);

  std::unordered_map<std::string, std::unique_ptr<PbType>, TransparentHash, std::equal_to<>> types_;
  std::vector<PbType*> order_;
  std::vector<PbType*> touched_;
  std::deque<std::string> names_;  // a deque: indexes keep pointers to its strings
  std::unordered_map<std::string_view, int> name_ids_;
  std::vector<const char*> name_ptrs_;
  size_t interned_ = 0;
  std::vector<std::unique_ptr<PbLayout>> retired_layouts_;
  std::vector<std::unique_ptr<PbType>> retired_types_;
};

}  // namespace velora
