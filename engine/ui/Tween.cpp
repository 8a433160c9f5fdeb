/*
 * Keeps one shared list of running tweens and moves them forward by each frame's time step.
 * TweenRunner::Advance adds the scaled or unscaled step to a tween's elapsed time and calls its
 * Goto, which turns time into an eased fraction for the setter and ends in Finish. A sequence is a
 * tween too: its Goto hands local times to its entries, which the runner then leaves alone. The
 * playing and owned flags decide who drives a tween.
 */
#include "engine/ui/Tween.h"

#include <tweeny/tweeny.h>

#include <algorithm>
#include <array>
#include <exception>

#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UIRuntime.h"

namespace velora {

namespace {

// Indexed by the numeric value of Ease, so the order has to match the enum: "InQuad" sits at 1 and
// Ease::InQuad is 1. A new curve needs its name here at the same position, a larger array size and
// a case in ApplyEase.
constexpr std::array<const char*, 19> kEaseNames = {
    "Linear",  "InQuad",    "OutQuad",   "InOutQuad", "InCubic", "OutCubic",  "InOutCubic",
    "InSine",  "OutSine",   "InOutSine", "InBack",    "OutBack", "InOutBack", "InBounce",
    "OutBounce", "InElastic", "OutElastic", "InExpo", "OutExpo"};

template <class E>
float Run(const E& easing, float t) {
    return easing.run(t, 0.0f, 1.0f);
}

std::vector<std::shared_ptr<Tween>>& Playing() {
    static std::vector<std::shared_ptr<Tween>> playing;
    return playing;
}

template <class V>
std::shared_ptr<ValueTween<V>> Start(V from, V to, double duration, std::function<void(const V&)> setter,
                                     const Object* target) {
    auto t = std::make_shared<ValueTween<V>>(from, to, duration, std::move(setter));
    if (target) t->SetTarget(target);
    TweenRunner::Play(t);
    return t;
}

}  // namespace

std::optional<Ease> ParseEase(std::string_view name) {
    for (std::size_t i = 0; i < kEaseNames.size(); ++i)
        if (name == kEaseNames[i]) return static_cast<Ease>(i);
    return std::nullopt;
}

float ApplyEase(Ease ease, float t) {
    using namespace tweeny;
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear: return Run(easing::linear, t);
        case Ease::InQuad: return Run(easing::quadraticIn, t);
        case Ease::OutQuad: return Run(easing::quadraticOut, t);
        case Ease::InOutQuad: return Run(easing::quadraticInOut, t);
        case Ease::InCubic: return Run(easing::cubicIn, t);
        case Ease::OutCubic: return Run(easing::cubicOut, t);
        case Ease::InOutCubic: return Run(easing::cubicInOut, t);
        case Ease::InSine: return Run(easing::sinusoidalIn, t);
        case Ease::OutSine: return Run(easing::sinusoidalOut, t);
        case Ease::InOutSine: return Run(easing::sinusoidalInOut, t);
        case Ease::InBack: return Run(easing::backIn, t);
        case Ease::OutBack: return Run(easing::backOut, t);
        case Ease::InOutBack: return Run(easing::backInOut, t);
        case Ease::InBounce: return Run(easing::bounceIn, t);
        case Ease::OutBounce: return Run(easing::bounceOut, t);
        case Ease::InElastic: return Run(easing::elasticIn, t);
        case Ease::OutElastic: return Run(easing::elasticOut, t);
        case Ease::InExpo: return Run(easing::exponentialIn, t);
        case Ease::OutExpo: return Run(easing::exponentialOut, t);
    }
    return t;
}

// --- Tween ------------------------------------------------------------------------------------------

void Tween::Goto(double time) {
    elapsed_ = time;
    if (complete_ || time < delay_) return;
    // The delay counts as part of time: with delay 0.5 and duration 2, time 1.5 gives p = 0.5,
    // which OutQuad turns into 0.75. A zero duration goes straight to 1 and avoids the division.
    const double p = duration_ <= 0 ? 1.0 : std::min(1.0, (time - delay_) / duration_);
    // Exactly the end values at the end, whatever the curve does on the way.
    Apply(p >= 1.0 ? 1.0f : ApplyEase(ease_, static_cast<float>(p)));
    if (p >= 1.0) Finish();
}

void Tween::Finish() {
    if (complete_) return;
    // Marked complete before the callback runs, so a callback that calls Goto or Kill on this
    // tween doesn't finish it twice.
    complete_ = true;
    playing_ = false;
    if (!onComplete_) return;
    // A copy, so the function being run survives if the callback replaces it through OnComplete.
    const auto fn = onComplete_;
    // An exception ends here in the log; otherwise it would leave Advance's loop and the remaining
    // tweens would miss this step.
    try {
        fn();
    } catch (const std::exception& ex) {
        Log::Exception(ex.what(), "in a tween completion callback");
    } catch (...) {
        Log::Exception("unknown exception", "in a tween completion callback");
    }
}

void Tween::Kill(bool complete) {
    if (complete && !complete_ && !TargetLost()) Goto(TotalDuration());
    playing_ = false;
}

// --- sequence ---------------------------------------------------------------------------------------

TweenSequence& TweenSequence::Insert(double at, const std::shared_ptr<Tween>& tween) {
    if (!tween) return *this;
    // The factories have already put the tween in the runner's list; these two flags make Advance
    // skip it and drop it from there, so the sequence moves it instead.
    tween->owned_ = true;
    tween->playing_ = false;
    entries_.push_back({at, tween});
    // The length is read now, so set the tween's delay before inserting it. Appending 1 s and
    // joining 2 s gives both the start 0 and a length of 2; the next Append starts at 2.
    length_ = std::max(length_, at + tween->TotalDuration());
    return *this;
}

TweenSequence& TweenSequence::Append(const std::shared_ptr<Tween>& tween) {
    lastStart_ = length_;
    return Insert(length_, tween);
}

TweenSequence& TweenSequence::Join(const std::shared_ptr<Tween>& tween) { return Insert(lastStart_, tween); }

TweenSequence& TweenSequence::AppendInterval(double seconds) {
    // A Join after an interval starts with the interval, not after it: at length 1, adding 0.5
    // leaves Join at 1 and moves Append to 1.5.
    lastStart_ = length_;
    length_ += std::max(seconds, 0.0);
    return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> fn) {
    auto call = std::shared_ptr<Tween>(new ValueTween<float>(0, 0, 0, {}));
    call->OnComplete(std::move(fn));
    lastStart_ = length_;
    return Insert(length_, call);
}

void TweenSequence::Goto(double time) {
    elapsed_ = time;
    if (complete_) return;
    const double local = time - Delay();
    if (local < 0) return;
    // Entries run in insertion order and get the time since their own start: sequence delay 0.5,
    // time 2 and start 1 give 0.5. A long step may pass several entries, and their callbacks run
    // before the sequence's own.
    for (const Entry& e : entries_)
        if (local >= e.start && !e.tween->complete_ && !e.tween->TargetLost()) e.tween->Goto(local - e.start);
    if (local >= length_) Finish();
}

// --- factories --------------------------------------------------------------------------------------

namespace Tweens {

std::shared_ptr<ValueTween<float>> Float(float from, float to, double duration, std::function<void(const float&)> setter,
                                         const Object* target) {
    return Start<float>(from, to, duration, std::move(setter), target);
}
std::shared_ptr<ValueTween<Vec2>> Vector2(Vec2 from, Vec2 to, double duration, std::function<void(const Vec2&)> setter,
                                          const Object* target) {
    return Start<Vec2>(from, to, duration, std::move(setter), target);
}
std::shared_ptr<ValueTween<Vec3>> Vector3(Vec3 from, Vec3 to, double duration, std::function<void(const Vec3&)> setter,
                                          const Object* target) {
    return Start<Vec3>(from, to, duration, std::move(setter), target);
}
std::shared_ptr<ValueTween<Color>> ColorValue(Color from, Color to, double duration,
                                              std::function<void(const Color&)> setter, const Object* target) {
    return Start<Color>(from, to, duration, std::move(setter), target);
}

std::shared_ptr<Tween> AnchoredPosition(LayoutRect* rect, Vec2 to, double duration) {
    if (rect == nullptr) return nullptr;
    // The start value is read at this call, not when a delay ends. Goto doesn't check the target
    // itself, so the setter tests the handle before writing.
    Handle<LayoutRect> h(rect);
    return Vector2(rect->AnchoredPosition(), to, duration, [h](const Vec2& v) { if (h) h->SetAnchoredPosition(v); }, rect);
}

std::shared_ptr<Tween> Scale(Transform* transform, Vec3 to, double duration) {
    if (transform == nullptr) return nullptr;
    Handle<Transform> h(transform);
    return Vector3(transform->LocalScale(), to, duration, [h](const Vec3& v) { if (h) h->SetLocalScale(v); }, transform);
}

std::shared_ptr<Tween> ColorOf(Graphic* graphic, Color to, double duration) {
    if (graphic == nullptr) return nullptr;
    Handle<Graphic> h(graphic);
    return ColorValue(graphic->color, to, duration, [h](const Color& c) { if (h) h->color = c; }, graphic);
}

std::shared_ptr<Tween> AlphaOf(Graphic* graphic, float to, double duration) {
    if (graphic == nullptr) return nullptr;
    Handle<Graphic> h(graphic);
    return Float(graphic->color.a, to, duration, [h](const float& a) { if (h) h->color.a = a; }, graphic);
}

std::shared_ptr<TweenSequence> Sequence() {
    auto s = std::make_shared<TweenSequence>();
    // Playing already while still empty: with length 0 and no delay, the first Advance would
    // complete it, so add the entries before then.
    TweenRunner::Play(s);
    return s;
}

}  // namespace Tweens

// --- runner -----------------------------------------------------------------------------------------

void TweenRunner::Play(const std::shared_ptr<Tween>& tween) {
    if (!tween || tween->playing_ || tween->complete_) return;
    UIRuntime::EnsureInstalled();
    tween->playing_ = true;
    Playing().push_back(tween);
}

void TweenRunner::Advance(double scaledDelta, double unscaledDelta) {
    // A snapshot: callbacks may start or kill tweens.
    const std::vector<std::shared_ptr<Tween>> now = Playing();
    for (const auto& t : now) {
        // Checked again here because an earlier callback in this loop may have stopped the tween
        // or put it in a sequence.
        if (!t->playing_ || t->owned_) continue;
        if (t->TargetLost()) {
            t->playing_ = false;
            continue;
        }
        t->Goto(t->elapsed_ + (t->unscaled_ ? unscaledDelta : scaledDelta));
    }
    std::erase_if(Playing(), [](const std::shared_ptr<Tween>& t) { return !t->playing_ || t->owned_; });
}

int TweenRunner::Kill(const Object* target, bool complete) {
    if (target == nullptr) return 0;
    int n = 0;
    // Completing a tween runs its callback, which may change the list, hence the copy. Entries of
    // a sequence are passed over below; a sequence is matched by its own target.
    const std::vector<std::shared_ptr<Tween>> now = Playing();
    for (const auto& t : now) {
        if (t->playing_ && !t->owned_ && t->Target() == target) {
            t->Kill(complete);
            ++n;
        }
    }
    std::erase_if(Playing(), [](const std::shared_ptr<Tween>& t) { return !t->playing_; });
    return n;
}

void TweenRunner::KillAll() {
    // Clearing the flags as well makes an Advance that is already walking its copy skip these
    // tweens. Values stay where they are and no completion callback runs.
    for (const auto& t : Playing()) t->playing_ = false;
    Playing().clear();
}

std::size_t TweenRunner::PlayingCount() {
    return static_cast<std::size_t>(std::count_if(Playing().begin(), Playing().end(),
                                                  [](const std::shared_ptr<Tween>& t) { return t->playing_ && !t->owned_; }));
}

}  // namespace velora
