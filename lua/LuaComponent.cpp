#include "lua/LuaComponent.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/Ascii.h"
#include "engine/ComponentRegistry.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "lua/GameLog.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "shell/GameManager.h"

namespace velora {

namespace {

// Messages forwarded with the Lua object and the own scene object.
constexpr std::array<std::string_view, 17> kPlainMessages{
    "OnClick",     "OnDoubleClick", "OnHover",   "OnPress",    "OnSelect",  "OnScroll",
    "OnDrag",      "OnDragStart",   "OnDragOver", "OnDragOut", "OnDragEnd", "OnKey",
    "OnNavigate",  "OnPan",         "OnTooltip", "OnMouseDown", "FishSpecialAnimationEvent"};

Value HostValue(SceneObject* object) { return object ? Value::Host(object) : Value(); }

bool IsTable(const std::shared_ptr<LuaValueRef>& ref) {
    if (!ref || ref->IsReleased()) return false;
    lua_State* L = ref->core.CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 1);
    ref->core.PushChecked(L);
    return lua_istable(L, -1);
}

}  // namespace

LuaComponent::~LuaComponent() = default;

std::string LuaComponent::NormalizeName(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '/', '.');
    if (out.size() >= 4) {
        if (AsciiEqualsIgnoreCase(std::string_view(out).substr(out.size() - 4), ".lua")) out.erase(out.size() - 4);
    }
    return out;
}

LuaTable LuaComponent::GetLuaComponent(const SceneObject* object) {
    if (object == nullptr || object->IsDestroyed()) return {};
    LuaComponent* c = object->GetComponent<LuaComponent>();
    return c ? c->LuaModule : LuaTable();
}

LuaTable LuaComponent::GetLuaComponent(const SceneObject* object, std::string_view name) {
    if (object == nullptr || object->IsDestroyed()) return {};
    const std::string wanted = NormalizeName(name);
    for (LuaComponent* c : object->GetComponents<LuaComponent>())
        if (c->m_LuaScriptFileInner == wanted) return c->LuaModule;
    return {};
}

std::optional<std::vector<LuaTable>> LuaComponent::GetLuaComponents(const SceneObject* object, std::string_view name) {
    if (object == nullptr || object->IsDestroyed()) return std::nullopt;
    const std::string wanted = NormalizeName(name);
    std::vector<LuaTable> out;
    for (LuaComponent* c : object->GetComponents<LuaComponent>())
        if (c->m_LuaScriptFileInner == wanted) out.push_back(c->LuaModule);
    if (out.empty()) return std::nullopt;
    return out;
}

LuaTable LuaComponent::AddLuaComponent(SceneObject& object, const std::string& luaFile) {
    const bool wasActive = object.ActiveSelf();
    object.SetActive(false);
    Handle<LuaComponent> added = object.AddComponent<LuaComponent>();
    if (added) added->m_LuaScriptFile = luaFile;
    object.SetActive(wasActive);
    // The hooks of the reactivation may have destroyed it again.
    return added ? added->LuaModule : LuaTable();
}

void LuaComponent::RemoveLuaComponent(const SceneObject* object, std::string_view name) {
    if (object == nullptr || object->IsDestroyed()) return;
    const std::string wanted = NormalizeName(name);
    for (LuaComponent* c : object->GetComponents<LuaComponent>()) {
        if (c->m_LuaScriptFileInner == wanted) {
            Object::Destroy(c);
            return;
        }
    }
}

bool LuaComponent::HasLiveModule() const {
    if (LuaModule.IsEmpty()) return false;
    // Components destroyed with the engine may outlive the environment; nothing is forwarded then.
    const BindState* state = LuaModule.Ref()->core.State();
    return state != nullptr && !state->Closed();
}

bool LuaComponent::Forward(std::string_view funcName, const ValueList& args) {
    if (!HasLiveModule()) return false;
    // Local: the reference to the function goes when the call returns or raises.
    const LuaFunction fn = LuaModule.GetFunction(funcName);
    if (fn.IsEmpty()) return false;
    fn.Call(LuaModule, args);
    return true;
}

void LuaComponent::CallLuaFunction(std::string_view funcName, const ValueList& args) { Forward(funcName, args); }

ValueList LuaComponent::SelfArgs() const {
    return ValueList{Value(LuaModule.AsScript()), HostValue(m_gameObj.Get())};
}

void LuaComponent::Create() {
    // A component is bound once: a released reference (after OnDestroy) is never replaced.
    if (!LuaModule.Ref()) {
        m_LuaScriptFileInner = NormalizeName(m_LuaScriptFile);
        const std::string script =
            "local tmp = require (" + LuaQuoted(m_LuaScriptFileInner) + ").New() return tmp";
        LuaManager* manager = LuaManager::Instance();
        std::optional<ValueList> result = manager ? manager->SafeDoString(script, "chunk") : std::nullopt;
        if (result && !result->empty()) {
            auto ref = std::dynamic_pointer_cast<LuaValueRef>(result->front().AsScript());
            if (IsTable(ref)) LuaModule = LuaTable(std::move(ref));
        }
        if (LuaModule.IsEmpty()) {
            Log::Error("LuaComponent: no Lua object of \"" + m_LuaScriptFileInner + "\" for \"" + Owner().Path() +
                       "\" (require(\"" + m_LuaScriptFileInner + "\").New() gave no table)");
        }
    }
    m_gameObj = OwnerPtr();
    if (HasLiveModule()) {
        LuaModule.Set("gameObject", OwnerPtr());
        LuaModule.Set("transform", &GetTransform());
        LuaModule.Set("cshap", this);
    }
}

void LuaComponent::Awake() {
    Create();
    Forward("Awake", SelfArgs());
}

void LuaComponent::Start() { Forward("Start", SelfArgs()); }

void LuaComponent::OnEnable() { Forward("OnEnable", SelfArgs()); }

void LuaComponent::OnDestroy() {
    // Released even when the script's OnDestroy raises; the field keeps the released reference, so
    // nothing is forwarded afterwards.
    struct ReleaseModule {
        LuaTable& module;
        ~ReleaseModule() {
            if (module.Ref()) module.Ref()->Release();
        }
    } release{LuaModule};
    Forward("OnDestroy", SelfArgs());
}

void LuaComponent::OnApplicationPause(bool paused) {
    ValueList args = SelfArgs();
    args.emplace_back(paused);
    Forward("OnApplicationPause", args);
}

void LuaComponent::OnApplicationFocus(bool focused) {
    ValueList args = SelfArgs();
    args.emplace_back(focused);
    Forward("OnApplicationFocus", args);
}

bool LuaComponent::OnMessage(std::string_view name, const Value& arg) {
    if (std::find(kPlainMessages.begin(), kPlainMessages.end(), name) != kPlainMessages.end()) {
        return Forward(name, SelfArgs());
    }
    if (name == "OnDrop") {
        ValueList args = SelfArgs();
        args.push_back(arg);
        return Forward(name, args);
    }
    // Physics events carry the other object in place of the own one.
    if (name == "OnTriggerEnter" || name == "OnCollisionEnter") {
        return Forward(name, ValueList{Value(LuaModule.AsScript()), arg});
    }
    return false;
}

void LuaComponent::Deserialize(const Fields& fields) { m_LuaScriptFile = fields.GetString("m_LuaScriptFile"); }

void LuaComponent::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    // Set at run time by AddLuaComponent as well: a copy of the object must bind the same class.
    out.SetString("m_LuaScriptFile", m_LuaScriptFile);
}

void RegisterLuaComponents() {
    ComponentRegistry::Global().Register<LuaComponent>("LuaComponent");
    ComponentRegistry::Global().Register<GameLog>("GameLog");
    GameManager::RegisterManager(ManagerSlot::GameLog, [](GameManager& gm, SceneObject& host) {
        GameLog* added = gm.AddOnecComponent<GameLog>();
        gm._gameLog = added != nullptr ? added : host.GetComponent<GameLog>();
    });
}

}  // namespace velora
