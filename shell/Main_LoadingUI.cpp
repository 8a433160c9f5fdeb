/*
 * Drives the loading bar, the tip and the version text, and asks once for the splash to be closed.
 * Stage events reach UpdateGameState and script steps reach ReportStep; both look up a fixed step
 * and pass it to Begin, which replaces the running tween. Begin drops a step that arrives while
 * the screen is hidden. Awake registers a handler that captures this, so OnDestroy has to remove
 * it before the component is gone.
 */
#include "shell/Main_LoadingUI.h"

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Config.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"

namespace velora {

namespace {

constexpr const char* kTipRecord = "LoadingTip";
constexpr const char* kModule = "resUpdate";

const char* const kBuiltinTips[Main_LoadingUI::kTipCount] = {
    "Dim the screen a little before a bedtime story.",
    "Stories you have opened once read offline.",
    "A calm voice and a slow story help you fall asleep.",
    "Set a sleep timer and let the story end by itself.",
    "Tap a cover in the lobby to start reading.",
    "New stories arrive without an app update.",
    "Keep the same bedtime every night.",
    "Headphones off, volume low: let the room get quiet.",
    "Read together: a story is better shared.",
};

std::function<void()>& CloseSplash() {
    static std::function<void()> f;
    return f;
}

}  // namespace

// Targets rise from step to step (0.55, 0.88, 0.99, 1.0), so steps reported in table order move
// the bar forward. LoadingSuc has a duration of 0 seconds.
const std::map<int, Main_LoadingUI::ThreeParam>& Main_LoadingUI::dicLoadTime() {
    static const std::map<int, ThreeParam> table{
        {ResUpdateManagerTypes::Hotfix, ThreeParam(ResUpdateManagerTypes::Hotfix, 20, 0.55f)},
        {ResUpdateManagerTypes::CdnConfig, ThreeParam(ResUpdateManagerTypes::CdnConfig, 3, 0.88f)},
        {ResUpdateManagerTypes::LoginServer, ThreeParam(ResUpdateManagerTypes::LoginServer, 9, 0.99f)},
        {ResUpdateManagerTypes::LoadingSuc, ThreeParam(ResUpdateManagerTypes::LoadingSuc, 0, 1.0f)},
    };
    return table;
}

void Main_LoadingUI::SetCloseSplash(std::function<void()> closeSplash) { CloseSplash() = std::move(closeSplash); }

void Main_LoadingUI::Deserialize(const Fields& fields) {
    Laoding = fields.GetComponentRef<Image>("Laoding");
    version = fields.GetComponentRef<Text>("version");
    loadingTip = fields.GetComponentRef<Text>("loadingTip");
    slider = fields.GetComponentRef<Slider>("slider");
    // With no reference in the scene, progress stays as it was; while it is empty, Shown and
    // CtrLoadingObjActive use the component's own object.
    if (SceneObject* screen = fields.GetRef("progress")) progress = screen;
}

void Main_LoadingUI::Awake() {
    instance_ = this;
    Tips = Config::GetList("loadingTips");
    // Leaves exactly kTipCount entries, which ShowNextTip relies on when it indexes the list.
    // Twelve configured tips are cut to nine; four are followed by the built-in tips 4 to 8.
    if (Tips.size() > kTipCount) Tips.resize(kTipCount);
    for (std::size_t i = Tips.size(); i < kTipCount; ++i) Tips.emplace_back(kBuiltinTips[i]);
    GameEvent::RegisterEvent(kModule, Res_UpdateStatus, [this](const ValueList& args) { UpdateGameState(args); });
    if (Text* v = version.Get()) v->SetText("AppVersion: " + Application::Version());
    ShowNextTip();
}

void Main_LoadingUI::ShowNextTip() {
    std::int64_t i = Settings::GetInt(kTipRecord, 0);
    // The record holds the index for the next start. Tip 8 stores 9, which wraps to 0 next time; a
    // negative record also becomes 0.
    if (i >= kTipCount || i < 0) i = 0;
    Settings::SetInt(kTipRecord, i + 1);
    if (Text* tip = loadingTip.Get()) tip->SetText(Tips[static_cast<std::size_t>(i)]);
}

void Main_LoadingUI::OnEnable() {
    if (enabledOnce_) return;
    enabledOnce_ = true;
    if (Slider* s = slider.Get()) s->SetValue(0);
    // The first step begins here without waiting for a stage event, provided the screen is visible
    // at its first enable.
    if (Shown()) Begin(dicLoadTime().at(ResUpdateManagerTypes::Hotfix));
}

bool Main_LoadingUI::Shown() const {
    const Object* screen = progress.Get();
    const auto* o = dynamic_cast<const SceneObject*>(screen);
    // && binds tighter than ?:, so the owner test belongs to the fallback alone. With neither a
    // screen object nor an owner the result is false.
    return o ? o->ActiveInHierarchy() : OwnerPtr() && Owner().ActiveInHierarchy();
}

void Main_LoadingUI::UpdateGameState(const ValueList& args) {
    if (args.empty()) return;
    // An argument that is not a number becomes -1 and is still logged.
    const int stage = args.front().IsNumber() ? static_cast<int>(args.front().AsInt()) : -1;
    Log::Info(std::string("UpdateGameState                ") + ResUpdateManagerTypes::UpdateTypeName(stage));
    if (stage == ResUpdateManagerTypes::Hotfix) Begin(dicLoadTime().at(ResUpdateManagerTypes::Hotfix));
}

void Main_LoadingUI::ReportStep(int type) {
    // A type missing from the table is ignored; at() would throw here.
    if (auto it = dicLoadTime().find(type); it != dicLoadTime().end()) Begin(it->second);
}

void Main_LoadingUI::Begin(const ThreeParam& next) {
    if (!Shown()) return;
    Slider* bar = slider.Get();
    if (currentState_ && next.percent < currentState_->percent) {
        currentState_ = next;  // the bar never moves back
        return;
    }
    // Finishes the previous step at once so that the new tween starts from its target. If Hotfix
    // is interrupted at 0.30, the bar jumps to 0.55 and CdnConfig then runs from 0.55 to 0.88 in 3
    // seconds.
    if (currentState_ && bar) bar->SetValue(currentState_->percent);
    // The old tween has to stop before the new one starts, or both would write to the same bar.
    if (tween_) tween_->Kill();
    currentState_ = next;
    if (!bar) return;
    const float from = bar->Value();
    Handle<Slider> target = bar;
    const float to = next.percent;
    tween_ = Tweens::Float(
        from, to, next.second,
        [target, to](const float& v) {
            // The handle is checked on each step because the slider may be gone while the tween is
            // still running. The min keeps a value above the target from reaching the bar.
            if (Slider* s = target.Get()) s->SetValue(std::min(v, to));
        },
        &bar->Owner());
}

void Main_LoadingUI::CtrLoadingObjActive(bool active) {
    auto* screen = dynamic_cast<SceneObject*>(progress.Get());
    if (!screen && OwnerPtr()) screen = &Owner();
    // Compares the object's own flag, not the hierarchy's, so asking for the state it already has
    // does nothing.
    if (screen && screen->ActiveSelf() != active) screen->SetActive(active);
}

void Main_LoadingUI::Update() {
    Engine* engine = Engine::Current();
    // The time counts from engine start-up, not from Awake: a screen created at 5 seconds asks for
    // the close in its first Update.
    if (SplashClosed || !engine || engine->RealtimeSinceStartup() < JUMP_TIME) return;
    Log::Info("################################################CloseSplashView  ");
    if (CloseSplash()) CloseSplash()();
    // Set even when no hook is installed, so one supplied later is not called by this component.
    SplashClosed = true;
}

void Main_LoadingUI::OnDestroy() {
    if (tween_) tween_->Kill();
    tween_.reset();
    GameEvent::RemoveEvent(kModule);
    Resources::UnloadUnusedAssets();
}

void RegisterLoadingScreen() { ComponentRegistry::Global().Register<Main_LoadingUI>("Main_LoadingUI"); }

}  // namespace velora
