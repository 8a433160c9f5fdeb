// The "pb" module table: loading, type information, options, defaults, hooks, hex helpers and the
// state object. The codec itself is in PbCodec.cpp.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "lua/modules/pb/PbState.h"
#include "lua/modules/pb/pb.h"

namespace velora {

namespace {

// Implements the script-facing functions of pb and pb.io on top of a C++ state object owned by a
// Lua userdata. A call that works on types or settings first fetches the current state, which sits
// in the Lua registry and is made on first use, and then reads or changes its type registry,
// options and slot tables. Some slots are mirrored by flags on the type or the state, so both
// sides have to change together. Loads, clears and changes of value format drop cached defaults
// tables, which are rebuilt on demand; loads and clears then flush the registry unless a codec
// call is running.
const char kCurrentStateKey = 0;  // its address keys the current state in the Lua registry

// Nulling the pointer makes a later use of a finalized userdata fail in PbCheckState with an error
// instead of reaching freed memory. Deleting null, as after a failed construction, does nothing.
int StateGc(lua_State* L) {
  PbState** p = static_cast<PbState**>(luaL_checkudata(L, 1, kPbStateMeta));
  delete *p;
  *p = nullptr;
  return 0;
}

// Reports a failed construction as null so that PbNewState raises the Lua error outside the try
// block; a long jump must not leave a C++ handler.
PbState* NewStateObject() noexcept {
  try {
    return new PbState();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// The order of steps guards against errors. The pointer is null before the metatable with __gc
// goes on, and the object is created last, after the calls that may raise while the slots are
// filled. Whatever fails, the collector finds either null or a complete object.
PbState* PbNewState(lua_State* L) {
  auto** p = static_cast<PbState**>(lua_newuserdatauv(L, sizeof(PbState*), kPbSlotCount));
  *p = nullptr;
  if (luaL_newmetatable(L, kPbStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  // The array and map metatable slots are not filled here; they stay nil, which matches the has_
  // flags starting out false.
  for (int slot = kPbNames; slot <= kPbDefaults; ++slot) {
    lua_newtable(L);
    lua_setiuservalue(L, -2, slot);
  }
  *p = NewStateObject();
  if (!*p) luaL_error(L, "not enough memory");
  return *p;
}

PbState* PbCheckState(lua_State* L, int idx) {
  auto** p = static_cast<PbState**>(luaL_checkudata(L, idx, kPbStateMeta));
  if (!*p) luaL_argerror(L, idx, "unusable pb state");
  return *p;
}

void PbGetCurrent(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kCurrentStateKey); }

// Storing nil uninstalls the state, and the next PbCurrentState then makes a new one. The value is
// copied to the top first, so a relative idx such as -1 works.
void PbSetCurrent(lua_State* L, int idx) {
  lua_pushvalue(L, idx);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kCurrentStateKey);
}

// Leaves the userdata on top of the stack on both paths, which State relies on to learn its index.
// An installed userdata whose pointer is null is replaced like a missing one.
PbState* PbCurrentState(lua_State* L) {
  PbGetCurrent(L);
  if (lua_type(L, -1) == LUA_TUSERDATA) {
    auto** p = static_cast<PbState**>(lua_touserdata(L, -1));
    if (*p) return *p;
  }
  lua_pop(L, 1);
  PbState* S = PbNewState(L);
  PbSetCurrent(L, -1);
  return S;
}

// Takes names in id order, starting at reg.interned(). The address goes to SetInterned only after
// the table holds the string, so if the store raises an error, no address of an unanchored string
// has been recorded.
void PbInternNames(lua_State* L, PbState* S, int state_idx) {
  PbRegistry& reg = S->reg;
  if (!reg.PendingNames()) return;
  lua_getiuservalue(L, state_idx, kPbNames);
  int names = lua_gettop(L);
  while (reg.PendingNames()) {
    size_t id = reg.interned();
    const std::string& s = reg.names()[id];
    lua_pushlstring(L, s.data(), s.size());
    const char* ptr = lua_tostring(L, -1);
    lua_rawseti(L, names, static_cast<lua_Integer>(id) + 1);  // the table keeps ptr alive
    reg.SetInterned(id, ptr);
  }
  lua_pop(L, 1);
}

namespace {

// The visible type named by argument `arg`; null for an unknown name.
PbType* FindTypeArg(lua_State* L, PbState* S, int arg) {
  size_t len;
  const char* s = luaL_checklstring(L, arg, &len);
  return S->reg.FindVisible(std::string_view(s, len));
}

}  // namespace

// luaL_argerror does not return, so callers can use the result without a null test.
PbType* PbCheckType(lua_State* L, PbState* S, int arg) {
  PbType* t = FindTypeArg(L, S, arg);
  if (!t) luaL_argerror(L, arg, lua_pushfstring(L, "type '%s' does not exists", lua_tostring(L, arg)));
  return t;
}

// The result is a raw 64-bit pattern. A minus sign negates modulo 2^64, so "#-1" yields
// 0xFFFFFFFFFFFFFFFF, which reads as -1 once cast to int64_t. *out is written only on success.
bool PbParseInteger(const char* s, size_t len, uint64_t* out) {
  const char* p = s;
  const char* end = s + len;
  if (p < end && *p == '#') ++p;
  bool neg = false;
  if (p < end && (*p == '-' || *p == '+')) neg = *p++ == '-';
  // Empty text, a bare "#" and a bare sign all end here, since no digit is left.
  if (p == end) return false;
  uint64_t v = 0;
  // At least one character must follow the prefix; "0x" alone goes to the decimal branch and fails
  // at the x.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    // Sixteen hex digits fill 64 bits. A longer run is refused even if it starts with zeros.
    if (end - p > 16) return false;
    for (; p < end; ++p) {
      int c = static_cast<unsigned char>(*p), digit;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      else return false;
      v = v << 4 | static_cast<uint64_t>(digit);
    }
  } else {
    for (; p < end; ++p) {
      if (*p < '0' || *p > '9') return false;
      uint64_t digit = static_cast<uint64_t>(*p - '0');
      // Tests for overflow before multiplying. With v = 1844674407370955161, digit 5 gives a limit
      // equal to v and passes, making 18446744073709551615; digit 6 lowers the limit by one and is
      // refused.
      if (v > (UINT64_MAX - digit) / 10) return false;
      v = v * 10 + digit;
    }
  }
  *out = neg ? 0 - v : v;
  return true;
}

// Values from INT32_MIN to UINT32_MAX stay Lua integers in every mode. A signed 4294967295 is
// pushed as an integer, while 4294967296 becomes "#4294967296" or "#0x100000000" in the string
// modes. In Number mode an unsigned value above INT64_MAX comes out as the negative integer with
// the same bits.
void PbPushInt64(lua_State* L, uint64_t bits, bool is_unsigned, PbInt64Mode mode) {
  auto n = static_cast<int64_t>(bits);
  bool large = is_unsigned ? bits > UINT32_MAX : (n < INT32_MIN || n > static_cast<int64_t>(UINT32_MAX));
  if (mode == PbInt64Mode::Number || !large) {
    lua_pushinteger(L, static_cast<lua_Integer>(n));
    return;
  }
  char buf[32];
  // Digits are produced lowest first, so the text is built backwards from the end of the buffer.
  // The longest result takes 22 bytes, for example "#", 20 decimal digits and the terminator.
  char* p = buf + sizeof(buf);
  *--p = '\0';
  bool neg = !is_unsigned && n < 0;
  // Negating the unsigned bits also works for INT64_MIN, whose magnitude does not fit in int64_t.
  uint64_t m = neg ? 0 - bits : bits;
  if (mode == PbInt64Mode::String) {
    do *--p = static_cast<char>('0' + m % 10); while (m /= 10);
  } else {
    do *--p = "0123456789ABCDEF"[m & 15]; while (m >>= 4);
    *--p = 'x';
    *--p = '0';
  }
  if (neg) *--p = '-';
  *--p = '#';
  lua_pushstring(L, p);
}

void PbPushZero(lua_State* L, const PbOptions& opt, const PbRegistry& reg, const PbField* f) {
  switch (f->type) {
    case kPbBool: lua_pushboolean(L, 0); break;
    case kPbFloat:
    case kPbDouble: lua_pushnumber(L, 0.0); break;
    case kPbString:
    case kPbBytes: lua_pushliteral(L, ""); break;
    case kPbMessage:
    case kPbGroup: lua_newtable(L); break;
    case kPbEnum:
      // An enum without a resolved type or without values falls back to the number 0, even when
      // names are asked for.
      if (f->ref && !f->ref->layout->values.empty()) {
        const PbEnumValue& v = f->ref->layout->values[0];
        if (opt.enum_as_value) {
          lua_pushinteger(L, v.number);
        } else {
          const std::string& name = reg.names()[v.name_id];
          lua_pushlstring(L, name.data(), name.size());
        }
      } else {
        lua_pushinteger(L, 0);
      }
      break;
    // The 64-bit types need no PbPushInt64 here, because zero is never large enough to become a
    // string.
    default: lua_pushinteger(L, 0); break;
  }
}

namespace {

// Gives -1 for anything that is not a hex digit; PushUnescaped stops at it and FromHex skips it.
int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Defaults of bytes fields are C-escaped in descriptors.
void PushUnescaped(lua_State* L, const char* s, size_t len) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < len; ++i) {
    char c = s[i];
    // A backslash at the very end has nothing to escape and is copied as it is.
    if (c != '\\' || i + 1 >= len) {
      luaL_addchar(&b, c);
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'n': luaL_addchar(&b, '\n'); break;
      case 'r': luaL_addchar(&b, '\r'); break;
      case 't': luaL_addchar(&b, '\t'); break;
      case 'a': luaL_addchar(&b, '\a'); break;
      case 'b': luaL_addchar(&b, '\b'); break;
      case 'f': luaL_addchar(&b, '\f'); break;
      case 'v': luaL_addchar(&b, '\v'); break;
      case 'x': {
        // Reads at most two hex digits, so \x41B is the byte 65 followed by the letter B. If no
        // digit follows the x, a zero byte is added.
        int v = 0, n = 0;
        while (n < 2 && i + 1 < len && HexDigit(s[i + 1]) >= 0) v = v * 16 + HexDigit(s[++i]), ++n;
        luaL_addchar(&b, static_cast<char>(v));
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          // Reads at most three octal digits including the one already taken: \101 is 1 * 64 + 0 *
          // 8 + 1 = 65.
          int v = c - '0', n = 1;
          while (n < 3 && i + 1 < len && s[i + 1] >= '0' && s[i + 1] <= '7') v = v * 8 + (s[++i] - '0'), ++n;
          luaL_addchar(&b, static_cast<char>(v));
        } else {
          luaL_addchar(&b, c);  // \\ \' \" \?
        }
    }
  }
  luaL_pushresult(&b);
}

// The first switch returns for every type whose text is not an integer. The integer types fall
// through, are parsed once, and the second switch narrows the bits to the width and sign of the
// field.
void PushDefaultText(lua_State* L, const PbOptions& opt, const PbField* f) {
  const std::string& s = f->default_text;
  switch (f->type) {
    case kPbBool: lua_pushboolean(L, s == "true"); return;
    case kPbFloat:
    case kPbDouble:
      if (s == "inf") lua_pushnumber(L, HUGE_VAL);
      else if (s == "-inf") lua_pushnumber(L, -HUGE_VAL);
      else if (s == "nan") lua_pushnumber(L, NAN);
      else lua_pushnumber(L, std::strtod(s.c_str(), nullptr));
      return;
    case kPbString: lua_pushlstring(L, s.data(), s.size()); return;
    case kPbBytes: PushUnescaped(L, s.data(), s.size()); return;
    case kPbEnum: {
      int32_t n;
      // If names are wanted, or the enum does not know this name, the text itself is pushed.
      if (opt.enum_as_value && f->ref && f->ref->layout->EnumNumber(s.data(), s.size(), &n))
        lua_pushinteger(L, n);
      else
        lua_pushlstring(L, s.data(), s.size());
      return;
    }
    default: break;
  }
  uint64_t bits = 0;
  // Text that does not parse counts as 0. "-1" gives 64 one bits, which the int32_t cast below
  // turns back into -1.
  if (!PbParseInteger(s.data(), s.size(), &bits)) bits = 0;
  switch (f->type) {
    case kPbInt32: case kPbSint32: case kPbSfixed32: lua_pushinteger(L, static_cast<int32_t>(bits)); break;
    case kPbUint32: case kPbFixed32: lua_pushinteger(L, static_cast<uint32_t>(bits)); break;
    case kPbUint64: case kPbFixed64: PbPushInt64(L, bits, true, opt.int64); break;
    default: PbPushInt64(L, bits, false, opt.int64); break;
  }
}

}  // namespace

// Leaves exactly one table on the stack, whether it was cached, supplied by the script or built
// now.
void PbPushDefaults(lua_State* L, PbState* S, int state_idx, const PbType* t) {
  // The pushes below would shift a relative index, so it is made absolute first.
  state_idx = lua_absindex(L, state_idx);
  lua_getiuservalue(L, state_idx, kPbDefaults);
  if (lua_rawgeti(L, -1, t->name_id + 1) != LUA_TNIL) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  for (const PbField* f : t->layout->fields) {
    if (f->repeated || f->type == kPbMessage || f->type == kPbGroup) continue;
    // A proto3 field takes part when it has implicit presence and gets its zero value; any other
    // field needs a default declared in the schema.
    if (f->proto3 ? !f->implicit_presence : !f->has_default) continue;
    lua_pushlstring(L, f->name.data(), f->name.size());
    if (f->proto3)
      PbPushZero(L, S->opt, S->reg, f);
    else
      PushDefaultText(L, S->opt, f);
    lua_rawset(L, -3);
  }
  // The table is its own __index, so it can serve directly as a metatable: a key absent from a
  // message is then looked up here.
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, t->name_id + 1);
  lua_remove(L, -2);
}

void PbResetDefaults(lua_State* L, PbState* S, int state_idx, bool only_touched) {
  state_idx = lua_absindex(L, state_idx);
  lua_getiuservalue(L, state_idx, kPbDefaults);
  // FinishLoad asks for the touched types only. Option asks for all of them, since a new value
  // format affects the defaults of any type.
  const std::vector<PbType*>& list = only_touched ? S->reg.touched() : S->reg.order();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->user_defaults) continue;
    // With the entry gone, the next PbPushDefaults builds the table again.
    lua_pushnil(L);
    lua_rawseti(L, -2, list[i]->name_id + 1);
  }
  lua_pop(L, 1);
}

namespace {

// The userdata stays on the stack until the calling function returns, which keeps S from being
// collected even if another state gets installed meanwhile. Callers with optional arguments fix
// the stack size first, or the state would land in the place of a missing argument.
PbState* State(lua_State* L, int* idx) {
  PbState* S = PbCurrentState(L);
  *idx = lua_gettop(L);
  return S;
}

// A hook can call load or clear while a codec call is running. The flush is then skipped and left
// to a later call that finds busy at 0.
void FlushIfIdle(PbState* S) {
  if (S->busy == 0) S->reg.Flush();
}

// ---- files

struct FileBox {
  FILE* fp;
};

// fp is null after a normal close and when standard input was read, so neither case closes
// anything here.
int CloseFileBox(lua_State* L) {
  auto* box = static_cast<FileBox*>(lua_touserdata(L, 1));
  if (box->fp) std::fclose(box->fp);
  box->fp = nullptr;
  return 0;
}

// Pushes the whole content of path (standard input when null) and returns true; on failure
// pushes luaL_fileresult's values, stores their count and returns false. The FILE* sits in a
// collectable box while the buffer grows, so a memory error cannot leak it.
bool PushFile(lua_State* L, const char* path, int* results) {
  // The box and its finalizer exist before fopen, so no Lua call that may raise comes between
  // opening the file and storing the handle.
  auto* box = static_cast<FileBox*>(lua_newuserdatauv(L, sizeof(FileBox), 0));
  box->fp = nullptr;
  if (luaL_newmetatable(L, "pb.FileBox")) {
    lua_pushcfunction(L, CloseFileBox);
    lua_setfield(L, -2, "__gc");
  }
  lua_setmetatable(L, -2);
  // The buffer may keep a value of its own on the stack while it grows, so the box is remembered
  // by absolute index.
  int box_idx = lua_gettop(L);
  FILE* fp = path ? std::fopen(path, "rb") : stdin;
  if (!fp) {
    *results = luaL_fileresult(L, 0, path);
    return false;
  }
  // Standard input stays out of the box because it must remain open for later reads.
  if (path) box->fp = fp;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t n;
  do {
    char* chunk = luaL_prepbuffer(&b);
    n = std::fread(chunk, 1, LUAL_BUFFERSIZE, fp);
    luaL_addsize(&b, n);
  } while (n == LUAL_BUFFERSIZE);
  // A short read ends the loop both at the end of the file and on an error; only ferror tells them
  // apart.
  bool failed = std::ferror(fp) != 0;
  // The cleanup calls may change errno, from which luaL_fileresult builds its message.
  int saved = errno;
  if (path) {
    std::fclose(fp);
    box->fp = nullptr;
  } else {
    // Clears the end-of-file mark as well, so a later call can read from standard input again.
    std::clearerr(fp);
  }
  if (failed) {
    errno = saved;
    *results = luaL_fileresult(L, 0, path);
    return false;
  }
  luaL_pushresult(&b);
  lua_remove(L, box_idx);
  return true;
}

// ---- loading

int FinishLoad(lua_State* L, PbState* S, int sidx, PbLoadResult r) {
  // Happens for a failed load too, since r.ok is not consulted. The position is shifted to Lua's
  // counting from 1, so r.pos 0 is returned as 1.
  PbResetDefaults(L, S, sidx, true);
  FlushIfIdle(S);
  lua_pushboolean(L, r.ok);
  lua_pushinteger(L, static_cast<lua_Integer>(r.pos) + 1);
  return 2;
}

int Load(lua_State* L) {
  lua_settop(L, 1);
  size_t len;
  // data points into the string at index 1, which remains on the stack for the whole load.
  const char* data = luaL_checklstring(L, 1, &len);
  int sidx;
  PbState* S = State(L, &sidx);
  return FinishLoad(L, S, sidx, S->reg.Load(data, len));
}

int LoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  int results;
  if (!PushFile(L, path, &results)) return results;
  size_t len;
  // The content string stays on the stack below the state, which keeps data valid during the load.
  const char* data = lua_tolstring(L, -1, &len);
  int sidx;
  PbState* S = State(L, &sidx);
  return FinishLoad(L, S, sidx, S->reg.Load(data, len));
}

// ---- clearing

void ResetSlots(lua_State* L, PbState* S, int sidx) {
  // The names slot is left out on purpose: its table keeps alive the strings whose addresses
  // PbInternNames gave to the registry.
  for (int slot = kPbHooks; slot <= kPbDefaults; ++slot) {
    lua_newtable(L);
    lua_setiuservalue(L, sidx, slot);
  }
  for (int slot = kPbArrayMeta; slot <= kPbMapMeta; ++slot) {
    lua_pushnil(L);
    lua_setiuservalue(L, sidx, slot);
  }
  S->has_array_meta = S->has_map_meta = false;
}

// Reads the name id from t, so it has to run before ClearType, as Clear does.
void ForgetType(lua_State* L, int sidx, const PbType* t) {
  for (int slot = kPbHooks; slot <= kPbDefaults; ++slot) {
    lua_getiuservalue(L, sidx, slot);
    lua_pushnil(L);
    lua_rawseti(L, -2, t->name_id + 1);
    lua_pop(L, 1);
  }
}

// A Lua number selects by field number, anything else by name, so the string "5" is a name. A
// number outside the int32 range gives null instead of being cut down to some other field's
// number.
const PbField* FieldArg(lua_State* L, const PbType* t, int arg) {
  const PbLayout* l = t->layout.get();
  if (lua_type(L, arg) == LUA_TNUMBER) {
    lua_Integer n = lua_tointeger(L, arg);
    return n >= INT32_MIN && n <= INT32_MAX ? l->FieldByNumber(static_cast<int32_t>(n)) : nullptr;
  }
  size_t len;
  const char* s = luaL_checklstring(L, arg, &len);
  int i = l->FieldIndexByName(s, len);
  return i < 0 ? nullptr : l->fields[i];
}

// Without a type name the whole state is emptied. A type or field that is not found is ignored
// without an error.
int Clear(lua_State* L) {
  lua_settop(L, 2);
  int sidx;
  PbState* S = State(L, &sidx);
  if (lua_isnoneornil(L, 1)) {
    S->reg.ClearAll();
    ResetSlots(L, S, sidx);
  } else {
    size_t len;
    const char* name = luaL_checklstring(L, 1, &len);
    PbType* t = S->reg.Find(std::string_view(name, len));
    if (t && lua_isnoneornil(L, 2)) {
      ForgetType(L, sidx, t);
      S->reg.ClearType(t);
    } else if (t) {
      if (const PbField* f = FieldArg(L, t, 2)) {
        S->reg.ClearField(t, f);
        // The cached table may still hold a value for the removed field. A table supplied by the
        // script is kept as it is.
        if (!t->user_defaults) {
          lua_getiuservalue(L, sidx, kPbDefaults);
          lua_pushnil(L);
          lua_rawseti(L, -2, t->name_id + 1);
          lua_pop(L, 1);
        }
      }
    }
  }
  FlushIfIdle(S);
  return 0;
}

// ---- type information

const char* KindName(PbKind k) {
  switch (k) {
    case PbKind::Enum: return "enum";
    case PbKind::Map: return "map";
    default: return "message";
  }
}

int PushTypeInfo(lua_State* L, const PbType* t) {
  lua_pushlstring(L, t->name.data(), t->name.size());
  std::string_view base = t->basename();
  lua_pushlstring(L, base.data(), base.size());
  lua_pushstring(L, KindName(t->kind));
  return 3;
}

int Type(lua_State* L) {
  lua_settop(L, 1);
  int sidx;
  PbState* S = State(L, &sidx);
  const PbType* t = FindTypeArg(L, S, 1);
  // An unknown type gives no results at all, not an error as in encode and decode.
  return t ? PushTypeInfo(L, t) : 0;
}

// Upvalues: 1 state, 2 next index.
int TypesIter(lua_State* L) {
  PbState* S = PbCheckState(L, lua_upvalueindex(1));
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(2));
  const std::vector<PbType*>& order = S->reg.order();
  while (i >= 0 && static_cast<size_t>(i) < order.size()) {
    // The index moves on before the visibility test, so the stored value lies past the type
    // returned. If the first of two types is hidden, the first call returns the second type and
    // stores 2, and the next call finds the end.
    const PbType* t = order[static_cast<size_t>(i++)];
    if (!t->visible()) continue;
    lua_pushinteger(L, i);
    lua_replace(L, lua_upvalueindex(2));
    return PushTypeInfo(L, t);
  }
  lua_pushinteger(L, i);
  lua_replace(L, lua_upvalueindex(2));
  return 0;
}

// The closure holds the state itself, so a loop stays on it even if pb.state installs another one
// meanwhile.
int Types(lua_State* L) {
  int sidx;
  State(L, &sidx);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, TypesIter, 2);
  return 1;
}

// Returns name, number, type, default text or nil, and label. A oneof member adds the oneof's name
// and index, which makes seven values instead of five.
int PushFieldInfo(lua_State* L, const PbField* f) {
  lua_pushlstring(L, f->name.data(), f->name.size());
  lua_pushinteger(L, f->number);
  // Message and enum fields show the name of the type they refer to. Groups and unresolved
  // references get the general type name.
  if (f->ref && (f->type == kPbMessage || f->type == kPbEnum))
    lua_pushlstring(L, f->ref->name.data(), f->ref->name.size());
  else
    lua_pushstring(L, PbTypeName(f->type));
  if (f->has_default)
    lua_pushlstring(L, f->default_text.data(), f->default_text.size());
  else
    lua_pushnil(L);
  lua_pushstring(L, f->repeated ? (f->packed ? "packed" : "repeated") : "optional");
  if (f->oneof_index < 0) return 5;
  lua_pushlstring(L, f->oneof_name.data(), f->oneof_name.size());
  lua_pushinteger(L, f->oneof_index);
  return 7;
}

int Field(lua_State* L) {
  lua_settop(L, 2);
  int sidx;
  PbState* S = State(L, &sidx);
  const PbType* t = FindTypeArg(L, S, 1);
  if (!t) return 0;
  const PbField* f = FieldArg(L, t, 2);
  return f ? PushFieldInfo(L, f) : 0;
}

// Upvalues: 1 state, 2 type name, 3 next index. The type is looked up again at every step so
// a clear or load between steps cannot leave the iterator on freed memory.
int FieldsIter(lua_State* L) {
  PbState* S = PbCheckState(L, lua_upvalueindex(1));
  size_t len;
  const char* name = lua_tolstring(L, lua_upvalueindex(2), &len);
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(3));
  const PbType* t = S->reg.FindVisible(std::string_view(name, len));
  // Returning nothing ends a for loop, so a type that disappeared between steps stops it without
  // an error.
  if (!t || i < 0) return 0;
  if (t->kind == PbKind::Enum) {
    // An enum's "fields" are its values: name and number, in declaration order.
    const std::vector<PbEnumValue>& values = t->layout->values;
    if (static_cast<size_t>(i) >= values.size()) return 0;
    lua_pushinteger(L, i + 1);
    lua_replace(L, lua_upvalueindex(3));
    const std::string& value = S->reg.names()[values[static_cast<size_t>(i)].name_id];
    lua_pushlstring(L, value.data(), value.size());
    lua_pushinteger(L, values[static_cast<size_t>(i)].number);
    return 2;
  }
  if (static_cast<size_t>(i) >= t->layout->fields.size()) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(3));
  return PushFieldInfo(L, t->layout->fields[static_cast<size_t>(i)]);
}

int Fields(lua_State* L) {
  lua_settop(L, 1);
  // Also turns a number into a string in place, so the copy stored as an upvalue is one FieldsIter
  // can read as text.
  luaL_checkstring(L, 1);
  int sidx;
  State(L, &sidx);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, FieldsIter, 3);
  return 1;
}

// Translates in both directions: a number gives the name and a name gives the number. For a type
// that is not an enum, the same lookup runs over its fields.
int Enum(lua_State* L) {
  lua_settop(L, 2);
  int sidx;
  PbState* S = State(L, &sidx);
  const PbType* t = FindTypeArg(L, S, 1);
  if (!t) return 0;
  const PbLayout* l = t->layout.get();
  bool is_enum = t->kind == PbKind::Enum;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    lua_Integer n = lua_tointeger(L, 2);
    // Checked before the cast, which would otherwise turn 4294967297 into 1 and find the wrong
    // entry.
    if (n < INT32_MIN || n > INT32_MAX) return 0;
    if (is_enum) {
      int id = l->EnumNameId(static_cast<int32_t>(n));
      if (id < 0) return 0;
      const std::string& s = S->reg.names()[id];
      lua_pushlstring(L, s.data(), s.size());
    } else {
      const PbField* f = l->FieldByNumber(static_cast<int32_t>(n));
      if (!f) return 0;
      lua_pushlstring(L, f->name.data(), f->name.size());
    }
    return 1;
  }
  size_t vlen;
  const char* v = luaL_checklstring(L, 2, &vlen);
  if (is_enum) {
    int32_t n;
    if (!l->EnumNumber(v, vlen, &n)) return 0;
    lua_pushinteger(L, n);
  } else {
    int i = l->FieldIndexByName(v, vlen);
    if (i < 0) return 0;
    lua_pushinteger(L, l->fields[i]->number);
  }
  return 1;
}

// ---- options

int Option(lua_State* L) {
  lua_settop(L, 1);
  const char* name = luaL_checkstring(L, 1);
  int sidx;
  PbState* S = State(L, &sidx);
  PbOptions& o = S->opt;
  // Kept for the comparison at the end, so setting an option to the value it already has leaves
  // the cached defaults in place.
  PbOptions before = o;
  auto is = [name](const char* s) { return std::strcmp(name, s) == 0; };
  if (is("enum_as_name")) o.enum_as_value = false;
  else if (is("enum_as_value")) o.enum_as_value = true;
  else if (is("int64_as_number")) o.int64 = PbInt64Mode::Number;
  else if (is("int64_as_string")) o.int64 = PbInt64Mode::String;
  else if (is("int64_as_hexstring")) o.int64 = PbInt64Mode::HexString;
  else if (is("auto_default_values")) o.defaults = PbDefaultMode::Auto;
  else if (is("no_default_values")) o.defaults = PbDefaultMode::None;
  else if (is("use_default_values")) o.defaults = PbDefaultMode::Copy;
  else if (is("use_default_metatable")) o.defaults = PbDefaultMode::Metatable;
  else if (is("decode_default_array")) o.decode_default_array = true;
  else if (is("no_decode_default_array")) o.decode_default_array = false;
  else if (is("decode_default_message")) o.decode_default_message = true;
  else if (is("no_decode_default_message")) o.decode_default_message = false;
  else if (is("encode_default_values")) o.encode_default_values = true;
  else if (is("no_encode_default_values")) o.encode_default_values = false;
  else if (is("encode_order")) o.encode_order = true;
  else if (is("no_encode_order")) o.encode_order = false;
  else if (is("enable_hooks")) o.enable_hooks = true;
  else if (is("disable_hooks")) o.enable_hooks = false;
  else if (is("enable_enchooks")) o.enable_encode_hooks = true;
  else if (is("disable_enchooks")) o.enable_encode_hooks = false;
  else return luaL_error(L, "invalid option '%s'", name);
  // Cached defaults hold enum and int64 values in the form these options chose.
  if (before.enum_as_value != o.enum_as_value || before.int64 != o.int64) PbResetDefaults(L, S, sidx, false);
  return 0;
}

// ---- defaults and hooks

// The type named by argument 1 of `function`; an unknown one raises the error the common library
// gives here, naming the function (not the "does not exists" of encode and decode).
PbType* CheckTypeFor(lua_State* L, PbState* S, const char* function) {
  PbType* t = FindTypeArg(L, S, 1);
  if (!t) luaL_error(L, "bad argument #1 to '%s' (type not found)", function);
  return t;
}

int Defaults(lua_State* L) {
  // Has to be read before settop pads the stack: pb.defaults(name) only queries, while
  // pb.defaults(name, nil) removes what is stored.
  bool set = lua_gettop(L) >= 2;
  lua_settop(L, 2);
  size_t len;
  const char* name = luaL_checklstring(L, 1, &len);
  if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  int sidx;
  PbState* S = State(L, &sidx);
  int slot = 0;
  if (std::strcmp(name, "*array") == 0) slot = kPbArrayMeta;
  if (std::strcmp(name, "*map") == 0) slot = kPbMapMeta;
  if (slot) {
    // The old metatable is pushed first and is still on top after the new one is stored, which
    // makes it the result.
    lua_getiuservalue(L, sidx, slot);
    if (set) {
      lua_pushvalue(L, 2);
      lua_setiuservalue(L, sidx, slot);
      (slot == kPbArrayMeta ? S->has_array_meta : S->has_map_meta) = !lua_isnil(L, 2);
    }
    return 1;
  }
  PbType* t = CheckTypeFor(L, S, "pb.defaults");
  if (!set) {
    // A query builds the table when needed, while the setting path below returns only what was
    // cached, possibly nil.
    PbPushDefaults(L, S, sidx, t);
    return 1;
  }
  lua_getiuservalue(L, sidx, kPbDefaults);
  lua_rawgeti(L, -1, t->name_id + 1);  // the previous table is the result
  lua_pushvalue(L, 2);
  lua_rawseti(L, -3, t->name_id + 1);
  // Marks the table as the script's own, so PbResetDefaults leaves it alone. Setting nil removes
  // the mark, and the next query builds a table from the schema.
  t->user_defaults = !lua_isnil(L, 2);
  return 1;
}

// With one argument it only reports the hook; with two it replaces the hook, or removes it for
// nil, and returns the previous one. The flag on the type is updated along with the slot entry so
// that the two agree.
int SetHook(lua_State* L, int slot) {
  int top = lua_gettop(L);
  lua_settop(L, 2);
  if (top >= 2 && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  int sidx;
  PbState* S = State(L, &sidx);
  PbType* t = CheckTypeFor(L, S, slot == kPbHooks ? "pb.hook" : "pb.encode_hook");
  lua_getiuservalue(L, sidx, slot);
  lua_rawgeti(L, -1, t->name_id + 1);
  if (top >= 2) {
    lua_pushvalue(L, 2);
    lua_rawseti(L, -3, t->name_id + 1);
    (slot == kPbHooks ? t->has_hook : t->has_encode_hook) = !lua_isnil(L, 2);
  }
  return 1;
}

int Hook(lua_State* L) { return SetHook(L, kPbHooks); }
int EncodeHook(lua_State* L) { return SetHook(L, kPbEncodeHooks); }

// ---- hex helpers

// string.sub's index rules.
void Range(lua_State* L, size_t len, int i_arg, int j_arg, size_t* from, size_t* to) {
  // The result is a zero-based range whose end is not included. For len 5, i = -3 and j = -1
  // become 3 and 5, so from is 2 and to is 5, the last three bytes. If i lies past j, to equals
  // from and the range is empty.
  lua_Integer i = luaL_optinteger(L, i_arg, 1);
  lua_Integer j = luaL_optinteger(L, j_arg, -1);
  auto n = static_cast<lua_Integer>(len);
  if (i < 0) i = i < -n ? 1 : n + i + 1;
  if (i == 0) i = 1;
  if (j < 0) j = j < -n ? 0 : n + j + 1;
  if (j > n) j = n;
  *from = static_cast<size_t>(i - 1);
  *to = i > j ? *from : static_cast<size_t>(j);
}

// Writes two upper-case digits per byte with a space between bytes, so the bytes 1 and 171 give
// "01 AB".
int ToHex(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  size_t from, to;
  Range(L, len, 2, 3, &from, &to);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = from; i < to; ++i) {
    if (i > from) luaL_addchar(&b, ' ');
    auto c = static_cast<unsigned char>(s[i]);
    luaL_addchar(&b, "0123456789ABCDEF"[c >> 4]);
    luaL_addchar(&b, "0123456789ABCDEF"[c & 15]);
  }
  luaL_pushresult(&b);
  return 1;
}

// Other characters are skipped wherever they stand, so digits pair up across them: "A B" is the
// single byte 0xAB. A last digit without a partner is dropped, so "1A 2" gives only 0x1A.
int FromHex(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int high = -1;
  for (size_t i = 0; i < len; ++i) {
    int d = HexDigit(static_cast<unsigned char>(s[i]));
    if (d < 0) continue;
    if (high < 0) {
      high = d;
    } else {
      luaL_addchar(&b, static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  luaL_pushresult(&b);
  return 1;
}

// Cuts out raw bytes by the same index rules as ToHex; without indices the whole string comes
// back.
int Result(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  size_t from, to;
  Range(L, len, 2, 3, &from, &to);
  lua_pushlstring(L, s + from, to - from);
  return 1;
}

// ---- state

int StateFn(lua_State* L) {
  if (lua_gettop(L) == 0) {
    PbCurrentState(L);
    return 1;
  }
  // Checked before anything changes, so a wrong argument leaves the installed state in place.
  if (!lua_isnil(L, 1)) PbCheckState(L, 1);
  // Pushed before the replacement so that the previous state, or nil if there was none, is the
  // return value.
  PbGetCurrent(L);
  PbSetCurrent(L, 1);
  return 1;
}

// ---- pb.io

int IoRead(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  int results;
  return PushFile(L, path, &results) ? 1 : results;
}

// Relies on CheckWriteArgs having run: each argument is then a string, so lua_tolstring neither
// yields null nor has to convert anything.
bool WriteArgs(lua_State* L, FILE* fp, int first) {
  int top = lua_gettop(L);
  for (int i = first; i <= top; ++i) {
    size_t len;
    const char* s = lua_tolstring(L, i, &len);
    if (std::fwrite(s, 1, len, fp) != len) return false;
  }
  return true;
}

// Converts numbers to strings in place and raises for other non-strings. Doing this up front means
// no Lua error can strike between fopen and fclose in IoDump and leave the file open.
void CheckWriteArgs(lua_State* L, int first) {
  for (int i = first, top = lua_gettop(L); i <= top; ++i) luaL_checklstring(L, i, nullptr);
}

int IoWrite(lua_State* L) {
  CheckWriteArgs(L, 1);
  // Without the flush, a write error could stay hidden in the buffer after success was reported.
  bool ok = WriteArgs(L, stdout, 1) && std::fflush(stdout) == 0;
  return luaL_fileresult(L, ok, nullptr);
}

int IoDump(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // Comes before fopen because mode "wb" empties an existing file, and a bad argument should not
  // cost its content.
  CheckWriteArgs(L, 2);
  FILE* fp = std::fopen(path, "wb");
  if (!fp) return luaL_fileresult(L, 0, path);
  bool ok = WriteArgs(L, fp, 2);
  int saved = errno;
  // fclose stands first in the condition so that it runs even after a failed write. It also writes
  // out buffered data, so a full disk may show up only here.
  ok = std::fclose(fp) == 0 && ok;
  if (!ok && errno == 0) errno = saved;
  return luaL_fileresult(L, ok, path);
}

// luaL_newlib reads the entries up to the null pair, which must stay last.
const luaL_Reg kPbFunctions[] = {
    {"load", Load},
    {"loadfile", LoadFile},
    {"encode", PbLuaEncode},
    {"decode", PbLuaDecode},
    {"clear", Clear},
    {"type", Type},
    {"types", Types},
    {"field", Field},
    {"fields", Fields},
    {"enum", Enum},
    {"option", Option},
    {"defaults", Defaults},
    {"hook", Hook},
    {"encode_hook", EncodeHook},
    {"tohex", ToHex},
    {"fromhex", FromHex},
    {"result", Result},
    {"state", StateFn},
    {nullptr, nullptr},
};

const luaL_Reg kIoFunctions[] = {
    {"read", IoRead},
    {"write", IoWrite},
    {"dump", IoDump},
    {nullptr, nullptr},
};

}  // namespace

}  // namespace velora

extern "C" int luaopen_pb(lua_State* L) {
  luaL_newlib(L, velora::kPbFunctions);
  // A host that registers only "pb" still gets require "pb.io".
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  if (lua_getfield(L, -1, "pb.io") == LUA_TNIL) {
    lua_pushcfunction(L, luaopen_pb_io);
    // The stack holds the library, the preload table, nil and the function, so -3 is the preload
    // table.
    lua_setfield(L, -3, "pb.io");
  }
  // Drops the looked-up value and the preload table, leaving the library on top as the result.
  lua_pop(L, 2);
  return 1;
}

extern "C" int luaopen_pb_io(lua_State* L) {
  luaL_newlib(L, velora::kIoFunctions);
  return 1;
}
