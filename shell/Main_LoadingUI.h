// The first scene's loading screen: a progress bar that moves smoothly towards fixed targets while
// the start-up goes on (the update pipeline's stage events, then the scripts' own steps), the
// application version and one tip, a different one at each start. Three seconds after start it asks
// the phone to close its splash view.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Value.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "shell/UpdateType.h"

namespace velora {

class Tween;

class Main_LoadingUI : public Component {
public:
    using UpdateType = ResUpdateManagerTypes::UpdateType;

    // One bar step: animate to `percent` over `second` seconds.
    struct ThreeParam {
        ThreeParam(UpdateType type, int second, float percent) : type(type), second(second), percent(percent) {}
        UpdateType type;
        int second;
        float percent;
    };

    static constexpr double JUMP_TIME = 3.0;
    static constexpr int kTipCount = 9;

    static Main_LoadingUI* Instance() { return instance_.Get(); }
    // The fixed steps: Hotfix, CdnConfig, LoginServer, LoadingSuc.
    static const std::map<int, ThreeParam>& dicLoadTime();
    // The nine tips: the "loadingTips" setting's first entries, the built-in ones after them.
    std::vector<std::string> Tips;

    Handle<Image> Laoding;
    Handle<Text> version;
    Handle<Text> loadingTip;
    Handle<Slider> slider;
    ObjectHandle progress;  // the screen's object (the component's own one when unset)
    bool SplashClosed = false;

    // The event-7000 handler (and the scripts'): logs the stage; only Hotfix begins a step.
    void UpdateGameState(const ValueList& args);
    // Shows or hides the screen.
    void CtrLoadingObjActive(bool active);
    // Begins one of the fixed steps (the scripts report CdnConfig, LoginServer, LoadingSuc this way).
    void ReportStep(int type);
    const ThreeParam* CurrentState() const { return currentState_ ? &*currentState_ : nullptr; }

    // How the splash view is closed (the device facade, wired at start-up).
    static void SetCloseSplash(std::function<void()> closeSplash);

    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Begin(const ThreeParam& next);
    bool Shown() const;
    void ShowNextTip();

    static inline Handle<Main_LoadingUI> instance_;
    std::optional<ThreeParam> currentState_;
    std::shared_ptr<Tween> tween_;
    bool enabledOnce_ = false;
    int lastIndex = -1;
    double lastTime = 0;
    int ReplaceTimeSecond = 3;
};

void RegisterLoadingScreen();

}  // namespace velora
