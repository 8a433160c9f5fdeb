// Test seams of the Lua manager.
#pragma once

#include <functional>
#include <memory>

#include "lua/bind/LuaEnv.h"

namespace velora {

// Replaces LuaEnv::Create for the next InitLuaEnv calls (an empty function restores it), so a test
// can make the environment fail to come up.
void SetLuaEnvFactoryForTests(std::function<std::unique_ptr<LuaEnv>()> factory);

}  // namespace velora
