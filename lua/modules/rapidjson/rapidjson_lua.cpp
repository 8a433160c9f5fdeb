// The Lua face of the "rapidjson" library: argument checks, options, files and error raising.
// Lua is a C build whose errors long-jump, so no function here holds an object with a destructor;
// the codecs report failures as values and this file raises once their frames have returned.
#include "lua/modules/rapidjson/rapidjson_module.h"

#include "lua/modules/rapidjson/LuaJsonDecoder.h"
#include "lua/modules/rapidjson/LuaJsonEncoder.h"

#include <lua5.4/lua.hpp>
#include <rapidjson/rapidjson.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace velora {
namespace {

// Upvalues shared by every function of the module.
constexpr int kArrayMeta = 1;
constexpr int kObjectMeta = 2;
constexpr int kJsonTypeKey = 3;
constexpr int kDecoder = 4;
constexpr int kEncoder = 5;
constexpr int kUpvalues = 5;

constexpr const char* kArrayMetaName = "json.array";
constexpr const char* kObjectMetaName = "json.object";

// Takes the cached codec of upvalue `slot` and pushes it (keeping it alive for the call). A codec
// still busy is in use by an outer call (a finalizer re-entered the module) or was abandoned by a
// long-jump: a fresh one replaces it in this function's cache.
template <typename Codec>
Codec* Acquire(lua_State* L, int slot) {
  auto* codec = static_cast<Codec*>(lua_touserdata(L, lua_upvalueindex(slot)));
  if (codec->busy) {
    codec = Codec::Push(L);
    lua_pushvalue(L, -1);
    lua_replace(L, lua_upvalueindex(slot));
  } else {
    lua_pushvalue(L, lua_upvalueindex(slot));
  }
  codec->busy = true;
  return codec;
}

// Leaves nil and the parse error on the stack, or raises when the C++ heap ran out.
int DecodeFailed(lua_State* L, LuaJsonDecoder* decoder) {
  if (decoder->OutOfMemory()) return luaL_error(L, "not enough memory");
  lua_pushnil(L);
  lua_pushfstring(L, "%s (%I)", decoder->ErrorText(), static_cast<lua_Integer>(decoder->ErrorOffset()));
  return 2;
}

int Decode(lua_State* L) {
  const char* text;
  size_t length;
  bool nulTerminated;
  switch (lua_type(L, 1)) {
    case LUA_TSTRING:
      text = lua_tolstring(L, 1, &length);
      nulTerminated = true;
      break;
    case LUA_TLIGHTUSERDATA: {
      text = static_cast<const char*>(lua_touserdata(L, 1));
      const lua_Integer n = luaL_checkinteger(L, 2);
      luaL_argcheck(L, n >= 0, 2, "length must not be negative");
      luaL_argcheck(L, text != nullptr || n == 0, 1, "null pointer with a length");
      length = static_cast<size_t>(n);
      nulTerminated = false;
      break;
    }
    default:
      return luaL_typeerror(L, 1, "string");
  }
  LuaJsonDecoder* decoder = Acquire<LuaJsonDecoder>(L, kDecoder);
  const bool ok = decoder->Decode(L, text, length, nulTerminated, lua_upvalueindex(kArrayMeta),
                                  lua_upvalueindex(kObjectMeta));
  decoder->Trim();
  decoder->busy = false;
  return ok ? 1 : DecodeFailed(L, decoder);
}

// Reads options at `index` (nil or a table; checked by the caller).
JsonEncodeOptions ReadOptions(lua_State* L, int index) {
  JsonEncodeOptions options;
  if (lua_isnoneornil(L, index)) return options;
  lua_getfield(L, index, "pretty");
  options.pretty = lua_toboolean(L, -1);
  lua_getfield(L, index, "sort_keys");
  options.sortKeys = lua_toboolean(L, -1);
  lua_getfield(L, index, "empty_table_as_array");
  options.emptyTableAsArray = lua_toboolean(L, -1);
  if (lua_getfield(L, index, "max_depth") == LUA_TNUMBER) {
    lua_Integer depth;
    if (lua_isinteger(L, -1)) {
      depth = lua_tointeger(L, -1);
    } else {
      const lua_Number d = lua_tonumber(L, -1);
      depth = d >= 1e18 ? static_cast<lua_Integer>(1e18) : d > 0 ? static_cast<lua_Integer>(d) : 0;
    }
    options.maxDepth = depth;
  }
  lua_pop(L, 4);
  return options;
}

// Encodes argument 1 and leaves the encoder on the stack, or raises.
LuaJsonEncoder* EncodeOrRaise(lua_State* L, const JsonEncodeOptions& options) {
  LuaJsonEncoder* encoder = Acquire<LuaJsonEncoder>(L, kEncoder);
  const JsonEncodeStatus status = encoder->Encode(L, 1, options, lua_upvalueindex(kJsonTypeKey));
  encoder->busy = false;
  switch (status) {
    case JsonEncodeStatus::Ok:
      return encoder;
    case JsonEncodeStatus::UnsupportedType:
      luaL_error(L, "unsupported value type : %s", lua_typename(L, encoder->BadType()));
      break;
    case JsonEncodeStatus::BadDouble:
      luaL_error(L, "error while encode double value.");
      break;
    case JsonEncodeStatus::TooDeep:
      luaL_error(L, "nested too depth");
      break;
    case JsonEncodeStatus::StringTooLong:
      luaL_error(L, "string too long to encode");
      break;
    case JsonEncodeStatus::OutOfMemory:
      luaL_error(L, "not enough memory");
      break;
  }
  return nullptr;
}

int Encode(lua_State* L) {
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  const JsonEncodeOptions options = ReadOptions(L, 2);
  LuaJsonEncoder* encoder = EncodeOrRaise(L, options);
  lua_pushlstring(L, encoder->Text(), encoder->Size());
  encoder->Trim();
  return 1;
}

// Whole file into `out`; false when it cannot be opened or read.
bool ReadFile(const char* path, std::string& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  out.clear();
  char chunk[1 << 16];
  size_t n;
  bool ok = true;
  try {
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  } catch (...) {
    ok = false;
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

int Load(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  LuaJsonDecoder* decoder = Acquire<LuaJsonDecoder>(L, kDecoder);
  if (!ReadFile(path, decoder->fileText)) {
    decoder->Trim();
    decoder->busy = false;
    return luaL_error(L, "error while open file: %s", path);
  }
  const bool ok = decoder->DecodeFile(L, decoder->fileText.data(), decoder->fileText.size(),
                                      lua_upvalueindex(kArrayMeta), lua_upvalueindex(kObjectMeta));
  decoder->Trim();
  decoder->busy = false;
  return ok ? 1 : DecodeFailed(L, decoder);
}

int Dump(lua_State* L) {
  const char* path = luaL_checkstring(L, 2);
  if (!lua_isnoneornil(L, 3)) luaL_checktype(L, 3, LUA_TTABLE);
  lua_settop(L, 3);
  const JsonEncodeOptions options = ReadOptions(L, 3);
  // Encoded first, so a value that cannot be encoded leaves an existing file untouched.
  LuaJsonEncoder* encoder = EncodeOrRaise(L, options);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) {
    encoder->Trim();
    return luaL_error(L, "error while open file: %s", path);
  }
  const bool written = std::fwrite(encoder->Text(), 1, encoder->Size(), f) == encoder->Size();
  const bool closed = std::fclose(f) == 0;
  encoder->Trim();
  if (!written || !closed) return luaL_error(L, "error while write file: %s", path);
  return 0;
}

// object([t]) / array([t]): a table without metatable takes the shared marker; one with its own
// metatable is marked in place. A table carrying the other shared marker is switched to this one,
// never by editing the shared marker, which every decoded table of that kind uses.
int Mark(lua_State* L, int ownMeta, int otherMeta, const char* type) {
  if (lua_isnoneornil(L, 1)) {
    lua_newtable(L);
    lua_pushvalue(L, lua_upvalueindex(ownMeta));
    lua_setmetatable(L, -2);
    return 1;
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushvalue(L, lua_upvalueindex(ownMeta));
    lua_setmetatable(L, 1);
  } else if (lua_rawequal(L, -1, lua_upvalueindex(otherMeta))) {
    lua_pushvalue(L, lua_upvalueindex(ownMeta));
    lua_setmetatable(L, 1);
  } else if (!lua_rawequal(L, -1, lua_upvalueindex(ownMeta))) {
    lua_pushvalue(L, lua_upvalueindex(kJsonTypeKey));
    lua_pushstring(L, type);
    lua_rawset(L, -3);
  }
  lua_settop(L, 1);
  return 1;
}

int Object(lua_State* L) { return Mark(L, kObjectMeta, kArrayMeta, "object"); }

int Array(lua_State* L) { return Mark(L, kArrayMeta, kObjectMeta, "array"); }

// The registry's marker of this name, made once per Lua state and shared with any other module
// that looks for it.
void PushMarker(lua_State* L, const char* name, const char* type) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, name) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 0, 1);
  lua_pushstring(L, type);
  lua_setfield(L, -2, "__jsontype");
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, name);
}

}  // namespace
}  // namespace velora

extern "C" int luaopen_rapidjson(lua_State* L) {
  using namespace velora;
  static const luaL_Reg functions[] = {
      {"decode", Decode}, {"encode", Encode}, {"load", Load},   {"dump", Dump},
      {"object", Object}, {"array", Array},   {nullptr, nullptr},
  };
  lua_createtable(L, 0, 10);
  PushMarker(L, kArrayMetaName, "array");
  PushMarker(L, kObjectMetaName, "object");
  lua_pushliteral(L, "__jsontype");
  LuaJsonDecoder::Push(L);
  LuaJsonEncoder::Push(L);
  luaL_setfuncs(L, functions, kUpvalues);
  lua_pushlightuserdata(L, nullptr);
  lua_setfield(L, -2, "null");
  lua_pushliteral(L, "rapidjson");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "1.0.0 (RapidJSON " RAPIDJSON_VERSION_STRING ")");
  lua_setfield(L, -2, "_VERSION");
  return 1;
}
