// The UI's share of the frame loop: one hook in the input phase of the current engine that delivers
// queued input (EventSystem) and then advances the tweens. Installed on first need, once per engine;
// moving to a new engine drops the input and tweens left from the previous one.
#pragma once

namespace velora {

class UIRuntime {
public:
    static void EnsureInstalled();
};

}  // namespace velora
