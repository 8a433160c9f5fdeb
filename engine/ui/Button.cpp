/*
 * Keeps click listeners under integer ids and runs them when a click arrives while the button is
 * interactable and active.
 */
#include "engine/ui/Button.h"

#include <exception>
#include <string>

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace velora {

int Button::AddListener(Listener listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    // Ids only count up, even after RemoveAllListeners, so an old id cannot remove a newer
    // listener.
    return nextId_++;
}

void Button::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
}

void Button::RemoveAllListeners() { listeners_.clear(); }

bool Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return false;
    // A snapshot: a listener may add or remove listeners, or destroy the button.
    const std::vector<Entry> snapshot = listeners_;
    // A listener removed by an earlier one still runs in this click; one added now waits for the
    // next.
    for (const Entry& e : snapshot) {
        try {
            if (e.fn) e.fn();
        } catch (const std::exception& ex) {
            Log::Exception(ex.what(), "in a click listener of \"" + Owner().Path() + "\"");
        } catch (...) {
            Log::Exception("unknown exception", "in a click listener of \"" + Owner().Path() + "\"");
        }
    }
    // True means the click was accepted, even with no listeners or when one threw.
    return true;
}

void Button::Deserialize(const Fields& fields) { interactable = fields.GetBool("interactable", true); }

void Button::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    out.SetBool("interactable", interactable);
}

}  // namespace velora
