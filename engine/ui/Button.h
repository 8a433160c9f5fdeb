// A clickable widget. Listeners run in the order added; one that throws is logged and the rest still
// run. Clicks come from the event system (a press and release over the button) or from Click()
// (tests, scripts). While pressed, `pressed` is true, which the renderer shows by darkening the
// button's graphic.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"

namespace velora {

class Button : public Component, public IPointerClickHandler, public IPointerDownHandler, public IPointerUpHandler {
public:
    using Listener = std::function<void()>;

    std::string TypeName() const override { return "Button"; }

    int AddListener(Listener listener);
    void RemoveListener(int id);
    void RemoveAllListeners();
    std::size_t ListenerCount() const { return listeners_.size(); }

    bool interactable = true;
    bool pressed = false;
    // Runs the listeners when the button is interactable and active; returns whether it did.
    bool Click();

    void OnPointerClick(PointerEventData& e) override { Click(); }
    void OnPointerDown(PointerEventData& e) override { pressed = interactable; }
    void OnPointerUp(PointerEventData& e) override { pressed = false; }

    void Deserialize(const Fields& fields) override;  // "interactable"
    void Serialize(FieldWriter& out) const override;

protected:
    void OnDisable() override { pressed = false; }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    std::vector<Entry> listeners_;
    int nextId_ = 1;
};

}  // namespace velora
