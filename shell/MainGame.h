// The boot component, first object of the first scene. When it wakes it fixes the process-wide
// settings, copies its scene switches into AppConfig/GameConfig, loads the host's texts and lets the
// manager host attach the managers; when first enabled it starts the update pipeline.
#pragma once

#include <functional>
#include <optional>

#include "engine/Component.h"
#include "shell/NetType.h"

namespace velora {

// Values given on the command line win over the scene's.
struct MainGameOverrides {
    std::optional<int> netType;
    std::optional<bool> useLuaABMode, useResABMode, isDev, NeedHotFix;
};

class MainGame : public Component, public MainGameTypes {
public:
    NetType netType = net_Test_In;
    bool useLuaABMode = false;
    bool useResABMode = false;
    bool isDev = false;
    bool NeedHotFix = false;

    static void SetOverrides(MainGameOverrides overrides);
    // Runs once, when the boot component is first enabled (ResUpdateManager.Instance.Init).
    static void SetUpdateStart(std::function<void()> start);

    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    int waitRequestTime = 1;
    int loginURLCount = 1;
    bool loginUrlSucc = false;
    bool enabledOnce_ = false;
};

// The store-page button of the forced-update screen.
class Button;
class UpdateVersion : public Component {
public:
    Handle<Button> butConfirm;

    void OnBtClick();
    void Deserialize(const Fields& fields) override;

protected:
    void OnEnable() override;

private:
    bool registered_ = false;
};

// Registers the shell's component types with the engine's registry.
void RegisterShellComponents();

}  // namespace velora
