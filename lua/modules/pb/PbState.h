// The state object scripts see through pb.state(): registry, options, defaults and hooks. The Lua
// side of it is a full userdata whose user values hold the interned names and the hook/defaults
// tables, so the garbage collector owns everything the registry hands to Lua.
//
// Error discipline for every function here and in the codec: Lua errors long-jump, so a frame that
// calls the Lua API holds no object with a destructor. Work that needs such objects either runs
// before any Lua call (pure C++, exceptions caught) or owns them in an outer frame that runs the
// Lua part under lua_pcall and re-raises only after they are destroyed.
#pragma once

#include <lua5.4/lua.hpp>

#include "lua/modules/pb/PbRegistry.h"

namespace velora {

enum class PbInt64Mode : uint8_t { Number, String, HexString };
enum class PbDefaultMode : uint8_t { Auto, None, Copy, Metatable };

struct PbOptions {
  bool enum_as_value = false;
  PbInt64Mode int64 = PbInt64Mode::Number;
  PbDefaultMode defaults = PbDefaultMode::Auto;
  bool decode_default_array = false;
  bool decode_default_message = false;
  bool encode_default_values = false;
  bool encode_order = false;
  bool enable_hooks = false;
  bool enable_encode_hooks = false;
};

// User values of the state userdata. Tables keyed by name id + 1.
enum PbSlot : int {
  kPbNames = 1,        // name id + 1 -> interned string
  kPbHooks = 2,        // type -> decode hook
  kPbEncodeHooks = 3,  // type -> encode hook
  kPbDefaults = 4,     // type -> defaults table
  kPbArrayMeta = 5,    // metatable for decoded repeated fields, or nil
  kPbMapMeta = 6,      // metatable for decoded map fields, or nil
  kPbSlotCount = 6
};

struct PbState {
  PbRegistry reg;
  PbOptions opt;
  int busy = 0;  // codec calls in progress (hooks may nest them)
  bool has_array_meta = false;
  bool has_map_meta = false;
};

inline constexpr const char* kPbStateMeta = "pb.State";

// Pushes the current state userdata (making a fresh one if none is installed).
PbState* PbCurrentState(lua_State* L);
// Pushes a new, empty state userdata.
PbState* PbNewState(lua_State* L);
// The state behind the userdata at idx, or a raised error.
PbState* PbCheckState(lua_State* L, int idx);
void PbSetCurrent(lua_State* L, int idx);  // idx: state userdata or nil
void PbGetCurrent(lua_State* L);           // pushes it, or nil

// Interns every registry name not yet seen by Lua into the names table.
void PbInternNames(lua_State* L, PbState* S, int state_idx);
// Argument check shared by encode/decode and the type functions.
PbType* PbCheckType(lua_State* L, PbState* S, int arg);

// Pushes the defaults table of t, building and caching it when absent.
void PbPushDefaults(lua_State* L, PbState* S, int state_idx, const PbType* t);
// Pushes the value a missing field takes: zero of its type, first enum value, or an empty
// message table.
void PbPushZero(lua_State* L, const PbOptions& opt, const PbRegistry& reg, const PbField* f);
// Drops cached defaults tables the script did not supply (after loads and option changes).
void PbResetDefaults(lua_State* L, PbState* S, int state_idx, bool only_touched);

// Pushes a 64-bit value per the int64 option ("#..." strings for large values).
void PbPushInt64(lua_State* L, uint64_t bits, bool is_unsigned, PbInt64Mode mode);
// Integer text as scripts write it: optional '#', sign, decimal or 0x-hex; whole string.
bool PbParseInteger(const char* s, size_t len, uint64_t* out);

int PbLuaEncode(lua_State* L);
int PbLuaDecode(lua_State* L);

}  // namespace velora
