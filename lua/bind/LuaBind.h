// The Lua binding layer in one include, for the `<subsystem>_lua.cpp` registration files and for host
// code that calls into Lua (LuaFunction::Call, LuaTable::Get...).
#pragma once

#include "lua/bind/EngineHandles.h"
#include "lua/bind/ClassBuilder.h"
#include "lua/bind/DeferredBindings.h"
#include "lua/bind/HandleTraits.h"
#include "lua/bind/HostObject.h"
#include "lua/bind/LuaBridge.h"
#include "lua/bind/LuaEnv.h"
#include "lua/bind/LuaRef.h"
#include "lua/bind/LuaStack.h"
