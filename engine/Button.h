// A clickable widget: the smallest form of the UI button, enough for components that wire click
// handlers in the boot scene. Listeners run in the order added; one that throws is logged and the
// rest still run. Clicks come from the event system or from Click() (tests, scripts).
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"

namespace velora {

class Button : public Component {
public:
    using Listener = std::function<void()>;

    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners();
    std::size_t ListenerCount() const { return listeners_.size(); }

    bool interactable = true;
    // Runs the listeners when the button is interactable and active; returns whether it did.
    bool Click();

    void Deserialize(const Fields& fields) override;

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace velora
