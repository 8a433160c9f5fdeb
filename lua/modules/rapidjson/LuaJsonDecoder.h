// JSON text -> Lua values, built straight on the Lua stack by a SAX handler under RapidJSON's
// iterative parser, so nesting depth costs heap and Lua stack slots, never C stack.
//
// A decoder lives inside a Lua full userdata (Push) so that everything it owns is released by the
// collector even when a Lua memory error long-jumps out of the middle of a parse.
#pragma once

#include <cstddef>
#include <string>

struct lua_State;

namespace velora {

class LuaJsonDecoder {
 public:
  // Pushes a new decoder (a full userdata with a finalizer) and returns it.
  static LuaJsonDecoder* Push(lua_State* L);

  // Parses one whole JSON text. On success the value is left on top of the stack; on failure the
  // stack is as before and ErrorText/ErrorOffset describe the first fault. `nulTerminated` (a NUL
  // follows text[length - 1]) spares the bounds check on every byte. `arrayMeta`/`objectMeta` are
  // stack indices of the marker metatables given to decoded tables.
  bool Decode(lua_State* L, const char* text, size_t length, bool nulTerminated, int arrayMeta,
              int objectMeta);
  // Same for a file's content: a byte-order mark and UTF-16/UTF-32 encodings are accepted; offsets
  // count bytes of the file.
  bool DecodeFile(lua_State* L, const char* data, size_t length, int arrayMeta, int objectMeta);

  const char* ErrorText() const;
  size_t ErrorOffset() const { return errorOffset_; }
  // The failure was the C++ heap running out; callers raise instead of returning nil.
  bool OutOfMemory() const { return errorCode_ < 0; }

  // Drops memory kept from a large input.
  void Trim();

  // Set while a call uses this decoder. A decoder left busy by a long-jump, or in use by an outer
  // call when a finalizer re-enters the module, is not reused.
  bool busy = false;
  // Scratch space for a file being loaded.
  std::string fileText;

 protected:
  LuaJsonDecoder() = default;
  ~LuaJsonDecoder() = default;

  int errorCode_ = 0;
  size_t errorOffset_ = 0;
};

}  // namespace velora
