/*
 * Keeps one process-wide set of screen metrics behind a mutex and reports size changes to
 * listeners. SetResolution stores the size and copies the listener list under the lock, then makes
 * the calls after releasing it. Each listener's live flag lets a removal reach copies already
 * taken.
 */
#include "engine/Screen.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace velora {

namespace {

struct Listener {
    int id;
    std::function<void(int, int)> fn;
    std::atomic<bool> live{true};
};

struct State {
    std::mutex mutex;
    int width = 1080, height = 1920;
    bool safeAreaSet = false;
    ScreenRect safeArea;
    float dpi = 401.0f;
    int nextId = 1;
    std::vector<std::shared_ptr<Listener>> listeners;
};

State& S() {
    // Never deleted, so the metrics remain usable from static destructors at exit.
    static State* state = new State;
    return *state;
}

}  // namespace

int Screen::Width() {
    std::lock_guard lock(S().mutex);
    return S().width;
}

int Screen::Height() {
    std::lock_guard lock(S().mutex);
    return S().height;
}

void Screen::SetResolution(int width, int height) {
    State& s = S();
    std::vector<std::shared_ptr<Listener>> snapshot;
    {
        std::lock_guard lock(s.mutex);
        if (s.width == width && s.height == height) return;
        s.width = width;
        s.height = height;
        // The shared pointers keep listeners alive while they run. Calling them under the lock
        // would deadlock as soon as one asked for Width(), because std::mutex is not recursive.
        snapshot = s.listeners;
    }
    for (const auto& l : snapshot) {
        // A listener removed by an earlier one in this loop is skipped; one added meanwhile waits
        // for the next change.
        if (l->live.load()) l->fn(width, height);
    }
}

ScreenRect Screen::SafeArea() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (s.safeAreaSet) return s.safeArea;
    return ScreenRect{0, 0, static_cast<float>(s.width), static_cast<float>(s.height)};
}

void Screen::SetSafeArea(ScreenRect area) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.safeArea = area;
    s.safeAreaSet = true;
}

float Screen::Dpi() {
    std::lock_guard lock(S().mutex);
    return S().dpi;
}

void Screen::SetDpi(float dpi) {
    std::lock_guard lock(S().mutex);
    S().dpi = dpi;
}

int Screen::AddResolutionListener(std::function<void(int, int)> listener) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    auto l = std::make_shared<Listener>();
    // Ids are not reused, even after ResetForTests, so a stale id cannot remove a newer listener.
    l->id = s.nextId++;
    l->fn = std::move(listener);
    s.listeners.push_back(l);
    return l->id;
}

void Screen::RemoveResolutionListener(int id) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    for (auto it = s.listeners.begin(); it != s.listeners.end(); ++it) {
        if ((*it)->id == id) {
            (*it)->live.store(false);
            s.listeners.erase(it);
            return;
        }
    }
}

void Screen::ResetForTests() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.width = 1080;
    s.height = 1920;
    s.safeAreaSet = false;
    s.safeArea = {};
    s.dpi = 401.0f;
    // Clearing the list alone would not stop a notification already working through its snapshot.
    for (const auto& l : s.listeners) l->live.store(false);
    s.listeners.clear();
}

}  // namespace velora
