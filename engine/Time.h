// Frame time and the clocks behind it. The engine reads its clock once per frame; a real run uses
// RealClock, tests use ManualClock and advance it by hand (a 90 s jump is fine: the game delta is
// clamped to MaximumDeltaTime, the unscaled values keep the real figure).
#pragma once

#include <cstdint>

namespace velora {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;         // seconds, monotonic
    virtual void SleepUntil(double when) {}  // frame pacing; a manual clock does not wait
};

class RealClock final : public Clock {
public:
    RealClock();
    double Now() const override;
    void SleepUntil(double when) override;

private:
    std::int64_t origin_;
};

class ManualClock final : public Clock {
public:
    double Now() const override { return now_; }
    void Advance(double seconds) { now_ += seconds; }
    void Set(double now) { now_ = now; }

private:
    double now_ = 0;
};

struct TimeState {
    double deltaTime = 0;           // scaled, clamped
    double unscaledDeltaTime = 0;   // real seconds since the previous frame, not clamped
    double fixedDeltaTime = 0.02;
    double maximumDeltaTime = 1.0 / 3.0;
    double timeScale = 1;
    double scaledTime = 0;          // sum of deltaTime at the start of this frame
    double unscaledTime = 0;        // real seconds since start at the start of this frame
    double fixedTime = 0;           // game time of the last fixed step
    std::int64_t frameCount = 0;    // frames begun; 1 during the first Step
    std::int64_t fixedStepCount = 0;
    bool inFixedStep = false;
};

// The current engine's time, for code without an engine at hand.
class Time {
public:
    static double DeltaTime();  // the fixed delta during a fixed step
    static double UnscaledDeltaTime();
    static double FixedDeltaTime();
    static void SetFixedDeltaTime(double seconds);
    static double MaximumDeltaTime();
    static void SetMaximumDeltaTime(double seconds);
    static double TimeScale();
    static void SetTimeScale(double scale);  // negative values count as 0
    static double ScaledTime();
    static double UnscaledTime();
    static double RealtimeSinceStartup();  // read from the clock now, not at frame start
    static std::int64_t FrameCount();
};

}  // namespace velora
