#include "device/DeviceInteract.h"

#include <array>
#include <utility>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"
#include "shell/GameManager.h"

namespace velora {

namespace {

constexpr const char* kBanner = "--------------------*************-------------- ";

struct Message {
    std::string_view name;
    DeviceInteract::MessageHandler handler;
};

constexpr std::array<Message, 12> kMessages{{
    {"SwitchAccountSuccess", &DeviceInteract::SwitchAccountSuccess},
    {"BindAccountSuccess", &DeviceInteract::BindAccountSuccess},
    {"LoginSuccess", &DeviceInteract::LoginSuccess},
    {"LoginFail", &DeviceInteract::LoginFail},
    {"LogoutSuccess", &DeviceInteract::LogoutSuccess},
    {"SwitchSuccess", &DeviceInteract::SwitchSuccess},
    {"CustomFunction", &DeviceInteract::CustomFunction},
    {"LowMem", &DeviceInteract::LowMem},
    {"EnginePause", &DeviceInteract::EnginePause},
    {"EngineResume", &DeviceInteract::EngineResume},
    {"Notice_Call", &DeviceInteract::Notice_Call},
    {"TextureCutSucc", &DeviceInteract::TextureCutSucc},
}};

void Raise(int eventType, Value arg) { GameEvent::SendEvent(eventType, ValueList{std::move(arg)}); }

}  // namespace

DeviceInteract::MessageHandler DeviceInteract::FindMessage(std::string_view name) {
    for (const Message& m : kMessages)
        if (m.name == name) return m.handler;
    return nullptr;
}

void DeviceInteract::Awake() {
    if (!instance_) instance_ = this;
}

void DeviceInteract::OnDestroy() { sdk_delegate = nullptr; }

void DeviceInteract::RunInMainThread(std::function<void()> action) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(action));
}

std::size_t DeviceInteract::QueuedActionCount() const {
    std::lock_guard lock(queueMutex_);
    return queue_.size();
}

void DeviceInteract::Update() {
    std::function<void()> action;
    {
        std::lock_guard lock(queueMutex_);
        if (queue_.empty()) return;
        action = std::move(queue_.front());
        queue_.pop_front();
    }
    // Taken off the queue first: an action that raises leaves the ones behind it queued.
    if (action) action();
}

void DeviceInteract::Deliver(SdkType code, const std::string& text) {
    if (sdk_delegate) sdk_delegate(static_cast<std::int32_t>(code), text);
}

void DeviceInteract::LowMem(const std::string& text) { Raise(G_LowMem, text); }

void DeviceInteract::EnginePause(const std::string& text) { Raise(G_EnginePause, text); }

void DeviceInteract::EngineResume(const std::string& text) { Raise(G_EngineResume, text); }

void DeviceInteract::Notice_Call(const std::string& text) {
    Log::Info(std::string(kBanner) + "DeviceInteract Notice_Call");
    Raise(G_Notice_Call, text);
}

void DeviceInteract::TextureCutSucc(const std::string& fileName) {
    Log::Info(std::string(kBanner) + "DeviceInteract TextureCutSucc      " + fileName);
    Raise(G_TextureCut, fileName);
}

void DeviceInteract::OnApplicationPause(bool paused) { Raise(G_ApplicationPause, paused); }

void DeviceInteract::OnApplicationFocus(bool focused) { Raise(G_ApplicationResume, focused); }

bool DeviceInteract::OnMessage(std::string_view name, const Value& arg) {
    MessageHandler handler = FindMessage(name);
    if (handler == nullptr) return false;
    (this->*handler)(arg.AsString());
    return true;
}

void RegisterDeviceComponents() {
    ComponentRegistry::Global().Register<DeviceInteract>("DeviceInteract");
    GameManager::RegisterManager(ManagerSlot::DeviceInteract,
                                 [](GameManager& gm, SceneObject&) { gm.AddOnecComponent<DeviceInteract>(); });
}

}  // namespace velora
