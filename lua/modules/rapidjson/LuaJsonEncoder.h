// Lua values -> JSON text through RapidJSON's Writer/PrettyWriter. The walk is iterative (its own
// frame stack), so a deep or cyclic table ends at the depth limit rather than on the C stack.
//
// Like the decoder, an encoder lives inside a Lua full userdata (Push) and never raises: it returns
// a status and the Lua-facing function raises once the C++ frames are gone.
#pragma once

#include <cstddef>

struct lua_State;

namespace velora {

struct JsonEncodeOptions {
  bool pretty = false;
  bool sortKeys = false;
  bool emptyTableAsArray = false;
  long long maxDepth = 128;
};

enum class JsonEncodeStatus { Ok, UnsupportedType, BadDouble, TooDeep, StringTooLong, OutOfMemory };

class LuaJsonEncoder {
 public:
  // Pushes a new encoder (a full userdata with a finalizer) and returns it.
  static LuaJsonEncoder* Push(lua_State* L);

  // Encodes the value at `index`; `jsonTypeKey` is a stack index holding the string "__jsontype".
  // The stack is left as it was. On Ok the text is Text()/Size() until the next call.
  JsonEncodeStatus Encode(lua_State* L, int index, const JsonEncodeOptions& options, int jsonTypeKey);
  const char* Text() const;
  size_t Size() const;
  // Lua type of the value that made Encode return UnsupportedType.
  int BadType() const { return badType_; }

  // Drops memory kept from a large output.
  void Trim();

  // Set while a call uses this encoder; see LuaJsonDecoder::busy.
  bool busy = false;

 protected:
  LuaJsonEncoder() = default;
  ~LuaJsonEncoder() = default;

  int badType_ = 0;
};

}  // namespace velora
