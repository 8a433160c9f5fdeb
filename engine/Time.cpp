/*
 * Measures seconds on the steady clock from the moment a RealClock is built, and gives static
 * access to the time record of the current Engine. The getters only read that record, apart from
 * RealtimeSinceStartup, which asks the engine directly, and the setters clamp their argument
 * before storing it.
 */
#include "engine/Time.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Engine.h"

namespace velora {

namespace {
std::int64_t SteadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

RealClock::RealClock() : origin_(SteadyNanos()) {}

// The origin is subtracted while both are still integers, so the double only has to hold the
// elapsed time and keeps its fine digits.
double RealClock::Now() const { return static_cast<double>(SteadyNanos() - origin_) * 1e-9; }

void RealClock::SleepUntil(double when) {
    double wait = when - Now();
    // A moment already past returns at once: when = 2.0 at Now() = 2.5 gives a wait of -0.5.
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

double Time::DeltaTime() {
    const TimeState& t = Engine::Instance().GetTime();
    return t.inFixedStep ? t.fixedDeltaTime : t.deltaTime;
}
double Time::UnscaledDeltaTime() { return Engine::Instance().GetTime().unscaledDeltaTime; }
double Time::FixedDeltaTime() { return Engine::Instance().GetTime().fixedDeltaTime; }
void Time::SetFixedDeltaTime(double seconds) {
    // A zero step would never let the fixed phase catch up.
    Engine::Instance().MutableTime().fixedDeltaTime = std::max(seconds, 1e-4);
}
double Time::MaximumDeltaTime() { return Engine::Instance().GetTime().maximumDeltaTime; }
void Time::SetMaximumDeltaTime(double seconds) {
    Engine::Instance().MutableTime().maximumDeltaTime = std::max(seconds, 1e-4);
}
double Time::TimeScale() { return Engine::Instance().GetTime().timeScale; }
// Unlike the two step limits above, zero is accepted here.
void Time::SetTimeScale(double scale) { Engine::Instance().MutableTime().timeScale = std::max(scale, 0.0); }
double Time::ScaledTime() { return Engine::Instance().GetTime().scaledTime; }
double Time::UnscaledTime() { return Engine::Instance().GetTime().unscaledTime; }
double Time::RealtimeSinceStartup() { return Engine::Instance().RealtimeSinceStartup(); }
std::int64_t Time::FrameCount() { return Engine::Instance().GetTime().frameCount; }

}  // namespace velora
