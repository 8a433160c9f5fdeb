// The Lua host fixture with the engine, shell and utility bindings, the Lua-bound component types and
// a recorder class module: test classes made with Recorder.Class note every event they receive in
// Recorder.calls ("Name:Event") and keep each event's argument array in self.last[event]. Teardown
// destroys the test's objects (their components hold Lua objects) and the event subscriptions before
// the leak check.
#pragma once

#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "lua/LuaComponent.h"
#include "lua/engine/engine_lua.h"
#include "lua_fixture.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "shell/shell_lua.h"
#include "util/util_lua.h"

namespace velora::test {

inline constexpr const char* kRecorderScript = R"(
local Recorder = {calls = {}}
local events = {"Awake", "Start", "OnEnable", "OnDestroy", "OnMouseDown", "OnApplicationPause",
    "OnApplicationFocus", "OnTriggerEnter", "OnCollisionEnter", "OnDrop", "FishSpecialAnimationEvent",
    "OnClick", "OnDoubleClick", "OnHover", "OnPress", "OnSelect", "OnScroll", "OnDrag", "OnDragStart",
    "OnDragOver", "OnDragOut", "OnDragEnd", "OnKey", "OnNavigate", "OnPan", "OnTooltip"}

-- A class receiving every event except those in `skip`; `raise` names events that raise.
function Recorder.Class(name, skip, raise)
    skip, raise = skip or {}, raise or {}
    local C = {}
    C.__index = C
    function C.New() return setmetatable({className = name, last = {}}, C) end
    for _, ev in ipairs(events) do
        local skipped = false
        for _, s in ipairs(skip) do skipped = skipped or s == ev end
        if not skipped then
            C[ev] = function(self, args)
                Recorder.calls[#Recorder.calls + 1] = name .. ":" .. ev
                self.last[ev] = args
                for _, r in ipairs(raise) do
                    if r == ev then error(name .. " fails in " .. ev) end
                end
            end
        end
    end
    return C
end

function Recorder.Text() return table.concat(Recorder.calls, " ") end
function Recorder.Clear() Recorder.calls = {} end
return Recorder
)";

class LuaComponentTest : public LuaHostTest {
protected:
    LuaComponentTest() {
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        RegisterLuaComponents();
        LuaManager::AddBindings(RegisterEngineLua);
        LuaManager::AddBindings(RegisterShellLua);
        LuaManager::AddBindings(RegisterUtilLua);
        WriteScript("test/Recorder.lua", kRecorderScript);
        WriteScript("FrameWork/Base/BaseRequire.lua", "");
        WriteScript("FrameWork/Base/LuaDispose.lua", "");
    }
    ~LuaComponentTest() override {
        GameEvent::RemoveEvent();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
    }

    void TearDown() override {
        for (const ObjectHandle& o : objects)
            if (o) Object::DestroyImmediate(o.Get());
        GameEvent::RemoveEvent();
        LuaHostTest::TearDown();
    }

    SceneObject* NewObject(const std::string& name, bool active = true) {
        SceneObject* o = SceneObject::Create(name);
        o->SetActive(active);
        objects.emplace_back(o);
        return o;
    }

    // A class module at ui/<name>.lua made with Recorder.Class.
    void WriteClass(const std::string& name, const std::string& skip = "", const std::string& raise = "") {
        WriteScript("ui/" + name + ".lua", "return require('test.Recorder').Class('" + name + "', {" + skip + "}, {" +
                                               raise + "})");
    }

    // Whether two references name the same Lua value.
    bool Same(const LuaTable& a, const LuaTable& b) {
        lua_State* L = State();
        a.Push(L);
        b.Push(L);
        const bool same = lua_rawequal(L, -1, -2) != 0 && !lua_isnil(L, -1);
        lua_pop(L, 2);
        return same;
    }

    std::string Calls() { return Eval("require('test.Recorder').Text()").AsString(); }
    void ClearCalls() { manager->GetLuaEnv()->RunString("require('test.Recorder').Clear()", "=test"); }

    std::vector<ObjectHandle> objects;
};

}  // namespace velora::test
