/*
 * Remembers held keys and the composition string in one process-wide state. Nothing counts as held
 * until Track has registered the listener that fills the set.
 */
#include "engine/ui/Keyboard.h"

#include <set>

#include "engine/ui/EventSystem.h"

namespace velora {

namespace {
struct State {
    bool tracking = false;
    // A set, so repeated down events for one key are undone by a single up event.
    std::set<int> down;
    std::string composition;
};
State& S() {
    static State state;
    return state;
}
bool Held(KeyCode k) { return S().down.count(static_cast<int>(k)) > 0; }
}  // namespace

void Keyboard::Track() {
    State& s = S();
    if (s.tracking) return;
    s.tracking = true;
    EventSystem::AddKeyListener([](int code, bool isDown) {
        if (isDown) S().down.insert(code);
        else S().down.erase(code);
    });
}

bool Keyboard::IsDown(int keyCode) { return S().down.count(keyCode) > 0; }
bool Keyboard::Shift() { return Held(KeyCode::LeftShift) || Held(KeyCode::RightShift); }
bool Keyboard::Control() {
    return Held(KeyCode::LeftControl) || Held(KeyCode::RightControl) || Held(KeyCode::LeftCommand) || Held(KeyCode::RightCommand);
}
// Forgets held keys only; tracking continues and the composition string stays.
void Keyboard::ReleaseAll() { S().down.clear(); }

const std::string& Keyboard::CompositionString() { return S().composition; }
void Keyboard::SetCompositionString(std::string text) { S().composition = std::move(text); }


}  // namespace velora
