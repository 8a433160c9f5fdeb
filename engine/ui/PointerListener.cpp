/*
 * Passes pointer, key and text events to whichever callback is set and turns an exception into a
 * log entry naming the event and the object's path. Call, OnKey and OnTextInput each return on an
 * empty callback, then run a copy of it inside Guarded.
 */
#include "engine/ui/PointerListener.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace velora {

namespace {
template <class F>
void Guarded(const Component& c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& ex) {
        Log::Exception(ex.what(), std::string("in the ") + what + " callback of \"" + c.Owner().Path() + "\"");
    } catch (...) {
        // A callback may throw something that does not derive from std::exception; this keeps it
        // from leaving the event handler too.
        Log::Exception("unknown exception", std::string("in the ") + what + " callback of \"" + c.Owner().Path() + "\"");
    }
}
}  // namespace

void PointerListener::Call(const Callback& fn, const PointerEventData& e, const char* what) {
    if (!fn) return;
    const Callback copy = fn;  // the callback may replace itself
    Guarded(*this, what, [&] { copy(e); });
}

void PointerListener::OnKey(int keyCode, bool down) {
    if (!onKey) return;
    const auto copy = onKey;
    Guarded(*this, "key", [&] { copy(keyCode, down); });
}

void PointerListener::OnTextInput(const std::string& utf8) {
    if (!onText) return;
    const auto copy = onText;
    Guarded(*this, "text", [&] { copy(utf8); });
}

}  // namespace velora
