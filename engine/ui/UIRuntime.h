// The UI's share of the frame loop: one hook in the input phase of the current engine that delivers
// queued input (EventSystem) and then advances the tweens. Installed on first need, once per engine.
#pragma once

namespace velora {

class UIRuntime {
public:
    static void EnsureInstalled();
};

}  // namespace velora
