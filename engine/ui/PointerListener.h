// Pointer, key and text events of its object as callbacks, for scripts and tests that want to see them
// without a component class of their own. A callback that throws is logged; the others still run.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"

namespace velora {

class PointerListener : public Component,
                        public IPointerDownHandler,
                        public IPointerUpHandler,
                        public IPointerClickHandler,
                        public IBeginDragHandler,
                        public IDragHandler,
                        public IEndDragHandler,
                        public IScrollHandler,
                        public IKeyHandler,
                        public ITextHandler {
public:
    using Callback = std::function<void(const PointerEventData&)>;

    Callback onDown, onUp, onClick, onBeginDrag, onDrag, onEndDrag, onScroll;
    std::function<void(int, bool)> onKey;
    std::function<void(const std::string&)> onText;

    void OnPointerDown(PointerEventData& e) override { Call(onDown, e, "down"); }
    void OnPointerUp(PointerEventData& e) override { Call(onUp, e, "up"); }
    void OnPointerClick(PointerEventData& e) override { Call(onClick, e, "click"); }
    void OnBeginDrag(PointerEventData& e) override { Call(onBeginDrag, e, "begin drag"); }
    void OnDrag(PointerEventData& e) override { Call(onDrag, e, "drag"); }
    void OnEndDrag(PointerEventData& e) override { Call(onEndDrag, e, "end drag"); }
    void OnScroll(PointerEventData& e) override { Call(onScroll, e, "scroll"); }
    void OnKey(int keyCode, bool down) override;
    void OnTextInput(const std::string& utf8) override;

private:
    void Call(const Callback& fn, const PointerEventData& e, const char* what);
};

}  // namespace velora
