// A component whose behaviour is a Lua class: on creation it makes one object of the class named by
// m_LuaScriptFile (require("<name>").New()), hands it the scene object, and forwards the object's life
// cycle, input, physics and message events to same-named functions of that Lua object.
//
// Creation is tied to Awake, so on an inactive object it waits until the object first becomes active
// (the engine defers Awake). Forwarded functions are called as methods with one array argument
// (args[1] is the Lua object, args[2] usually the scene object); a function that raises throws out of
// the hook and the engine logs it, so one failing script never stops the frame. Main loop only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Value.h"
#include "lua/bind/LuaRef.h"

struct lua_State;

namespace velora {

class SceneObject;

class LuaComponent : public Component {
public:
    LuaComponent() = default;
    ~LuaComponent() override;

    std::string m_LuaScriptFile;       // the class module as configured: "ui/login/LoginView.lua"
    std::string m_LuaScriptFileInner;  // normalised, set on creation: "ui.login.LoginView"
    ObjectHandle m_gameObj;            // the object the component sits on, recorded on creation
    LuaTable LuaModule;                // the Lua object; empty until created (or when creation failed)

    // "/" becomes "."; a trailing ".lua" (any case) is cut off.
    static std::string NormalizeName(std::string_view name);

    // The Lua object of the first LuaComponent of the object; empty for a missing object or none.
    static LuaTable GetLuaComponent(const SceneObject* object);
    // ... of the first component whose normalised name equals the normalised `name` (case-sensitive).
    static LuaTable GetLuaComponent(const SceneObject* object, std::string_view name);
    // Every match in component order; nothing (not an empty list) when none matches.
    static std::optional<std::vector<LuaTable>> GetLuaComponents(const SceneObject* object, std::string_view name);
    // Adds a component bound to luaFile. The object is deactivated around the addition, so an active
    // object sees one OnDisable/OnEnable round and the new component is created at once; on an
    // inactive object the result is empty and the Lua object is made when the object becomes active.
    static LuaTable AddLuaComponent(SceneObject& object, const std::string& luaFile);
    // Destroys (at the end of the frame) the first component whose normalised name matches.
    static void RemoveLuaComponent(const SceneObject* object, std::string_view name);

    // Calls LuaModule[funcName](LuaModule, args) when the field is a function; nothing otherwise.
    // A Lua error throws LuaError to the caller.
    void CallLuaFunction(std::string_view funcName, const ValueList& args);
    // Performs no call.
    void CallLuaMethod(std::string_view funcName, const ValueList& args) {}

    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    bool OnMessage(std::string_view name, const Value& arg) override;

private:
    void Create();
    // The forwarded call; false when there was nothing to call.
    bool Forward(std::string_view funcName, const ValueList& args);
    // The array most events pass: the Lua object and the own scene object.
    ValueList SelfArgs() const;
    bool HasLiveModule() const;
};

// Registers the component type "LuaComponent" and the log forwarder's manager slot (GameLog).
// RegisterLuaHost calls it.
void RegisterLuaComponents();

// LuaComponent, IUserData, GameLog, GameLogData and Util.GetMyData for the scripts. InitLuaEnv runs it
// after RegisterLuaHostLua.
void RegisterLuaComponentLua(lua_State* L);

}  // namespace velora
