// The receiver of the native layer's callback messages, on the persistent host object "GameManager".
// The native layer answers asynchronously by sending a named message with one string to that object;
// account results go to the scripts' handler, the rest become events on the bus. It also reports the
// application's focus and pause changes, and runs actions other threads post, one per frame.
//
// Everything but RunInMainThread is main-loop only. The action queue is locked; an action runs
// outside the lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/Component.h"

namespace velora {

// Result codes the scripts' handler receives.
enum class SdkType : std::int32_t {
    switchAccountSuccess = 1,
    bindAccountSuccess = 2,
    loginSuccess = 3,
    loginFail = 4,
    logoutSuccess = 7,
    switchSuccess = 8,
    custonFunction = 9,
};

class DeviceInteract : public Component {
public:
    using SDK_Delegate = std::function<void(std::int32_t code, const std::string& text)>;

    // The first receiver that woke; a destroyed one reads as none.
    static DeviceInteract* Instance() { return instance_.Get(); }

    SDK_Delegate sdk_delegate;

    // Replaces any handler registered before.
    void RegisterDelegate(SDK_Delegate handler) { sdk_delegate = std::move(handler); }
    // Any thread: the action runs on the main loop, at most one per frame, in posting order.
    void RunInMainThread(std::function<void()> action);
    std::size_t QueuedActionCount() const;

    // The native layer's messages (each with its one string, passed on unchanged).
    void SwitchAccountSuccess(const std::string& text) { Deliver(SdkType::switchAccountSuccess, text); }
    void BindAccountSuccess(const std::string& text) { Deliver(SdkType::bindAccountSuccess, text); }
    void LoginSuccess(const std::string& text) { Deliver(SdkType::loginSuccess, text); }
    void LoginFail(const std::string& text) { Deliver(SdkType::loginFail, text); }
    void LogoutSuccess(const std::string& text) { Deliver(SdkType::logoutSuccess, text); }
    void SwitchSuccess(const std::string& text) { Deliver(SdkType::switchSuccess, text); }
    void CustomFunction(const std::string& text) { Deliver(SdkType::custonFunction, text); }
    void LowMem(const std::string& text);
    void EnginePause(const std::string& text);
    void EngineResume(const std::string& text);
    void Notice_Call(const std::string& text);
    void TextureCutSucc(const std::string& fileName);

    // The message names above, with their handlers, for dispatch and for tests.
    using MessageHandler = void (DeviceInteract::*)(const std::string&);
    static MessageHandler FindMessage(std::string_view name);

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;
    bool OnMessage(std::string_view name, const Value& arg) override;

private:
    // Account results reach the handler when one is registered; otherwise they are lost.
    void Deliver(SdkType code, const std::string& text);

    static inline Handle<DeviceInteract> instance_;
    mutable std::mutex queueMutex_;
    std::deque<std::function<void()>> queue_;
};

// Registers the component type "DeviceInteract" and attaches it in its slot of GameManager::Init.
void RegisterDeviceComponents();

}  // namespace velora
