// Pointer, key and text input for the UI. Input is injected (by tests, scripts and the preview window)
// into a queue and delivered in the input phase of the frame loop by the active EventSystem: each
// pointer event hit-tests the rect tree front to back (root canvases by sort order, later siblings in
// front of earlier ones, masks clipping) and goes to the handler interfaces of EventHandlers.h.
//
// A press goes to the first object from the hit one upwards that handles presses, clicks or drags.
// Release sends up to it, and a click when the release is over the same click handler. Moving more
// than dragThreshold pixels while pressed begins a drag on the first drag handler upwards (a press
// handler that is not the dragged object gets its up then, and no click). Scroll goes to the first
// scroll handler upwards. Keys and text go to the selected object (the last press target) and to the
// key listeners.
//
// Coordinates are screen pixels with the origin at the lower-left corner (ScreenBuffer row 0).
// Without an active EventSystem injected input is dropped, with a warning.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"

namespace velora {

class SceneObject;

enum class PointerKind : int { Down = 0, Up = 1, Move = 2, Scroll = 3 };

class EventSystem : public Component {
public:
    std::string TypeName() const override { return "EventSystem"; }

    float dragThreshold = 10;

    static EventSystem* Current();  // the active one (the latest enabled), or nullptr

    static void InjectPointer(PointerKind kind, Vec2 screenPos, int button = 0, Vec2 scrollDelta = {});
    static void InjectKey(int keyCode, bool down);  // ASCII for printable keys
    static void InjectText(const std::string& utf8);
    // A press and a release at the centre of the object's rect on the screen, in the next input phase.
    // False (nothing queued, *error set) when the object is not on an active canvas.
    static bool InjectClick(const SceneObject* object, std::string* error = nullptr);
    // A press at `from`, `frames` moves (one per frame) to `to`, and the release there.
    static void InjectDrag(Vec2 from, Vec2 to, int frames);
    // Frames still holding queued input (0 when everything was delivered).
    static int PendingFrames();
    static void ClearQueue();

    // Listeners of every key event, whatever is selected.
    static int AddKeyListener(std::function<void(int keyCode, bool down)> listener);
    static int AddTextListener(std::function<void(const std::string&)> listener);
    static void RemoveListener(int id);

    SceneObject* Selected() const { return selected_.Get(); }
    void SetSelected(SceneObject* object) { selected_ = object; }
    SceneObject* PressedObject() const { return press_.Get(); }
    bool IsDragging() const { return dragging_; }
    Vec2 PointerPosition() const { return pointer_; }

    // The object the pointer would hit at this point now, or nullptr.
    static SceneObject* RaycastAt(Vec2 screenPos);

    // Delivers the input queued for this frame (the front batch). Runs in the frame loop's input phase.
    static void DeliverQueued();

    void Deserialize(const Fields& fields) override { dragThreshold = static_cast<float>(fields.GetFloat("dragThreshold", 10)); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Pointer(PointerKind kind, Vec2 pos, int button, Vec2 scroll);
    void Key(int code, bool down);
    void Text(const std::string& text);

    Handle<SceneObject> selected_;
    Handle<SceneObject> press_;     // receiver of the press
    Handle<SceneObject> clickTarget_;
    Handle<SceneObject> drag_;      // receiver of the drag
    Handle<SceneObject> dragCandidate_;
    Vec2 pointer_{};
    Vec2 pressPosition_{};
    int button_ = 0;
    bool down_ = false;
    bool dragging_ = false;
    bool clickEligible_ = false;
};

}  // namespace velora
