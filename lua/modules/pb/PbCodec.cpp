// One-pass codec between Lua tables and the protobuf wire format. Encoding walks the table and
// writes with CodedOutputStream's array writers into a growable buffer (nested lengths are
// back-patched); decoding reads with one CodedInputStream over the whole input and builds tables
// as it goes. Both run under lua_pcall from a thin outer function that owns the buffer and the
// stream (see PbState.h), so every frame below may raise freely.
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lua/modules/pb/PbState.h"

namespace velora {

namespace {

using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;
using google::protobuf::internal::WireFormatLite;

// Bounds the C recursion in three places, each with its own count: message levels while encoding,
// message levels while decoding, and unknown groups being skipped. With a self-referencing schema,
// a Lua table that contains itself ends in an error at this limit instead of recursing without
// end.
constexpr int kMaxDepth = 100;

// Lua arrays start at 1 while name ids start at 0, hence the shift. names is the stack index of
// the interned name table, so pushing a key is an array read and no string is hashed again.
inline void PushName(lua_State* L, int names, int id) { lua_rawgeti(L, names, id + 1); }

// The test for entry fields 1 and 2 is a precondition of EncodeMap and DecodeMapEntry, which use
// both pointers without a null check. An entry type that lacks either one is handled as a plain
// repeated message.
bool IsMap(const PbField* f) {
  if (!f->repeated || f->type != kPbMessage || !f->ref || f->ref->kind != PbKind::Map) return false;
  const PbLayout* l = f->ref->layout.get();
  return l->FieldByNumber(1) && l->FieldByNumber(2);
}

// Calls the hook of t in the given slot with the value at idx; leaves exactly one value pushed:
// the hook's non-nil result or a copy of the value. A hook may load schemas, so names that
// appeared meanwhile are interned before the codec meets them in a replaced layout.
void RunHook(lua_State* L, PbState* S, int state_idx, int slot, const PbType* t, int idx) {
  // idx must be an absolute stack index, because this function pushes values before it reads idx.
  lua_getiuservalue(L, state_idx, slot);
  lua_rawgeti(L, -1, t->name_id + 1);
  lua_remove(L, -2);
  if (lua_isfunction(L, -1)) {
    lua_pushvalue(L, idx);
    lua_call(L, 1, 1);
    PbInternNames(L, S, state_idx);
    if (!lua_isnil(L, -1)) return;
  }
  // Reached in two cases with one surplus value on top: the slot holds no function, or the hook
  // returned nil. One pop serves both, and the value itself then becomes the result.
  lua_pop(L, 1);
  lua_pushvalue(L, idx);
}

// Turns an integral double into 64 raw bits, signed or unsigned. For example -1.0 gives all ones
// through the signed range, 1e19 is too large for int64 and goes through the unsigned range, and
// 1.5 or 2e19 is refused.
bool FloatToBits(double d, uint64_t* out) {
  if (!(d == std::floor(d))) return false;  // NaN too; the ranges below reject infinities
  // The upper bound is exclusive because 2^63 is exactly representable as a double but not as
  // int64_t, and converting an out-of-range double to an integer is undefined behaviour. The
  // unsigned range below stops before 2^64 for the same reason.
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    *out = static_cast<uint64_t>(static_cast<int64_t>(d));
    return true;
  }
  if (d >= 0 && d < 18446744073709551616.0) {
    *out = static_cast<uint64_t>(d);
    return true;
  }
  return false;
}

// Integer fields take integers, integral floats and numeric strings ("#", hex, sign included).
bool ToIntegerBits(lua_State* L, int idx, uint64_t* out) {
  // lua_tointegerx reports success through exact, so a real 0 is told apart from a failed
  // conversion.
  int exact;
  lua_Integer i = lua_tointegerx(L, idx, &exact);  // integers, integral floats, plain numeric strings
  if (exact) {
    *out = static_cast<uint64_t>(i);
    return true;
  }
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) {
        *out = static_cast<uint64_t>(lua_tointeger(L, idx));
        return true;
      }
      return FloatToBits(lua_tonumber(L, idx), out);
    case LUA_TSTRING: {
      size_t len;
      const char* s = lua_tolstring(L, idx, &len);
      if (PbParseInteger(s, len, out)) return true;
      // lua_stringtonumber returns the size it consumed including the terminator, so len + 1 means
      // the whole string is one number. A string with an embedded zero byte gives a smaller size
      // and is refused.
      if (lua_stringtonumber(L, s) != len + 1) return false;
      bool ok = lua_isinteger(L, -1) ? (*out = static_cast<uint64_t>(lua_tointeger(L, -1)), true)
                                     : FloatToBits(lua_tonumber(L, -1), out);
      lua_pop(L, 1);
      return ok;
    }
    default:
      return false;
  }
}

// Accepts what Lua itself converts to a number first, then strings in the forms PbParseInteger
// knows, whose 64 bits are read as a signed integer.
bool ToDouble(lua_State* L, int idx, double* out) {
  int ok;
  *out = lua_tonumberx(L, idx, &ok);
  if (ok) return true;
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
      *out = lua_tonumber(L, idx);
      return true;
    case LUA_TSTRING: {
      size_t len;
      const char* s = lua_tolstring(L, idx, &len);
      if (lua_stringtonumber(L, s) == len + 1) {
        *out = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return true;
      }
      uint64_t bits;
      if (!PbParseInteger(s, len, &bits)) return false;
      *out = static_cast<double>(static_cast<int64_t>(bits));
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------- encoder

struct Encoder {
  // The state whose stack the indices below refer to. EncodeInner sets it, since names and state
  // are positions in its own frame under lua_pcall.
  lua_State* L = nullptr;
  PbState* S = nullptr;
  // A copy of the options taken when the call starts, so a hook that changes the shared options
  // does not alter an encode already running.
  PbOptions opt;
  const PbType* type = nullptr;
  char* buf = nullptr;
  size_t len = 0;
  size_t cap = 0;
  int names = 0;
  int state = 0;
  int depth = 0;

  // Lua errors long-jump over C++ frames, so this destructor only helps because the object lives
  // outside the lua_pcall. Moving an Encoder into a frame that can raise would leak the buffer.
  ~Encoder() { std::free(buf); }
};

// Doubles the capacity until need more bytes fit: with len 500 and cap 512, a request for 20 bytes
// gives 1024. The first allocation starts from 512.
void Grow(Encoder* e, size_t need) {
  size_t cap = e->cap ? e->cap : 512;
  while (cap - e->len < need) {
    // Checked before each doubling, so cap *= 2 cannot wrap around and keep the loop running.
    if (cap > (SIZE_MAX >> 2)) luaL_error(e->L, "not enough memory");
    cap *= 2;
  }
  char* p = static_cast<char*>(std::realloc(e->buf, cap));
  // After a failed realloc the old block is still valid and still held in e->buf, so the
  // destructor frees it. That is why the result goes into p first.
  if (!p) luaL_error(e->L, "not enough memory");
  e->buf = p;
  e->cap = cap;
}

// Makes room for n bytes and returns the write position. Nothing counts as written until Commit
// moves len. The pointer holds only until the next Reserve, which may move the buffer.
inline uint8_t* Reserve(Encoder* e, size_t n) {
  if (e->cap - e->len < n) Grow(e, n);
  return reinterpret_cast<uint8_t*>(e->buf + e->len);
}

// end is one past the last byte written and must come from the latest Reserve; otherwise the
// subtraction would mix two different blocks.
inline void Commit(Encoder* e, uint8_t* end) { e->len = static_cast<size_t>(end - reinterpret_cast<uint8_t*>(e->buf)); }

inline void WriteTag(Encoder* e, int32_t number, uint32_t wire) {
  // A 32-bit varint takes at most five bytes. Field 1 with the length-delimited wire type 2
  // becomes (1 << 3) | 2, the single byte 0x0A.
  uint8_t* p = Reserve(e, 5);
  Commit(e, CodedOutputStream::WriteTagToArray((static_cast<uint32_t>(number) << 3) | wire, p));
}

// Reserves one byte for a length that FinishLength fills in once the content is written.
inline size_t BeginLength(Encoder* e) {
  Reserve(e, 1);
  // Returns the offset of the placeholder byte rather than a pointer, because writing the content
  // may reallocate the buffer.
  return e->len++;
}

// Closes the length opened at `at`. Up to 127 content bytes the reserved byte is enough and
// nothing moves. With 300 bytes the varint needs two, so the content shifts right by one and the
// prefix becomes AC 02. Nested lengths must be closed innermost first, since an outer length
// counts the inner prefix too.
void FinishLength(Encoder* e, size_t at) {
  size_t n = e->len - at - 1;
  if (n > INT32_MAX) luaL_error(e->L, "message too large");
  size_t width = CodedOutputStream::VarintSize32(static_cast<uint32_t>(n));
  if (width > 1) {
    // May move the buffer, so the memmove and the final write compute their addresses from e->buf
    // afterwards.
    Reserve(e, width - 1);
    std::memmove(e->buf + at + width, e->buf + at + 1, n);
    e->len += width - 1;
  }
  CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(n), reinterpret_cast<uint8_t*>(e->buf + at));
}

[[noreturn]] void TypeError(Encoder* e, const PbField* f, int idx, const char* expected) {
  luaL_error(e->L, "%s expected for field '%s', got %s", expected, f->name.c_str(), luaL_typename(e->L, idx));
  std::abort();  // not reached: luaL_error long-jumps
}

[[noreturn]] void TableError(Encoder* e, const PbField* f, int idx) {
  luaL_error(e->L, "table expected at field '%s', got %s", f->name.c_str(), luaL_typename(e->L, idx));
  std::abort();
}

// Writes the payload of an integer, bool or floating field (no tag). Returns false when the value
// is the type's zero and skip_zero asks to leave it out (nothing is written then).
bool WriteScalar(Encoder* e, const PbField* f, int idx, bool skip_zero) {
  lua_State* L = e->L;
  uint8_t type = f->type;
  if (type == kPbBool) {
    // Follows Lua truthiness and raises no type error: only nil and false are false, so the number
    // 0 is encoded as true.
    bool b = lua_toboolean(L, idx);
    if (skip_zero && !b) return false;
    uint8_t* p = Reserve(e, 1);
    *p = b ? 1 : 0;
    Commit(e, p + 1);
    return true;
  }
  if (type == kPbDouble || type == kPbFloat) {
    double d;
    if (!ToDouble(L, idx, &d)) TypeError(e, f, idx, "number/'#number'");
    // Negative zero compares equal to 0 but has a different bit pattern, so the sign test keeps it
    // from being dropped as a default.
    if (skip_zero && d == 0 && !std::signbit(d)) return false;
    uint8_t* p = Reserve(e, 8);
    if (type == kPbDouble)
      Commit(e, CodedOutputStream::WriteLittleEndian64ToArray(std::bit_cast<uint64_t>(d), p));
    else
      Commit(e, CodedOutputStream::WriteLittleEndian32ToArray(std::bit_cast<uint32_t>(static_cast<float>(d)), p));
    return true;
  }
  uint64_t v;
  if (!ToIntegerBits(L, idx, &v)) TypeError(e, f, idx, "number/'#number'");
  // Ten bytes is the longest 64-bit varint. A negative int32 needs all ten as well, because it is
  // sign-extended to 64 bits on the wire.
  uint8_t* p = Reserve(e, 10);
  switch (type) {
    case kPbInt32:
      // The 32-bit types keep the low 32 bits of v, and the zero test looks at the same bits that
      // would be written. A uint32 field given -1 therefore writes 4294967295.
      if (skip_zero && static_cast<uint32_t>(v) == 0) return false;
      p = CodedOutputStream::WriteVarint32SignExtendedToArray(static_cast<int32_t>(v), p);
      break;
    case kPbUint32:
      if (skip_zero && static_cast<uint32_t>(v) == 0) return false;
      p = CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(v), p);
      break;
    case kPbSint32:
      if (skip_zero && static_cast<uint32_t>(v) == 0) return false;
      // ZigZag maps small negative numbers to small unsigned ones, -1 to 1, 1 to 2 and -3 to 5, so
      // they stay short as varints.
      p = CodedOutputStream::WriteVarint32ToArray(WireFormatLite::ZigZagEncode32(static_cast<int32_t>(v)), p);
      break;
    case kPbInt64:
    case kPbUint64:
      if (skip_zero && v == 0) return false;
      p = CodedOutputStream::WriteVarint64ToArray(v, p);
      break;
    case kPbSint64:
      if (skip_zero && v == 0) return false;
      p = CodedOutputStream::WriteVarint64ToArray(WireFormatLite::ZigZagEncode64(static_cast<int64_t>(v)), p);
      break;
    case kPbFixed32:
    case kPbSfixed32:
      if (skip_zero && static_cast<uint32_t>(v) == 0) return false;
      p = CodedOutputStream::WriteLittleEndian32ToArray(static_cast<uint32_t>(v), p);
      break;
    default:  // fixed64, sfixed64
      if (skip_zero && v == 0) return false;
      p = CodedOutputStream::WriteLittleEndian64ToArray(v, p);
      break;
  }
  Commit(e, p);
  return true;
}

// Number of an enum value given by name, integer or numeric string.
int32_t EnumNumber(Encoder* e, const PbField* f, int idx) {
  lua_State* L = e->L;
  uint64_t bits;
  if (lua_type(L, idx) == LUA_TSTRING) {
    size_t len;
    const char* s = lua_tolstring(L, idx, &len);
    int32_t n;
    if (f->ref && f->ref->layout->EnumNumber(s, len, &n)) return n;
    if (ToIntegerBits(L, idx, &bits)) return static_cast<int32_t>(bits);
    luaL_error(L, "can not encode unknown enum '%s' at field '%s'", s, f->name.c_str());
  } else if (lua_type(L, idx) == LUA_TNUMBER) {
    if (ToIntegerBits(L, idx, &bits)) return static_cast<int32_t>(bits);
    // Numbers arrive here when they have no integral value within 64 bits, such as 1.5.
    // luaL_tolstring pushes the text for the message as a separate value.
    luaL_tolstring(L, idx, nullptr);
    luaL_error(L, "can not encode unknown enum '%s' at field '%s'", lua_tostring(L, -1), f->name.c_str());
  }
  luaL_error(L, "number/string expected at enum field '%s', got %s", f->name.c_str(), luaL_typename(L, idx));
  return 0;
}

int32_t EnumValue(Encoder* e, const PbField* f, int idx) {
  if (e->opt.enable_encode_hooks && f->ref && f->ref->has_encode_hook) {
    RunHook(e->L, e->S, e->state, kPbEncodeHooks, f->ref, idx);
    // The hook's result sits on top of the stack and goes through the same conversion as a plain
    // value, so a hook may return a name, a number or a numeric string.
    int32_t n = EnumNumber(e, f, lua_gettop(e->L));
    lua_pop(e->L, 1);
    return n;
  }
  return EnumNumber(e, f, idx);
}

void EncodeBody(Encoder* e, const PbType* t, int idx);

// The hook runs before any byte is written, and its result replaces the value for the rest of the
// function. That result stays on the stack until the body is done, which keeps the table from
// being collected while EncodeBody walks it.
void EncodeMessage(Encoder* e, const PbField* f, int idx) {
  lua_State* L = e->L;
  bool hooked = e->opt.enable_encode_hooks && f->ref->has_encode_hook;
  if (hooked) {
    RunHook(L, e->S, e->state, kPbEncodeHooks, f->ref, idx);
    idx = lua_gettop(L);
  }
  if (lua_type(L, idx) != LUA_TTABLE) TableError(e, f, idx);
  WriteTag(e, f->number, kPbWireBytes);
  size_t at = BeginLength(e);
  EncodeBody(e, f->ref, idx);
  FinishLength(e, at);
  if (hooked) lua_pop(L, 1);
}

// One value of a field with its tag. skip_zero leaves zero scalars out.
void EncodeValue(Encoder* e, const PbField* f, int idx, bool skip_zero) {
  lua_State* L = e->L;
  switch (f->type) {
    case kPbMessage:
      // skip_zero has no effect on messages: an empty table is still written as a tag with length
      // 0, so the presence of the field survives.
      EncodeMessage(e, f, idx);
      return;
    case kPbGroup:
      luaL_error(L, "unknown type group");
      return;
    case kPbEnum: {
      int32_t n = EnumValue(e, f, idx);
      if (skip_zero && n == 0) return;
      WriteTag(e, f->number, kPbWireVarint);
      uint8_t* p = Reserve(e, 10);
      Commit(e, CodedOutputStream::WriteVarint32SignExtendedToArray(n, p));
      return;
    }
    case kPbString:
    case kPbBytes: {
      if (lua_type(L, idx) != LUA_TSTRING) TypeError(e, f, idx, "string");
      size_t len;
      const char* s = lua_tolstring(L, idx, &len);
      if (skip_zero && len == 0) return;
      if (len > INT32_MAX) luaL_error(L, "string too long for field '%s'", f->name.c_str());
      WriteTag(e, f->number, kPbWireBytes);
      // Five extra bytes cover the longest 32-bit length prefix, so prefix and content fit in one
      // reservation. The string cannot be collected meanwhile because it stays on the Lua stack.
      uint8_t* p = Reserve(e, len + 5);
      p = CodedOutputStream::WriteVarint32ToArray(static_cast<uint32_t>(len), p);
      std::memcpy(p, s, len);
      Commit(e, p + len);
      return;
    }
    default: {
      // The tag has to precede the payload, but only WriteScalar learns whether the value is a
      // zero to leave out. The tag is therefore written first, and len is put back to mark when
      // nothing follows it.
      size_t mark = e->len;
      WriteTag(e, f->number, PbWireOf(f->type));
      if (!WriteScalar(e, f, idx, skip_zero)) e->len = mark;
      return;
    }
  }
}

// Writes all elements behind a single tag and length. For int32 field 4, the list {1, 300} becomes
// 22 03 01 AC 02.
void EncodePacked(Encoder* e, const PbField* f, int idx) {
  lua_State* L = e->L;
  WriteTag(e, f->number, kPbWireBytes);
  size_t at = BeginLength(e);
  lua_Integer i = 1;
  // Reads from index 1 up to the first nil, so elements behind a hole are not encoded. The raw
  // access ignores metamethods.
  for (; lua_rawgeti(L, idx, i) != LUA_TNIL; ++i) {
    int v = lua_gettop(L);
    if (f->type == kPbEnum) {
      int32_t num = EnumValue(e, f, v);
      uint8_t* p = Reserve(e, 10);
      Commit(e, CodedOutputStream::WriteVarint32SignExtendedToArray(num, p));
    } else {
      // Zeros are kept here, since leaving one out would shift the position of every later
      // element.
      WriteScalar(e, f, v, false);
    }
    lua_pop(L, 1);
  }
  // Drops the nil that ended the loop.
  lua_pop(L, 1);
  // An empty list is an empty length-delimited field, so it decodes back as an empty list.
  FinishLength(e, at);
}

// Writes each pair as a small message with the key in field 1 and the value in field 2. lua_next
// gives no fixed order, so equal tables may produce their entries in a different order, even when
// encode_order is set.
void EncodeMap(Encoder* e, const PbField* f, int idx) {
  lua_State* L = e->L;
  const PbLayout* el = f->ref->layout.get();
  const PbField* kf = el->FieldByNumber(1);
  const PbField* vf = el->FieldByNumber(2);
  bool skip_zero = !e->opt.encode_default_values;
  lua_pushnil(L);
  while (lua_next(L, idx)) {
    int v = lua_gettop(L);
    WriteTag(e, f->number, kPbWireBytes);
    size_t at = BeginLength(e);
    // The key must keep its type, because lua_next continues from it. The conversion helpers call
    // lua_tolstring only on values that are already strings, so a numeric key is not turned into a
    // string in place. Zero keys and values may be left out here, since DecodeMapEntry puts them
    // back.
    EncodeValue(e, kf, v - 1, skip_zero);
    EncodeValue(e, vf, v, skip_zero);
    FinishLength(e, at);
    lua_pop(L, 1);
  }
}

void EncodeField(Encoder* e, const PbField* f, int idx) {
  lua_State* L = e->L;
  // A field whose type is marked dead is left out silently; DecodeBody skips such fields in the
  // input in the same way.
  if (f->ref && f->ref->dead) return;
  if (f->type == kPbGroup) luaL_error(L, "unknown type group");
  if (!f->repeated) {
    // Only fields with implicit presence lose their zeros. For the others a zero that was set
    // differs from one that was not, so it is written.
    EncodeValue(e, f, idx, f->implicit_presence && !e->opt.encode_default_values);
    return;
  }
  if (lua_type(L, idx) != LUA_TTABLE) TableError(e, f, idx);
  if (IsMap(f)) {
    EncodeMap(e, f, idx);
  } else if (f->packed) {
    EncodePacked(e, f, idx);
  } else {
    for (lua_Integer i = 1; lua_rawgeti(L, idx, i) != LUA_TNIL; ++i) {
      // List elements are written even when zero, for the same reason as in a packed list.
      EncodeValue(e, f, lua_gettop(L), false);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

// idx must be an absolute index of a table. The output follows either field numbers or the table's
// own iteration order, depending on encode_order.
void EncodeBody(Encoder* e, const PbType* t, int idx) {
  lua_State* L = e->L;
  // The count is not restored when an error is raised; the Encoder is discarded after a failed
  // call. The root message counts as level 1.
  if (++e->depth > kMaxDepth) luaL_error(L, "message nested too deep (type '%s')", t->name.c_str());
  // Every nested message keeps its loop key and value on the same Lua stack, so each level has to
  // claim its own slots.
  luaL_checkstack(L, 8, "message nested too deep");
  const PbLayout* lay = t->layout.get();
  if (e->opt.encode_order) {
    for (const PbField* f : lay->by_number) {
      // One raw lookup for every declared field in ascending number order, which makes the order
      // of fields repeatable. Keys that are not fields are never visited.
      PushName(L, e->names, f->name_id);
      if (lua_rawget(L, idx) != LUA_TNIL) EncodeField(e, f, lua_gettop(L));
      lua_pop(L, 1);
    }
  } else {
    // The name index gets its pointers on the first table walk that needs it; later walks over the
    // same layout reuse them.
    if (!lay->field_names.pointers_ready()) lay->field_names.BuildPointers(e->S->reg.name_ptrs());
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // Besides filtering, this check protects the iteration: lua_tolstring would convert a
      // numeric key in place and confuse lua_next. String keys that match no field are ignored
      // without an error.
      if (lua_type(L, -2) == LUA_TSTRING) {
        size_t len;
        const char* k = lua_tolstring(L, -2, &len);
        int i = lay->FieldIndexByName(k, len);
        if (i >= 0) EncodeField(e, lay->fields[i], lua_gettop(L));
      }
      lua_pop(L, 1);
    }
  }
  --e->depth;
}

// Stack: 1 encoder, 2 value, 3 state.
int EncodeInner(lua_State* L) {
  Encoder* e = static_cast<Encoder*>(lua_touserdata(L, 1));
  e->L = L;
  e->state = 3;
  // Names have to be interned before the walk starts, because fields are looked up by the pushed
  // name strings.
  PbInternNames(L, e->S, 3);
  lua_getiuservalue(L, 3, kPbNames);
  e->names = lua_gettop(L);
  int idx = 2;
  if (e->opt.enable_encode_hooks && e->type->has_encode_hook) {
    RunHook(L, e->S, 3, kPbEncodeHooks, e->type, 2);
    idx = lua_gettop(L);
    if (lua_type(L, idx) != LUA_TTABLE) luaL_error(L, "table expected, got %s", luaL_typename(L, idx));
  }
  EncodeBody(e, e->type, idx);
  // Lua copies the bytes here, so the buffer can be freed once the protected call returns. When
  // nothing was written there is no buffer, and a valid pointer with length 0 is passed instead.
  lua_pushlstring(L, e->buf ? e->buf : "", e->len);
  return 1;
}

// ---------------------------------------------------------------- decoder

struct Decoder {
  lua_State* L = nullptr;
  PbState* S = nullptr;
  PbOptions opt;
  const PbType* type = nullptr;
  CodedInputStream* in = nullptr;
  // Start of the same bytes that `in` reads. Adding the stream position gives a direct pointer
  // into the input, which ReadBytes, CountTag and DecodePacked rely on.
  const uint8_t* base = nullptr;
  int end = 0;  // input position where the message being decoded ends
  int names = 0;
  int state = 0;
  int depth = 0;
};

// Positions in error messages count from 1, like Lua string indices.
inline int Offset(Decoder* d) { return d->in->CurrentPosition() + 1; }
// Measured against d->end, which PushMessage narrows to the nested message and restores
// afterwards.
inline int Left(Decoder* d) { return d->end - d->in->CurrentPosition(); }

uint64_t ReadVarint(Decoder* d) {
  // Taken before the read, so the error names the first byte of the value and not the place where
  // reading stopped.
  int at = Offset(d);
  uint64_t v;
  if (!d->in->ReadVarint64(&v)) luaL_error(d->L, "invalid varint value at offset %d", at);
  return v;
}

uint32_t ReadFixed32(Decoder* d) {
  int at = Offset(d);
  uint32_t v;
  if (!d->in->ReadLittleEndian32(&v)) luaL_error(d->L, "invalid fixed32 value at offset %d", at);
  return v;
}

uint64_t ReadFixed64(Decoder* d) {
  int at = Offset(d);
  uint64_t v;
  if (!d->in->ReadLittleEndian64(&v)) luaL_error(d->L, "invalid fixed64 value at offset %d", at);
  return v;
}

// Reads a length prefix and checks the bytes are there; returns the length.
int ReadLength(Decoder* d) {
  int at = Offset(d);
  uint64_t n = 0;
  if (!d->in->ReadVarint64(&n)) luaL_error(d->L, "invalid bytes length: 0 (at offset %d)", at);
  if (n > INT_MAX) {
    // luaL_error has no format for unsigned long long, so the number is turned into text first. A
    // 64-bit value has at most 20 digits and fits in the array.
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(n));
    luaL_error(d->L, "invalid bytes length: %s (at offset %d)", text, at);
  }
  // Once this passes, callers can add the length to the current position without leaving the input
  // or overflowing an int.
  if (static_cast<int64_t>(n) > Left(d))
    luaL_error(d->L, "unfinished bytes (len %d at offset %d)", static_cast<int>(n), Offset(d));
  return static_cast<int>(n);
}

// Returns a pointer into the input instead of a copy. It stays valid because PbLuaDecode keeps the
// input string on its stack for the whole call.
const char* ReadBytes(Decoder* d, size_t* len) {
  int n = ReadLength(d);
  const char* p = reinterpret_cast<const char*>(d->base + d->in->CurrentPosition());
  d->in->Skip(n);
  *len = static_cast<size_t>(n);
  return p;
}

[[noreturn]] void Mismatch(Decoder* d, const PbField* f, uint32_t wire) {
  luaL_error(d->L, "type mismatch for %s%sfield '%s' at offset %d, %s expected for type %s, got %s",
             f->packed ? "packed " : "", f->repeated ? "repeated " : "", f->name.c_str(), Offset(d),
             PbWireName(PbWireOf(f->type)), PbTypeName(f->type), PbWireName(wire));
  std::abort();
}

bool SkipField(Decoder* d, uint32_t tag, int depth);

// Reads fields until the end tag that carries the same number. A group opened by 0x1B, field 3,
// has to be closed by 0x1C; another number, or the end of the data, makes it fail.
bool SkipGroup(Decoder* d, uint32_t number, int depth) {
  if (depth > kMaxDepth) return false;
  for (;;) {
    uint32_t tag = d->in->ReadTag();
    if (tag == 0) return false;
    if ((tag & 7) == kPbWireGEnd) return (tag >> 3) == number;
    if (!SkipField(d, tag, depth)) return false;
  }
}

// Passes over a field the schema does not use and returns false when the bytes cannot be read as
// one. Callers then stop reading the current message or map entry instead of raising. An end-group
// tag without its start lands in the default case.
bool SkipField(Decoder* d, uint32_t tag, int depth) {
  CodedInputStream* in = d->in;
  switch (tag & 7) {
    case kPbWireVarint: {
      uint64_t v;
      return in->ReadVarint64(&v);
    }
    case kPbWire64:
      return in->Skip(8);
    case kPbWireBytes: {
      uint64_t n;
      return in->ReadVarint64(&n) && n <= INT_MAX && in->Skip(static_cast<int>(n));
    }
    case kPbWireGStart:
      return SkipGroup(d, tag >> 3, depth + 1);
    case kPbWire32:
      return in->Skip(4);
    default:
      return false;
  }
}

void PushEnum(Decoder* d, const PbType* t, int32_t v) {
  lua_State* L = d->L;
  // An id of -1 stands for "no name to show": numbers were requested, the type is unresolved, or
  // the value is not declared. The number is pushed then, so unknown values are not lost.
  int id = !d->opt.enum_as_value && t ? t->layout->EnumNameId(v) : -1;
  if (id >= 0)
    PushName(L, d->names, id);
  else
    lua_pushinteger(L, v);
  if (d->opt.enable_hooks && t && t->has_hook) {
    int idx = lua_gettop(L);
    RunHook(L, d->S, d->state, kPbHooks, t, idx);
    lua_replace(L, idx);
  }
}

void DecodeBody(Decoder* d, const PbType* t, int tidx, bool fill);
void FillDefaults(Decoder* d, const PbType* t, int tidx, uint64_t seen, bool nested_messages);

void PushTable(Decoder* d, const PbType* t) {
  size_t n = t->layout->fields.size();
  // The size is only a hint. The cap keeps a type with hundreds of fields from reserving room for
  // all of them in every message.
  lua_createtable(d->L, 0, static_cast<int>(n < 32 ? n : 32));
}

// Decodes a length-delimited message into the table at `into` (0: a new table) and pushes the
// result (the hook's replacement, when there is one).
void PushMessage(Decoder* d, const PbType* t, int into) {
  lua_State* L = d->L;
  int n = ReadLength(d);
  if (d->depth >= kMaxDepth) luaL_error(L, "message nested too deep (at offset %d)", Offset(d));
  if (into)
    lua_pushvalue(L, into);
  else
    PushTable(d, t);
  int tidx = lua_gettop(L);
  // The limit makes ReadTag return 0 at the end of the nested message, which is how DecodeBody
  // knows to stop. d->end follows the same boundary for the length checks.
  CodedInputStream::Limit limit = d->in->PushLimit(n);
  int outer_end = d->end;
  d->end = d->in->CurrentPosition() + n;
  ++d->depth;
  // Defaults are filled only into a new table. A table being merged into was completed when its
  // first part was decoded.
  DecodeBody(d, t, tidx, into == 0);
  --d->depth;
  // DecodeBody stops early at a tag it cannot use. The remaining bytes are skipped while limit and
  // d->end still describe the nested message, so the parent continues at its own next field.
  int rest = Left(d);
  if (rest > 0) d->in->Skip(rest);
  d->end = outer_end;
  d->in->PopLimit(limit);
  if (d->opt.enable_hooks && t->has_hook) {
    // Runs after the defaults are in, so the hook sees the finished table. A field that arrives in
    // several parts runs the hook once for each part.
    RunHook(L, d->S, d->state, kPbHooks, t, tidx);
    lua_replace(L, tidx);
  }
}

// Pushes one value of f read from the wire (the wire type already checked).
void PushValue(Decoder* d, const PbField* f) {
  lua_State* L = d->L;
  PbInt64Mode mode = d->opt.int64;
  switch (f->type) {
    // Negative int32 values arrive as ten-byte varints, so all 64 bits are read and the low 32
    // kept.
    case kPbInt32: lua_pushinteger(L, static_cast<int32_t>(ReadVarint(d))); break;
    case kPbUint32: lua_pushinteger(L, static_cast<uint32_t>(ReadVarint(d))); break;
    case kPbSint32:
      lua_pushinteger(L, WireFormatLite::ZigZagDecode32(static_cast<uint32_t>(ReadVarint(d))));
      break;
    // The boolean tells PbPushInt64 whether the bits are unsigned: true for uint64 and fixed64,
    // false for the signed types. The mode comes from the int64 option.
    case kPbInt64: PbPushInt64(L, ReadVarint(d), false, mode); break;
    case kPbUint64: PbPushInt64(L, ReadVarint(d), true, mode); break;
    case kPbSint64:
      PbPushInt64(L, static_cast<uint64_t>(WireFormatLite::ZigZagDecode64(ReadVarint(d))), false, mode);
      break;
    case kPbBool: lua_pushboolean(L, ReadVarint(d) != 0); break;
    case kPbEnum: PushEnum(d, f->ref, static_cast<int32_t>(ReadVarint(d))); break;
    case kPbFixed32: lua_pushinteger(L, ReadFixed32(d)); break;
    case kPbSfixed32: lua_pushinteger(L, static_cast<int32_t>(ReadFixed32(d))); break;
    case kPbFloat: lua_pushnumber(L, std::bit_cast<float>(ReadFixed32(d))); break;
    case kPbFixed64: PbPushInt64(L, ReadFixed64(d), true, mode); break;
    case kPbSfixed64: PbPushInt64(L, ReadFixed64(d), false, mode); break;
    case kPbDouble: lua_pushnumber(L, std::bit_cast<double>(ReadFixed64(d))); break;
    case kPbString:
    case kPbBytes: {
      size_t len;
      const char* s = ReadBytes(d, &len);
      lua_pushlstring(L, s, len);
      break;
    }
    // Passing 0 always makes a new table, as list elements and map values need. Merging a singular
    // message is done in DecodeField, which calls PushMessage itself.
    case kPbMessage: PushMessage(d, f->ref, 0); break;
    default: luaL_error(L, "unknown type %s", PbTypeName(f->type));
  }
}

// How often `tag` occurs in the rest of the current message, this occurrence included, so a list
// or map table is made at its final size instead of growing entry by entry. The scan is bounded:
// a longer list still grows normally.
int CountTag(Decoder* d, uint32_t tag) {
  int n = Left(d);
  // A second stream over the same bytes, so the real read position does not move. It starts right
  // after a tag, at the value of the first occurrence, which is why count begins at 1.
  CodedInputStream in(d->base + d->in->CurrentPosition(), n);
  int count = 1;
  if (!WireFormatLite::SkipField(&in, tag)) return count;
  // Other fields in between are stepped over and not counted: after the first `tag`, the tags tag,
  // x, tag give 3. Unreadable data ends the scan without an error, since the result is only a
  // table size.
  for (int scanned = 0; scanned < 512; ++scanned) {
    uint32_t t = in.ReadTag();
    if (t == 0) break;
    if (t == tag) ++count;
    if (!WireFormatLite::SkipField(&in, t)) break;
  }
  return count;
}

// The list or map table a message is filling. Entries of one field usually arrive together,
// so the table stays on the stack between them instead of being looked up for each.
struct Container {
  const PbField* field = nullptr;
  int slot = 0;  // stack index, 0 until first used
  // Entries already in the list, so the next one goes to n + 1. Maps do not use it.
  lua_Integer n = 0;
};

// Makes the container of f current. `absent`: the message table is known not to hold f yet.
int UseContainer(Decoder* d, const PbField* f, int tidx, Container* c, bool absent, int size, bool map) {
  lua_State* L = d->L;
  if (c->field == f) return c->slot;
  bool found = false;
  if (!absent) {
    PushName(L, d->names, f->name_id);
    // Anything but a table under this name, nil included, is dropped and replaced by a new table
    // below.
    found = lua_rawget(L, tidx) == LUA_TTABLE;
    if (!found) lua_pop(L, 1);
  }
  if (!found) {
    if (map)
      lua_createtable(L, 0, size);
    else
      lua_createtable(L, size, 0);
    if (map ? d->S->has_map_meta : d->S->has_array_meta) {
      lua_getiuservalue(L, d->state, map ? kPbMapMeta : kPbArrayMeta);
      lua_setmetatable(L, -2);
    }
    // The new table is stored in the message at once. When another field takes over the slot, this
    // one stays reachable and is found again by name.
    PushName(L, d->names, f->name_id);
    lua_pushvalue(L, -2);
    lua_rawset(L, tidx);
  }
  // One slot is shared by all list and map fields of a message, so interleaved fields do not pile
  // up on the stack.
  if (c->slot)
    lua_replace(L, c->slot);
  else
    c->slot = lua_gettop(L);
  c->field = f;
  // Continues behind the entries already there. If the list holds 3 values, from a table given by
  // the caller or from an earlier run of this field, the next value is stored at 4.
  c->n = found && !map ? static_cast<lua_Integer>(lua_rawlen(L, c->slot)) : 0;
  return c->slot;
}

void DecodePacked(Decoder* d, const PbField* f, int tidx, Container* c, bool absent) {
  lua_State* L = d->L;
  int n = ReadLength(d);
  uint32_t wire = PbWireOf(f->type);
  int count;
  if (wire == kPbWire32) {
    count = n / 4;
  } else if (wire == kPbWire64) {
    count = n / 8;
  } else {
    const uint8_t* p = d->base + d->in->CurrentPosition();
    count = 0;
    // The last byte of a varint is the one below 0x80, so counting those counts the elements. The
    // bytes 01 AC 02 hold two values, 1 and 300.
    for (int i = 0; i < n; ++i) count += p[i] < 0x80;
  }
  int arr = UseContainer(d, f, tidx, c, absent, count, false);
  int stop = d->in->CurrentPosition() + n;
  // Keeps an element from reading past the list. A fixed32 list of 6 bytes yields one value, and
  // the second read raises an error.
  CodedInputStream::Limit limit = d->in->PushLimit(n);
  while (d->in->CurrentPosition() < stop) {
    PushValue(d, f);
    lua_rawseti(L, arr, ++c->n);
  }
  d->in->PopLimit(limit);
}

void DecodeMapEntry(Decoder* d, const PbField* f, int tidx, Container* c, bool absent, uint32_t tag) {
  lua_State* L = d->L;
  const PbLayout* el = f->ref->layout.get();
  const PbField* kf = el->FieldByNumber(1);
  const PbField* vf = el->FieldByNumber(2);
  // Counting costs a scan, so it is done only when the table is about to be created. While the
  // container is current, its slot is used directly.
  int map = c->field == f ? c->slot : UseContainer(d, f, tidx, c, absent, absent ? CountTag(d, tag) : 0, true);
  int n = ReadLength(d);
  // Two placeholders, key at index `key` and value at key + 1. Whatever is still nil after the
  // loop was not in the entry.
  lua_pushnil(L);
  lua_pushnil(L);
  int key = lua_gettop(L) - 1;
  int stop = d->in->CurrentPosition() + n;
  CodedInputStream::Limit limit = d->in->PushLimit(n);
  for (;;) {
    // ReadTag returns 0 both at the limit and for a tag byte of 0. Only the position tells them
    // apart: it does not move at the end.
    const int before = d->in->CurrentPosition();
    uint32_t t = d->in->ReadTag();
    if (d->in->CurrentPosition() == before) break;  // the end of the entry
    uint32_t wire = t & 7;
    uint32_t number = t >> 3;
    // A tag that names no field is read past, as the common library does, so a key after it counts.
    if (number == 0 || wire > kPbWire32) continue;
    const PbField* ef = number == 1 ? kf : number == 2 ? vf : nullptr;
    if (!ef || (ef->ref && ef->ref->dead)) {
      if (!SkipField(d, t, 0)) break;
      continue;
    }
    if (wire != PbWireOf(ef->type)) Mismatch(d, ef, wire);
    PushValue(d, ef);
    // Field 1 replaces the slot `key` and field 2 the one above it. If either occurs twice, the
    // last one wins.
    lua_replace(L, key + static_cast<int>(number) - 1);
  }
  int rest = stop - d->in->CurrentPosition();
  if (rest > 0) d->in->Skip(rest);
  d->in->PopLimit(limit);
  // Encoders may leave out zero keys and values, so a missing part means the zero of its type and
  // not an error.
  if (lua_isnil(L, key)) {
    PbPushZero(L, d->opt, d->S->reg, kf);
    lua_replace(L, key);
  }
  if (lua_isnil(L, key + 1)) {
    if (vf->type == kPbMessage && vf->ref) {
      PushTable(d, vf->ref);
      // A missing message value becomes an empty message with its own defaults. Passing false
      // stops it from creating further messages inside.
      FillDefaults(d, vf->ref, lua_gettop(L), 0, false);
    } else {
      PbPushZero(L, d->opt, d->S->reg, vf);
    }
    lua_replace(L, key + 1);
  }
  // An entry with a key seen before overwrites the earlier value.
  lua_rawset(L, map);
}

// `absent`: the message table is known not to hold f yet (a fresh table, f not seen so far).
void DecodeField(Decoder* d, const PbField* f, uint32_t tag, int tidx, Container* c, bool absent) {
  lua_State* L = d->L;
  uint32_t wire = tag & 7;
  uint32_t expect = PbWireOf(f->type);
  if (wire != expect) {
    // A repeated field is accepted in either form, whatever its packed flag says. Length-delimited
    // data for a type with another wire type is a packed list, while single elements match the
    // expected wire type and are appended further down.
    if (f->repeated && wire == kPbWireBytes && expect != kPbWireGStart) {
      DecodePacked(d, f, tidx, c, absent);
      return;
    }
    Mismatch(d, f, wire);
  }
  if (f->type == kPbGroup) luaL_error(L, "unknown type group");
  if (f->repeated) {
    if (IsMap(f)) {
      DecodeMapEntry(d, f, tidx, c, absent, tag);
      return;
    }
    int arr = c->field == f ? c->slot : UseContainer(d, f, tidx, c, absent, absent ? CountTag(d, tag) : 0, false);
    PushValue(d, f);
    lua_rawseti(L, arr, ++c->n);
    return;
  }
  // The name goes below the value, which leaves the pair in the order the final lua_rawset
  // expects.
  PushName(L, d->names, f->name_id);
  if (f->type == kPbMessage) {
    // A message seen again merges into the first one.
    int into = 0;
    if (!absent) {
      lua_pushvalue(L, -1);
      if (lua_rawget(L, tidx) == LUA_TTABLE)
        into = lua_gettop(L);
      else
        lua_pop(L, 1);
    }
    PushMessage(d, f->ref, into);
    // The stack holds the name, the earlier table and the result. Removing the middle one brings
    // the name and the result together again.
    if (into) lua_remove(L, into);
  } else {
    PushValue(d, f);
  }
  lua_rawset(L, tidx);
  // The oneof's own name is set to the name of the member that arrived, so a script can ask which
  // one is set. With several members in the input, the last one is recorded.
  if (f->oneof_name_id >= 0) {
    PushName(L, d->names, f->oneof_name_id);
    PushName(L, d->names, f->name_id);
    lua_rawset(L, tidx);
  }
}

// fill: tidx is a table this decode made, so it starts empty and gets defaults at the end.
void DecodeBody(Decoder* d, const PbType* t, int tidx, bool fill) {
  lua_State* L = d->L;
  luaL_checkstack(L, 12, "message nested too deep");
  const PbLayout* lay = t->layout.get();
  // One bit for each of the first 64 field indices, not field numbers. It spares table lookups
  // here and in FillDefaults; fields from index 64 on are checked in the table itself.
  uint64_t seen = 0;
  Container c;
  for (;;) {
    uint32_t tag = d->in->ReadTag();
    uint32_t wire = tag & 7;
    uint32_t number = tag >> 3;
    // Tag 0 is also what ReadTag gives at the end of input and for an unreadable varint.
    if (number == 0 || wire > kPbWire32) break;
    int i = lay->FieldIndex(static_cast<int32_t>(number));
    const PbField* f = i >= 0 ? lay->fields[i] : nullptr;
    if (!f || (f->ref && f->ref->dead)) {
      if (!SkipField(d, tag, 0)) break;
      continue;
    }
    bool absent = false;
    if (i < 64) {
      uint64_t bit = uint64_t{1} << i;
      // Only a table made by this decode can be known to lack a field. A table supplied by the
      // caller or being merged into may already hold it.
      absent = fill && !(seen & bit);
      seen |= bit;
    }
    DecodeField(d, f, tag, tidx, &c, absent);
  }
  // Drops the shared container slot, so the stack is back at its level from before the loop.
  if (c.slot) lua_settop(L, c.slot - 1);
  if (fill) FillDefaults(d, t, tidx, seen, true);
}

// seen marks fields that are already set and is 0 for a fresh table. Auto fills scalars for proto3
// types, while Copy and Metatable add the prepared defaults at the end and never take the early
// returns below.
void FillDefaults(Decoder* d, const PbType* t, int tidx, uint64_t seen, bool nested_messages) {
  lua_State* L = d->L;
  const PbOptions& o = d->opt;
  PbDefaultMode mode = o.defaults;
  bool scalars = mode == PbDefaultMode::Auto && t->proto3;
  if (!scalars && mode == PbDefaultMode::None && !o.decode_default_array && !o.decode_default_message)
    return;
  if (!scalars && mode == PbDefaultMode::Auto && !o.decode_default_array && !o.decode_default_message) {
    // proto2 under auto: nothing to fill
    return;
  }
  const PbLayout* lay = t->layout.get();
  for (size_t i = 0; i < lay->fields.size(); ++i) {
    const PbField* f = lay->fields[i];
    // Members of a oneof get no default, because a filled one would look as if it had been set.
    if (f->oneof_index >= 0 || (f->ref && f->ref->dead)) continue;
    if (i < 64) {
      if ((seen >> i) & 1) continue;
    } else {
      PushName(L, d->names, f->name_id);
      bool present = lua_rawget(L, tidx) != LUA_TNIL;
      lua_pop(L, 1);
      if (present) continue;
    }
    if (f->repeated) {
      if ((f->proto3 && mode != PbDefaultMode::None) || o.decode_default_array) {
        bool map = IsMap(f);
        PushName(L, d->names, f->name_id);
        lua_createtable(L, 0, 0);
        if (map ? d->S->has_map_meta : d->S->has_array_meta) {
          lua_getiuservalue(L, d->state, map ? kPbMapMeta : kPbArrayMeta);
          lua_setmetatable(L, -2);
        }
        lua_rawset(L, tidx);
      }
    } else if (f->type == kPbMessage) {
      if (o.decode_default_message && nested_messages && f->ref) {
        PushName(L, d->names, f->name_id);
        PushTable(d, f->ref);
        // Passing false ends the recursion after one level. A type that contains itself would
        // otherwise create default messages without end.
        FillDefaults(d, f->ref, lua_gettop(L), 0, false);
        lua_rawset(L, tidx);
      }
    } else if (scalars && f->implicit_presence) {
      PushName(L, d->names, f->name_id);
      // proto3 requires the first declared enum value to be zero, so its name is the default when
      // names are used instead of numbers.
      if (f->type == kPbEnum && !o.enum_as_value && f->ref && !f->ref->layout->values.empty())
        PushName(L, d->names, f->ref->layout->values[0].name_id);
      else
        PbPushZero(L, o, d->S->reg, f);
      lua_rawset(L, tidx);
    }
  }
  if (mode == PbDefaultMode::Copy) {
    PbPushDefaults(L, d->S, d->state, t);
    int defs = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, defs)) {
      // The __index entry serves the table's use as a metatable and is not a field. The type check
      // comes first because lua_tostring would convert a numeric key in place and disturb
      // lua_next.
      bool skip = lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), "__index") == 0;
      if (!skip) {
        lua_pushvalue(L, -2);
        if (lua_rawget(L, tidx) == LUA_TNIL) {
          // The stack holds key, value and the nil just read. The first -3 copies the key; that
          // push moves everything down by one, so the second -3 copies the value.
          lua_pushvalue(L, -3);
          lua_pushvalue(L, -3);
          lua_rawset(L, tidx);
        }
        lua_pop(L, 1);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  } else if (mode == PbDefaultMode::Metatable) {
    // Nothing is copied in this mode: the defaults table becomes the metatable, and the message
    // itself holds only what was decoded or filled above.
    PbPushDefaults(L, d->S, d->state, t);
    lua_setmetatable(L, tidx);
  }
}

// Stack: 1 decoder, 2 target table or nil, 3 state.
int DecodeInner(lua_State* L) {
  Decoder* d = static_cast<Decoder*>(lua_touserdata(L, 1));
  d->L = L;
  d->state = 3;
  PbInternNames(L, d->S, 3);
  lua_getiuservalue(L, 3, kPbNames);
  d->names = lua_gettop(L);
  int tidx;
  bool fill;
  // A table supplied by the caller is merged into and gets neither defaults nor a new metatable at
  // the top level. Nested messages created inside it are still filled.
  if (lua_istable(L, 2)) {
    tidx = 2;
    fill = false;
  } else {
    PushTable(d, d->type);
    tidx = lua_gettop(L);
    fill = true;
  }
  DecodeBody(d, d->type, tidx, fill);
  lua_pushvalue(L, tidx);
  if (d->opt.enable_hooks && d->type->has_hook) {
    RunHook(L, d->S, 3, kPbHooks, d->type, tidx);
  }
  return 1;
}

// Runs inner under lua_pcall with the given arguments already pushed; raises its error only once
// the caller's C++ objects are gone (the caller returns lua_error's result).
int Protected(lua_State* L, PbState* S, int nargs) {
  // Hooks may call the codec again, so this counts nested calls. Flush waits until the outermost
  // one ends, because frames further out still hold raw type and layout pointers. lua_pcall
  // returns on errors too, which keeps the count balanced.
  ++S->busy;
  int status = lua_pcall(L, nargs, 1, 0);
  --S->busy;
  if (S->busy == 0) S->reg.Flush();
  return status;
}

}  // namespace

int PbLuaEncode(lua_State* L) {
  // Pads or cuts the arguments to exactly three, so the state lands at a known index above them.
  lua_settop(L, 3);
  PbState* S = PbCurrentState(L);
  int sidx = lua_gettop(L);
  PbType* t = PbCheckType(L, S, 1);
  if (lua_type(L, 2) != LUA_TTABLE)
    luaL_argerror(L, 2, lua_pushfstring(L, "table expected, got %s", luaL_typename(L, 2)));
  if (!lua_isnoneornil(L, 3)) luaL_argerror(L, 3, "buffers are not supported");
  luaL_checkstack(L, 8, nullptr);
  int status;
  {
    Encoder e;
    e.S = S;
    e.opt = S->opt;
    e.type = t;
    lua_pushcfunction(L, EncodeInner);
    lua_pushlightuserdata(L, &e);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, sidx);
    status = Protected(L, S, 3);
  }
  // lua_error long-jumps, so it may run only after the block above has closed and the Encoder's
  // destructor has freed the buffer.
  if (status != LUA_OK) return lua_error(L);
  return 1;
}

int PbLuaDecode(lua_State* L) {
  lua_settop(L, 3);
  PbState* S = PbCurrentState(L);
  int sidx = lua_gettop(L);
  PbType* t = PbCheckType(L, S, 1);
  size_t len = 0;
  const char* data = "";
  // A missing or nil input is decoded as an empty message, which still gets its defaults and hook.
  if (!lua_isnoneornil(L, 2)) data = luaL_checklstring(L, 2, &len);
  // CodedInputStream takes its size and reports positions as int, so longer input is refused
  // before the casts below.
  if (len > static_cast<size_t>(INT_MAX)) luaL_argerror(L, 2, "data too large");
  if (!lua_isnoneornil(L, 3) && !lua_istable(L, 3))
    luaL_argerror(L, 3, lua_pushfstring(L, "table expected, got %s", luaL_typename(L, 3)));
  luaL_checkstack(L, 8, nullptr);
  int status;
  {
    CodedInputStream in(reinterpret_cast<const uint8_t*>(data), static_cast<int>(len));
    in.PushLimit(static_cast<int>(len));
    Decoder d;
    d.S = S;
    d.opt = S->opt;
    d.type = t;
    d.in = &in;
    // Points into the Lua string at index 2. That argument must stay on the stack until the
    // protected call has returned.
    d.base = reinterpret_cast<const uint8_t*>(data);
    d.end = static_cast<int>(len);
    lua_pushcfunction(L, DecodeInner);
    lua_pushlightuserdata(L, &d);
    if (lua_istable(L, 3))
      lua_pushvalue(L, 3);
    else
      lua_pushnil(L);
    lua_pushvalue(L, sidx);
    status = Protected(L, S, 3);
  }
  if (status != LUA_OK) return lua_error(L);
  return 1;
}

}  // namespace velora
