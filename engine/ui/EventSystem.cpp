#include "engine/ui/EventSystem.h"

#include <cmath>
#include <deque>
#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIRuntime.h"
#include "engine/ui/UITree.h"

namespace velora {

namespace {

struct InputEvent {
    enum class Type { Pointer, Key, Text } type = Type::Pointer;
    PointerKind kind = PointerKind::Move;
    Vec2 position;
    int button = 0;
    Vec2 scroll;
    int key = 0;
    bool down = false;
    std::string text;
};

struct State {
    std::deque<std::vector<InputEvent>> batches;  // one per frame, front first
    std::vector<EventSystem*> live;
    struct KeyListener {
        int id;
        std::function<void(int, bool)> key;
        std::function<void(const std::string&)> text;
    };
    std::vector<KeyListener> listeners;
    int nextId = 1;
};
State& S() {
    static State state;
    return state;
}

void Queue(InputEvent e) {
    UIRuntime::EnsureInstalled();
    State& s = S();
    if (s.batches.empty()) s.batches.emplace_back();
    s.batches.back().push_back(std::move(e));
}

InputEvent PointerEvent(PointerKind kind, Vec2 pos, int button = 0, Vec2 scroll = {}) {
    InputEvent e;
    e.kind = kind;
    e.position = pos;
    e.button = button;
    e.scroll = scroll;
    return e;
}

template <class I>
SceneObject* FindHandler(SceneObject* from) {
    for (SceneObject* o = from; o != nullptr; o = o->Parent())
        for (std::size_t i = 0; i < o->ComponentCount(); ++i) {
            Component* c = o->ComponentAt(i);
            if (!c->IsDestroyed() && c->IsActiveAndEnabled() && dynamic_cast<I*>(c) != nullptr) return o;
        }
    return nullptr;
}

// Calls f on every active component of `object` implementing I; a handler that throws is logged.
template <class I, class F>
void Execute(SceneObject* object, const char* what, F&& f) {
    if (object == nullptr) return;
    std::vector<Handle<Component>> targets;
    for (std::size_t i = 0; i < object->ComponentCount(); ++i) {
        Component* c = object->ComponentAt(i);
        if (!c->IsDestroyed() && c->IsActiveAndEnabled() && dynamic_cast<I*>(c) != nullptr) targets.emplace_back(c);
    }
    for (const Handle<Component>& h : targets) {
        Component* c = h.Get();
        if (c == nullptr || c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
        try {
            f(*dynamic_cast<I*>(c));
        } catch (const std::exception& ex) {
            Log::Exception(ex.what(), std::string("in the ") + what + " handler of \"" + c->Owner().Path() + "\"");
        } catch (...) {
            Log::Exception("unknown exception", std::string("in the ") + what + " handler of \"" + c->Owner().Path() + "\"");
        }
    }
}

SceneObject* HitAt(Vec2 pos) {
    UITree tree;
    tree.Build(Screen::Width(), Screen::Height());
    const int hit = tree.HitTest(pos);
    return hit < 0 ? nullptr : tree.Nodes()[static_cast<std::size_t>(hit)].object;
}

}  // namespace

EventSystem* EventSystem::Current() {
    const State& s = S();
    return s.live.empty() ? nullptr : s.live.back();
}

void EventSystem::OnEnable() {
    S().live.push_back(this);
    UIRuntime::EnsureInstalled();
}

void EventSystem::OnDisable() {
    std::erase(S().live, this);
    press_.Reset();
    drag_.Reset();
    down_ = dragging_ = false;
}

void EventSystem::InjectPointer(PointerKind kind, Vec2 screenPos, int button, Vec2 scrollDelta) {
    Queue(PointerEvent(kind, screenPos, button, scrollDelta));
}

void EventSystem::InjectKey(int keyCode, bool down) {
    InputEvent e;
    e.type = InputEvent::Type::Key;
    e.key = keyCode;
    e.down = down;
    Queue(std::move(e));
}

void EventSystem::InjectText(const std::string& utf8) {
    InputEvent e;
    e.type = InputEvent::Type::Text;
    e.text = utf8;
    Queue(std::move(e));
}

bool EventSystem::InjectClick(const SceneObject* object, std::string* error) {
    if (object == nullptr) {
        if (error) *error = "no object to click";
        return false;
    }
    UITree tree;
    tree.Build(Screen::Width(), Screen::Height());
    const int index = tree.IndexOf(object);
    if (index < 0) {
        if (error) *error = "\"" + object->Path() + "\" is not on an active canvas";
        return false;
    }
    const Rect r = tree.Nodes()[static_cast<std::size_t>(index)].screen;
    const Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
    InjectPointer(PointerKind::Down, centre);
    InjectPointer(PointerKind::Up, centre);
    return true;
}

void EventSystem::InjectDrag(Vec2 from, Vec2 to, int frames) {
    InjectPointer(PointerKind::Down, from);
    State& s = S();
    for (int i = 1; i <= frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        s.batches.emplace_back();
        s.batches.back().push_back(PointerEvent(PointerKind::Move, from + (to - from) * t));
    }
    if (frames <= 0) InjectPointer(PointerKind::Move, to);
    InjectPointer(PointerKind::Up, to);
}

int EventSystem::PendingFrames() { return static_cast<int>(S().batches.size()); }

void EventSystem::ClearQueue() { S().batches.clear(); }

int EventSystem::AddKeyListener(std::function<void(int, bool)> listener) {
    State& s = S();
    s.listeners.push_back({s.nextId, std::move(listener), {}});
    return s.nextId++;
}

int EventSystem::AddTextListener(std::function<void(const std::string&)> listener) {
    State& s = S();
    s.listeners.push_back({s.nextId, {}, std::move(listener)});
    return s.nextId++;
}

void EventSystem::RemoveListener(int id) {
    std::erase_if(S().listeners, [id](const State::KeyListener& l) { return l.id == id; });
}

SceneObject* EventSystem::RaycastAt(Vec2 screenPos) { return HitAt(screenPos); }

void EventSystem::DeliverQueued() {
    State& s = S();
    if (s.batches.empty()) return;
    std::vector<InputEvent> batch = std::move(s.batches.front());
    s.batches.pop_front();
    EventSystem* system = Current();
    if (system == nullptr) {
        if (!batch.empty()) Log::Warning("EventSystem: no active EventSystem in the scene; injected input is dropped");
        return;
    }
    for (const InputEvent& e : batch) {
        system = Current();  // a handler may have disabled it
        if (system == nullptr) return;
        switch (e.type) {
            case InputEvent::Type::Pointer: system->Pointer(e.kind, e.position, e.button, e.scroll); break;
            case InputEvent::Type::Key: system->Key(e.key, e.down); break;
            case InputEvent::Type::Text: system->Text(e.text); break;
        }
    }
}

void EventSystem::Pointer(PointerKind kind, Vec2 pos, int button, Vec2 scroll) {
    SceneObject* hit = HitAt(pos);
    PointerEventData e;
    e.position = pos;
    e.delta = pos - pointer_;
    e.pressPosition = pressPosition_;
    e.scrollDelta = scroll;
    e.button = down_ ? button_ : button;
    e.hit = hit;
    e.press = press_;
    e.dragging = dragging_;
    pointer_ = pos;

    switch (kind) {
        case PointerKind::Down: {
            if (down_) Pointer(PointerKind::Up, pos, button_, {});  // a lost release ends the old press first
            down_ = true;
            button_ = button;
            pressPosition_ = pos;
            e.pressPosition = pos;
            e.button = button;
            SceneObject* downTarget = FindHandler<IPointerDownHandler>(hit);
            SceneObject* clickTarget = FindHandler<IPointerClickHandler>(hit);
            press_ = downTarget ? downTarget : clickTarget;
            clickTarget_ = clickTarget;
            clickEligible_ = clickTarget != nullptr;
            dragCandidate_ = FindHandler<IDragHandler>(hit);
            selected_ = press_.Get() ? press_.Get() : dragCandidate_.Get();
            e.press = press_;
            Execute<IPointerDownHandler>(downTarget, "pointer down", [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
            break;
        }
        case PointerKind::Move: {
            if (!down_) break;
            SceneObject* candidate = dragCandidate_.Get();
            const Vec2 moved = pos - pressPosition_;
            if (!dragging_ && candidate != nullptr && std::hypot(moved.x, moved.y) >= dragThreshold) {
                dragging_ = true;
                drag_ = candidate;
                e.dragging = true;
                Execute<IBeginDragHandler>(candidate, "begin drag", [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
                if (press_.Get() != candidate) {
                    Execute<IPointerUpHandler>(press_.Get(), "pointer up", [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                    press_.Reset();
                    clickEligible_ = false;
                }
            }
            if (dragging_) Execute<IDragHandler>(drag_.Get(), "drag", [&](IDragHandler& h) { h.OnDrag(e); });
            break;
        }
        case PointerKind::Up: {
            if (!down_) break;
            down_ = false;
            Execute<IPointerUpHandler>(press_.Get(), "pointer up", [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
            if (clickEligible_ && clickTarget_.Get() != nullptr && FindHandler<IPointerClickHandler>(hit) == clickTarget_.Get())
                Execute<IPointerClickHandler>(clickTarget_.Get(), "click", [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
            if (dragging_) Execute<IEndDragHandler>(drag_.Get(), "end drag", [&](IEndDragHandler& h) { h.OnEndDrag(e); });
            dragging_ = false;
            press_.Reset();
            drag_.Reset();
            clickTarget_.Reset();
            dragCandidate_.Reset();
            clickEligible_ = false;
            break;
        }
        case PointerKind::Scroll:
            Execute<IScrollHandler>(FindHandler<IScrollHandler>(hit), "scroll", [&](IScrollHandler& h) { h.OnScroll(e); });
            break;
    }
}

void EventSystem::Key(int code, bool down) {
    const auto listeners = S().listeners;
    for (const auto& l : listeners) {
        if (!l.key) continue;
        try {
            l.key(code, down);
        } catch (const std::exception& ex) {
            Log::Exception(ex.what(), "in a key listener");
        } catch (...) {
            Log::Exception("unknown exception", "in a key listener");
        }
    }
    Execute<IKeyHandler>(selected_.Get(), "key", [&](IKeyHandler& h) { h.OnKey(code, down); });
}

void EventSystem::Text(const std::string& text) {
    const auto listeners = S().listeners;
    for (const auto& l : listeners) {
        if (!l.text) continue;
        try {
            l.text(text);
        } catch (const std::exception& ex) {
            Log::Exception(ex.what(), "in a text listener");
        } catch (...) {
            Log::Exception("unknown exception", "in a text listener");
        }
    }
    Execute<ITextHandler>(selected_.Get(), "text", [&](ITextHandler& h) { h.OnTextInput(text); });
}

}  // namespace velora
