#include "device/DeviceUtil.h"

#include <stdexcept>

#include "device/MobileDevice_Android.h"
#include "device/WinDevice.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SystemInfo.h"

namespace velora {

DeviceUtil::DeviceUtil() {
    if (Application::Platform() == PlatformKind::WindowsEditor) {
        device = std::make_unique<WinDevice>();
    } else {
        device = std::make_unique<MobileDevice_Android>();
    }
}

DeviceUtil& DeviceUtil::Instance() {
    // The facade is kept only once its device exists: a failed construction is tried again next time.
    if (!instance) instance.reset(new DeviceUtil());
    return *instance;
}

void DeviceUtil::ResetForTests() {
    instance.reset();
    device.reset();
}

void DeviceUtil::RegisterDelegate(DeviceInteract::SDK_Delegate sdk_delegate) {
    DeviceInteract* receiver = DeviceInteract::Instance();
    if (receiver == nullptr) {
        throw std::logic_error("DeviceUtil.RegisterDelegate: the callback receiver DeviceInteract does not exist yet");
    }
    receiver->RegisterDelegate(std::move(sdk_delegate));
}

void DeviceUtil::SDKEnterGame(const std::string& otherParams) {
    Log::Info("SDKEnterGame " + otherParams);
    device->SDKEnterGame(otherParams);
}

void DeviceUtil::SDKCreateRole(const std::string& otherParams) {
    Log::Info("SDKCreateRole " + otherParams);
    device->SDKCreateRole(otherParams);
}

std::string DeviceUtil::SDKGetMacAddress() { return SystemInfo::DeviceUniqueIdentifier(); }

}  // namespace velora
