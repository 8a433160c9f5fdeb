// Tweens: values animated over time with an easing curve (tweeny does the easing), started by the
// factories below and advanced by the runner in the input phase of every frame (scaled time, or
// unscaled when asked). A tween may wait a delay first, calls its completion callback once when it
// reaches its end, and stops by itself when its target object is destroyed. A sequence plays tweens
// one after the other (Append) or together with the previous one (Join), with intervals and callbacks
// between them. Kill(target) stops every tween of that target, completing it first if asked.
//
// Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace velora {

class Graphic;
class LayoutRect;
class Transform;

// Scripts see these numbers.
enum class Ease : int {
    Linear = 0, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine,
    InBack, OutBack, InOutBack, InBounce, OutBounce, InElastic, OutElastic, InExpo, OutExpo,
};
std::optional<Ease> ParseEase(std::string_view name);
float ApplyEase(Ease ease, float t);  // t in 0..1

class Tween : public std::enable_shared_from_this<Tween> {
public:
    virtual ~Tween() = default;

    Tween& SetEase(Ease ease) { ease_ = ease; return *this; }
    Tween& SetDelay(double seconds) { delay_ = seconds > 0 ? seconds : 0; return *this; }
    Tween& SetUnscaled(bool unscaled) { unscaled_ = unscaled; return *this; }
    Tween& SetTarget(const Object* target) { target_ = target; hasTarget_ = target != nullptr; return *this; }
    Tween& OnComplete(std::function<void()> fn) { onComplete_ = std::move(fn); return *this; }

    Ease GetEase() const { return ease_; }
    double Delay() const { return delay_; }
    double Duration() const { return duration_; }
    virtual double TotalDuration() const { return delay_ + duration_; }
    double Elapsed() const { return elapsed_; }
    bool IsComplete() const { return complete_; }
    bool IsPlaying() const { return playing_; }
    Object* Target() const { return target_.Get(); }
    // Stops it; complete = jump to the end first (values and callback).
    void Kill(bool complete = false);

    // Moves to a time (seconds from the start, delay included); runs the callback on reaching the end.
    virtual void Goto(double time);
    bool TargetLost() const { return hasTarget_ && !target_.IsAlive(); }

protected:
    explicit Tween(double duration) : duration_(duration > 0 ? duration : 0) {}
    virtual void Apply(float eased) {}
    void Finish();

private:
    friend class TweenRunner;
    friend class TweenSequence;
    Ease ease_ = Ease::OutQuad;
    double delay_ = 0;
    double duration_ = 0;
    double elapsed_ = 0;
    bool unscaled_ = false;
    bool complete_ = false;
    bool playing_ = false;
    bool owned_ = false;  // part of a sequence: the sequence drives it
    bool hasTarget_ = false;
    WeakRef target_;
    std::function<void()> onComplete_;
};

// A value from `from` to `to`, handed to a setter every frame.
template <class V>
class ValueTween : public Tween {
public:
    ValueTween(V from, V to, double duration, std::function<void(const V&)> setter)
        : Tween(duration), from_(from), to_(to), setter_(std::move(setter)) {}
    const V& From() const { return from_; }
    const V& To() const { return to_; }

protected:
    void Apply(float t) override {
        if (setter_) setter_(from_ + (to_ - from_) * t);
    }

private:
    V from_, to_;
    std::function<void(const V&)> setter_;
};

class TweenSequence : public Tween {
public:
    TweenSequence() : Tween(0) { SetEase(Ease::Linear); }
    // After everything so far.
    TweenSequence& Append(const std::shared_ptr<Tween>& tween);
    // Together with the last appended tween.
    TweenSequence& Join(const std::shared_ptr<Tween>& tween);
    TweenSequence& Insert(double at, const std::shared_ptr<Tween>& tween);
    TweenSequence& AppendInterval(double seconds);
    TweenSequence& AppendCallback(std::function<void()> fn);
    double TotalDuration() const override { return Delay() + length_; }
    std::size_t Count() const { return entries_.size(); }
    void Goto(double time) override;

private:
    struct Entry {
        double start;
        std::shared_ptr<Tween> tween;
    };
    std::vector<Entry> entries_;
    double length_ = 0;
    double lastStart_ = 0;
};

// Factories: the tween starts playing at once (from the next frame's input phase).
namespace Tweens {
std::shared_ptr<ValueTween<float>> Float(float from, float to, double duration, std::function<void(const float&)> setter,
                                         const Object* target = nullptr);
std::shared_ptr<ValueTween<Vec2>> Vector2(Vec2 from, Vec2 to, double duration, std::function<void(const Vec2&)> setter,
                                          const Object* target = nullptr);
std::shared_ptr<ValueTween<Vec3>> Vector3(Vec3 from, Vec3 to, double duration, std::function<void(const Vec3&)> setter,
                                          const Object* target = nullptr);
std::shared_ptr<ValueTween<Color>> ColorValue(Color from, Color to, double duration,
                                              std::function<void(const Color&)> setter, const Object* target = nullptr);
// Common targets: a rect's anchored position, a transform's local scale, a graphic's colour and alpha.
std::shared_ptr<Tween> AnchoredPosition(LayoutRect* rect, Vec2 to, double duration);
std::shared_ptr<Tween> Scale(Transform* transform, Vec3 to, double duration);
std::shared_ptr<Tween> ColorOf(Graphic* graphic, Color to, double duration);
std::shared_ptr<Tween> AlphaOf(Graphic* graphic, float to, double duration);
std::shared_ptr<TweenSequence> Sequence();
}  // namespace Tweens

class TweenRunner {
public:
    static void Play(const std::shared_ptr<Tween>& tween);
    // Advances every playing tween; the frame loop calls it once per frame.
    static void Advance(double scaledDelta, double unscaledDelta);
    // Stops every tween of the target; returns how many.
    static int Kill(const Object* target, bool complete = false);
    static void KillAll();
    static std::size_t PlayingCount();
};

}  // namespace velora
