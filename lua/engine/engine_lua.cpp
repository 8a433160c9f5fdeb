// Lua exposure of the engine layer.
//
// Vec2, Vec3, Quat and Rect cross as small value userdata: every read of a property gives a fresh
// copy, so `t.position.x = 1` changes only that copy; scripts assign a whole value back
// (`t.position = Vec3(1, 2, 3)`). Scene objects and components cross as handles and read as destroyed
// once the engine destroys them. Child indices are 0-based, as the host counts them.
#include "lua/engine/engine_lua.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/AsyncOperation.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reachability.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Settings.h"
#include "engine/SystemInfo.h"
#include "engine/Template.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRect.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/NumText.h"
#include "lua/engine/ui_lua.h"

namespace velora {

namespace {

// Registers the small math types. Factory arguments are all optional, so Vec2(3) gives (3, 0) and
// Vec3() is the zero vector. The operators take their operands by const reference and return a new
// value, so a script's a + b leaves both a and b as they were.
void RegisterValueTypes(lua_State* L) {
    // The single __mul form wants the vector first and the number second, and Lua hands operands
    // over in source order, so scripts write v * 2. Lua compares userdata by identity unless __eq
    // says otherwise; since each property read yields a fresh copy, t.position == t.position would
    // be false without it.
    ClassBuilder<Vec2>(L, "Vec2")
        .Factory([](std::optional<float> x, std::optional<float> y) { return Vec2{x.value_or(0), y.value_or(0)}; })
        .Field("x", &Vec2::x)
        .Field("y", &Vec2::y)
        .MetaMethod("__add", [](const Vec2& a, const Vec2& b) { return a + b; })
        .MetaMethod("__sub", [](const Vec2& a, const Vec2& b) { return a - b; })
        .MetaMethod("__mul", [](const Vec2& a, float s) { return a * s; })
        .MetaMethod("__unm", [](const Vec2& a, const Value&) { return a * -1.0f; })  // Lua passes the operand twice
        .MetaMethod("__eq", [](const Vec2& a, const Vec2& b) { return a == b; })
        .MetaMethod("__tostring", [](const Vec2& a) { return "Vec2(" + NumText(a.x) + ", " + NumText(a.y) + ")"; });

    // Here * scales by one number only. The products of two vectors are plain functions called on
    // the class, Vec3.Scale(a, b) and Vec3.Cross(a, b), so the operator never has to choose
    // between them.
    ClassBuilder<Vec3>(L, "Vec3")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z) {
            return Vec3{x.value_or(0), y.value_or(0), z.value_or(0)};
        })
        .Field("x", &Vec3::x)
        .Field("y", &Vec3::y)
        .Field("z", &Vec3::z)
        .Static("Scale", &Vec3::Scale)
        .Static("Cross", &Vec3::Cross)
        .MetaMethod("__add", [](const Vec3& a, const Vec3& b) { return a + b; })
        .MetaMethod("__sub", [](const Vec3& a, const Vec3& b) { return a - b; })
        .MetaMethod("__mul", [](const Vec3& a, float s) { return a * s; })
        .MetaMethod("__unm", [](const Vec3& a, const Value&) { return a * -1.0f; })
        .MetaMethod("__eq", [](const Vec3& a, const Vec3& b) { return a == b; })
        .MetaMethod("__tostring",
                    [](const Vec3& a) { return "Vec3(" + NumText(a.x) + ", " + NumText(a.y) + ", " + NumText(a.z) + ")"; });

    // * has two forms, told apart by the type of the right operand: a Quat there combines the two
    // rotations, a Vec3 gives the rotated vector, the same result as q:Rotate(v). The order of the
    // operands matters, as quaternion multiplication does not commute.
    ClassBuilder<Quat>(L, "Quat")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> z, std::optional<float> w) {
            // w falls back to 1, unlike the other components, so Quat() is the identity rotation
            // (0, 0, 0, 1). With 0 there it would have zero length and describe no rotation.
            return Quat{x.value_or(0), y.value_or(0), z.value_or(0), w.value_or(1)};
        })
        .Field("x", &Quat::x)
        .Field("y", &Quat::y)
        .Field("z", &Quat::z)
        .Field("w", &Quat::w)
        .Static("FromEuler", &Quat::FromEuler)
        .Static("AxisAngle", &Quat::AxisAngle)
        .Method("ToEuler", &Quat::ToEuler)
        .Method("Inverse", &Quat::Inverse)
        .Method("Rotate", &Quat::Rotate)
        .MetaMethod("__mul", [](const Quat& a, const Quat& b) { return a * b; },
                    [](const Quat& a, const Vec3& v) { return a.Rotate(v); })
        .MetaMethod("__eq", [](const Quat& a, const Quat& b) { return a == b; })
        .MetaMethod("__tostring", [](const Quat& q) {
            // "%g" keeps six significant digits, so a component of 0.70710678 prints as 0.707107.
            // The text is for reading; two quaternions that print alike may still compare unequal.
            return "Quat(" + NumText(q.x) + ", " + NumText(q.y) + ", " + NumText(q.z) + ", " + NumText(q.w) + ")";
        });

    // min, max and size are derived through getters and have no setter here; scripts change a
    // rectangle through x, y, width and height.
    ClassBuilder<Rect>(L, "Rect")
        .Factory([](std::optional<float> x, std::optional<float> y, std::optional<float> w, std::optional<float> h) {
            return Rect{x.value_or(0), y.value_or(0), w.value_or(0), h.value_or(0)};
        })
        .Field("x", &Rect::x)
        .Field("y", &Rect::y)
        .Field("width", &Rect::width)
        .Field("height", &Rect::height)
        .Property("min", &Rect::Min)
        .Property("max", &Rect::Max)
        .Property("size", &Rect::Size)
        .Method("Contains", &Rect::Contains)
        .MetaMethod("__tostring", [](const Rect& r) {
            // Prints in the factory's argument order, so the text reads like the call that builds
            // the value: Rect(1, 2, 30, 40) starts at x 1, y 2 and is 30 wide and 40 high. The
            // last two numbers are a size, not the opposite corner.
            return "Rect(" + NumText(r.x) + ", " + NumText(r.y) + ", " + NumText(r.width) + ", " + NumText(r.height) + ")";
        });
}

// Object.Destroy(obj [, delay]): nil and objects already gone are ignored, as the engine ignores a
// null object, so scripts may destroy what a scene change may already have taken.
void DestroyFromLua(lua_State* L) {
    // This must come before the conversion below, which expects a live object. A missing argument
    // and an explicit nil are treated alike. Because it returns at once, the delay is not even
    // read when there is nothing to destroy.
    if (lua_isnoneornil(L, 1) || IsDestroyedHostObject(L, 1)) return;
    Object* object = LuaGet<Object*>(L, 1);
    // A missing or nil delay becomes 0, the same default the method form obj:Destroy() uses.
    const double delay = lua_isnoneornil(L, 2) ? 0.0 : LuaGet<double>(L, 2);
    Object::Destroy(object, delay);
}

// Lists the live components of one object in slot order, without looking at its children. Without
// a type name it returns them all, which is how GetComponents() and GetComponents("Name") share
// one function.
std::vector<Component*> ComponentsOf(const SceneObject& o, const std::optional<std::string>& typeName) {
    std::vector<Component*> out;
    for (std::size_t i = 0; i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        // A slot may hold null or a component that is already destroyed, so the result can be
        // shorter than ComponentCount(). Callers may use the returned pointers without repeating
        // this test.
        if (c == nullptr || c->IsDestroyed()) continue;
        // The whole name has to match exactly, including case; asking for a base type's name does
        // not bring in components whose TypeName() is that of a derived type.
        if (!typeName || c->TypeName() == *typeName) out.push_back(c);
    }
    return out;
}

// By-name forms of the engine's typed lookups, with the same rules: this object first, then its
// descendants depth-first; inactive objects only when asked.
Component* InChildren(const SceneObject& o, std::string_view typeName, bool includeInactive) {
    // Returning here cuts off the whole branch, not just this object. If the search starts on an
    // inactive object and includeInactive is false, the result is null even when that object
    // itself has the component.
    if (!includeInactive && !o.ActiveInHierarchy()) return nullptr;
    if (Component* c = o.GetComponent(typeName)) return c;
    // Each child's subtree is searched to the bottom before the next child is tried. With children
    // B and C, and D below B, the order is this object, B, D, C, so a match on D wins over one on
    // C although C is nearer.
    for (SceneObject* child : o.Children())
        if (Component* c = InChildren(*child, typeName, includeInactive)) return c;
    return nullptr;
}

// Same walk and same pruning as InChildren, but it goes on after a match. Results are appended to
// out, which is shared by all levels of the recursion and never cleared, so the caller passes in
// an empty vector. The name is a std::string because ComponentsOf takes an optional string, to
// which a string_view does not convert implicitly.
void CollectInChildren(const SceneObject& o, const std::string& typeName, bool includeInactive,
                       std::vector<Component*>& out) {
    if (!includeInactive && !o.ActiveInHierarchy()) return;
    // Going through ComponentsOf picks up several components of the same type on one object and
    // leaves out destroyed ones.
    for (Component* c : ComponentsOf(o, typeName)) out.push_back(c);
    for (SceneObject* child : o.Children()) CollectInChildren(*child, typeName, includeInactive, out);
}

// Starts at the object itself and climbs until Parent() is null, so the nearest match wins.
// Whether the objects on the way are active plays no part.
Component* InParent(const SceneObject& o, std::string_view typeName) {
    for (const SceneObject* p = &o; p != nullptr; p = p->Parent())
        if (Component* c = p->GetComponent(typeName)) return c;
    return nullptr;
}

// The sign is tested before the cast, since -1 as std::size_t would become the largest possible
// index. An index past the end is passed on to GetChild.
SceneObject* ChildAt(const SceneObject& o, std::int64_t index) {
    return index < 0 ? nullptr : o.GetChild(static_cast<std::size_t>(index));
}

// Two chains of bases are built here: Object to SceneObject, and Object to Component to Transform
// to LayoutRect. Each class is registered after the one it names in Base; keep that order when
// adding a type.
void RegisterObjects(lua_State* L) {
    // Destruction comes in two forms. The methods take an Object&, so they need a live object to
    // be called on; the static functions take the raw state so that they can look at the argument
    // first and accept nil or a dead handle.
    ClassBuilder<Object>(L, "Object")
        .Property("id", &Object::Id)
        .Property("typeName", &Object::TypeName)
        .Method("Destroy", [](Object& o, std::optional<double> delay) { Object::Destroy(&o, delay.value_or(0)); })
        .Method("DestroyImmediate", [](Object& o) { Object::DestroyImmediate(&o); })
        .Static("Destroy", [](lua_State* L) { DestroyFromLua(L); })
        .Static("DestroyImmediate", [](lua_State* L) {
            if (lua_isnoneornil(L, 1) || IsDestroyedHostObject(L, 1)) return;
            Object::DestroyImmediate(LuaGet<Object*>(L, 1));
        })
        // True for a live host object; false for nil and for a userdata whose object is gone (a
        // userdata never compares equal to nil, so this is the script's "is it still there" test).
        .Static("IsAlive",
                [](lua_State* L) {
                    // resolve is reached through the box, so the null test has to come first. The
                    // handle can outlive its object, which is why a box alone proves nothing and
                    // it has to be resolved on each call.
                    HostBox* box = ToHostBox(L, 1);
                    return box != nullptr && box->resolve(box) != nullptr;
                })
        .Static("Instantiate", [](const SceneObject& original, SceneObject* parent) {
            return Instantiate(original, parent);
        });

    ClassBuilder<SceneObject>(L, "SceneObject")
        .Base<Object>()
        .Static("Create",
                [](std::optional<std::string> name, SceneObject* parent) {
                    // Only a missing or nil name gets the default; an empty string counts as a
                    // name and is passed on.
                    return SceneObject::Create(name.value_or("SceneObject"), parent);
                })
        .Static("Find",
                [](std::string_view nameOrPath, std::optional<bool> includeInactive) {
                    // Inactive objects are left out unless the script passes true, the same
                    // default as the component searches below.
                    return Scene::FindObject(nameOrPath, includeInactive.value_or(false));
                })
        .Property("name", &SceneObject::Name, &SceneObject::SetName)
        .Property("path", &SceneObject::Path)
        .Property("active", &SceneObject::ActiveSelf, &SceneObject::SetActive)
        .Property("activeInHierarchy", &SceneObject::ActiveInHierarchy)
        .Method("SetActive", &SceneObject::SetActive)
        .Property("transform", [](const SceneObject& o) { return &o.GetTransform(); })
        .Property("layoutRect", &SceneObject::GetLayoutRect)
        .Method("EnsureLayoutRect", [](SceneObject& o) { return &o.EnsureLayoutRect(); })
        .Property("parent", &SceneObject::Parent, [](SceneObject& o, SceneObject* parent) { o.SetParent(parent); })
        .Method("SetParent",
                [](SceneObject& o, SceneObject* parent, std::optional<bool> keepWorld) {
                    // Leaving keepWorld out, or passing nil, means true; only an explicit false
                    // turns it off. Assigning to the parent property offers no such choice and
                    // uses the default of the engine's SetParent.
                    o.SetParent(parent, keepWorld.value_or(true));
                })
        .Property("childCount", &SceneObject::ChildCount)
        .Method("GetChild", &ChildAt)
        .Property("children", [](const SceneObject& o) { return o.Children(); })
        .Method("Find", [](const SceneObject& o, std::string_view path) { return o.Find(path); })
        .Property("siblingIndex", &SceneObject::GetSiblingIndex, &SceneObject::SetSiblingIndex)
        .Method("SetAsFirstSibling", &SceneObject::SetAsFirstSibling)
        .Method("SetAsLastSibling", &SceneObject::SetAsLastSibling)
        .Method("IsChildOf", [](const SceneObject& o, const SceneObject* ancestor) { return o.IsChildOf(ancestor); })
        .Property("root", [](SceneObject& o) { return o.Root(); })
        .Property("sceneName",
                  [](const SceneObject& o) {
                      // An object may belong to no scene. The empty optional keeps that case apart
                      // from a scene whose name is an empty string.
                      const Scene* scene = o.GetScene();
                      return scene ? std::optional<std::string>(scene->Name()) : std::nullopt;
                  })
        .Property("isPersistent", &SceneObject::IsPersistent)
        .Method("MarkPersistent", &SceneObject::MarkPersistent)
        .Method("GetComponent", [](const SceneObject& o, std::string_view typeName) { return o.GetComponent(typeName); })
        .Method("GetComponents", &ComponentsOf)
        .Method("GetComponentInChildren",
                [](const SceneObject& o, std::string_view typeName, std::optional<bool> includeInactive) {
                    return InChildren(o, typeName, includeInactive.value_or(false));
                })
        .Method("GetComponentsInChildren",
                [](const SceneObject& o, const std::string& typeName, std::optional<bool> includeInactive) {
                    // A search without a match returns an empty list, while the single-component
                    // form above returns null.
                    std::vector<Component*> out;
                    CollectInChildren(o, typeName, includeInactive.value_or(false), out);
                    return out;
                })
        .Method("GetComponentInParent", &InParent)
        .Method("AddComponent", [](SceneObject& o, std::string_view typeName) { return o.AddComponent(typeName); })
        .Method("RemoveComponent", &SceneObject::RemoveComponent)
        .Method("SendMessage", [](SceneObject& o, std::string_view name, Value arg) { return o.SendMessage(name, arg); })
        .Method("BroadcastMessage",
                [](SceneObject& o, std::string_view name, Value arg) { return o.BroadcastMessage(name, arg); });

    // A component answers lookups for its owner: c:GetComponent(name) searches the object the
    // component sits on, so scripts need not go through gameObject first.
    ClassBuilder<Component>(L, "Component")
        .Base<Object>()
        .Property("enabled", &Component::Enabled, &Component::SetEnabled)
        .Property("isActiveAndEnabled", &Component::IsActiveAndEnabled)
        .Property("hasStarted", &Component::HasStarted)
        .Property("gameObject", &Component::OwnerPtr)
        .Property("transform", [](const Component& c) { return &c.GetTransform(); })
        .Property("name", &Component::Name)
        .Method("GetComponent",
                [](const Component& c, std::string_view typeName) { return c.Owner().GetComponent(typeName); })
        .Method("SendMessage", [](Component& c, std::string_view name, Value arg) { return c.SendMessage(name, arg); });

    // scale reads and writes the local scale, while position and rotation have separate local
    // versions under their own names. worldScale has only a getter, so a script changes it by way
    // of scale, here or on a parent.
    ClassBuilder<Transform>(L, "Transform")
        .Base<Component>()
        .Property("position", &Transform::Position, &Transform::SetPosition)
        .Property("localPosition", &Transform::LocalPosition, &Transform::SetLocalPosition)
        .Property("rotation", &Transform::Rotation, &Transform::SetRotation)
        .Property("localRotation", &Transform::LocalRotation, &Transform::SetLocalRotation)
        .Property("eulerAngles", &Transform::EulerAngles, &Transform::SetEulerAngles)
        .Property("localEulerAngles", &Transform::LocalEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("scale", &Transform::LocalScale, &Transform::SetLocalScale)
        .Property("worldScale", &Transform::LossyScale)
        .Method("TransformPoint", &Transform::TransformPoint)
        .Method("InverseTransformPoint", &Transform::InverseTransformPoint)
        .Property("parent", &Transform::Parent, [](Transform& t, Transform* parent) { t.SetParent(parent); })
        .Method("SetParent",
                [](Transform& t, Transform* parent, std::optional<bool> keepWorld) {
                    // Same default as SceneObject's SetParent: true unless the script passes
                    // false.
                    t.SetParent(parent, keepWorld.value_or(true));
                })
        .Property("childCount", &Transform::ChildCount)
        .Method("GetChild",
                [](const Transform& t, std::int64_t index) {
                    // Same guard as in ChildAt: a negative index gives null instead of wrapping
                    // round to a huge unsigned one.
                    return index < 0 ? nullptr : t.GetChild(static_cast<std::size_t>(index));
                })
        .Method("Find", [](const Transform& t, std::string_view path) { return t.Find(path); })
        .Property("siblingIndex", &Transform::GetSiblingIndex, &Transform::SetSiblingIndex);

    ClassBuilder<LayoutRect>(L, "LayoutRect")
        .Base<Transform>()
        .Property("anchorMin", &LayoutRect::AnchorMin, &LayoutRect::SetAnchorMin)
        .Property("anchorMax", &LayoutRect::AnchorMax, &LayoutRect::SetAnchorMax)
        .Property("pivot", &LayoutRect::Pivot, &LayoutRect::SetPivot)
        .Property("anchoredPosition", &LayoutRect::AnchoredPosition, &LayoutRect::SetAnchoredPosition)
        .Property("sizeDelta", &LayoutRect::SizeDelta, &LayoutRect::SetSizeDelta)
        .Property("size", &LayoutRect::Size, &LayoutRect::SetSize)
        .Property("rect", &LayoutRect::GetRect)
        .Property("rectInParent", &LayoutRect::RectInParent)
        // Bottom-left, top-left, top-right, bottom-right.
        .Method("GetWorldCorners", [](const LayoutRect& r) {
            // The engine call fills an array supplied by the caller, so it needs room for exactly
            // these four corners. The array ends with this function, hence the copy into a vector,
            // whose end pointer must stay in step with the array size.
            Vec3 corners[4];
            r.GetWorldCorners(corners);
            return std::vector<Vec3>(corners, corners + 4);
        });
}

void RegisterPlatform(lua_State* L) {
    // The entries with a second function can be assigned, such as Time.timeScale = 0.5; the
    // measured values, such as deltaTime and frameCount, have only a getter.
    ClassBuilder<Time>(L, "Time")
        .StaticProperty("deltaTime", &Time::DeltaTime)
        .StaticProperty("unscaledDeltaTime", &Time::UnscaledDeltaTime)
        .StaticProperty("fixedDeltaTime", &Time::FixedDeltaTime, &Time::SetFixedDeltaTime)
        .StaticProperty("maximumDeltaTime", &Time::MaximumDeltaTime, &Time::SetMaximumDeltaTime)
        .StaticProperty("timeScale", &Time::TimeScale, &Time::SetTimeScale)
        .StaticProperty("time", &Time::ScaledTime)
        .StaticProperty("unscaledTime", &Time::UnscaledTime)
        .StaticProperty("realtimeSinceStartup", &Time::RealtimeSinceStartup)
        .StaticProperty("frameCount", &Time::FrameCount);

    // The names are listed by hand, here and for the other enums, so a new enumerator stays
    // unknown to scripts until it gets an entry. Application.platform returns one of these values.
    RegisterEnum<PlatformKind>(L, "PlatformKind",
                               {{"WindowsEditor", PlatformKind::WindowsEditor},
                                {"WindowsPlayer", PlatformKind::WindowsPlayer},
                                {"MacEditor", PlatformKind::MacEditor},
                                {"MacPlayer", PlatformKind::MacPlayer},
                                {"WebPlayer", PlatformKind::WebPlayer},
                                {"AndroidPlayer", PlatformKind::AndroidPlayer},
                                {"IosPlayer", PlatformKind::IosPlayer},
                                {"Other", PlatformKind::Other}});

    ClassBuilder<Application>(L, "Application")
        .StaticProperty("platform", &Application::Platform)
        .StaticProperty("platformName", [] { return std::string(Application::PlatformName(Application::Platform())); })
        .StaticProperty("isMobile", &Application::IsMobile)
        .StaticProperty("isEditor", &Application::IsEditor)
        .StaticProperty("dataPath", &Application::DataFolder)
        .StaticProperty("persistentDataPath", &Application::PersistentDataFolder)
        .StaticProperty("streamingAssetsPath", &Application::StreamingFolder)
        .StaticProperty("version", &Application::Version)
        .Static("Quit", &Application::Quit)
        .Static("OpenURL", &Application::OpenURL);

    ClassBuilder<Screen>(L, "Screen")
        .StaticProperty("width", &Screen::Width)
        .StaticProperty("height", &Screen::Height)
        .StaticProperty("safeArea",
                        [] {
                            // The engine's ScreenRect is copied field by field into a Rect, so
                            // that scripts get the type registered above, with min, max and
                            // Contains. SetSafeArea makes the opposite copy.
                            const ScreenRect a = Screen::SafeArea();
                            return Rect{a.x, a.y, a.width, a.height};
                        })
        .StaticProperty("dpi", &Screen::Dpi)
        // The emulated device's screen, for content tests (a resolution change is seen by the layout
        // components on the next frame).
        .Static("SetResolution", &Screen::SetResolution)
        .Static("SetSafeArea", [](const Rect& r) { Screen::SetSafeArea(ScreenRect{r.x, r.y, r.width, r.height}); });

    // The process's copy buffer (the phone's clipboard is reached through the device).
    ClassBuilder<Clipboard>(L, "Clipboard")
        .StaticProperty("text", &Clipboard::Text, [](std::string text) { Clipboard::SetText(std::move(text)); });

    RegisterEnum<ReachabilityKind>(L, "ReachabilityKind",
                                   {{"NotReachable", ReachabilityKind::NotReachable},
                                    {"ViaCarrierData", ReachabilityKind::ViaCarrierData},
                                    {"ViaLocalNetwork", ReachabilityKind::ViaLocalNetwork}});

    ClassBuilder<Reachability>(L, "Reachability")
        .StaticProperty("current", &Reachability::Current)
        .StaticProperty("override", &Reachability::Override)
        // nil goes back to the system's interfaces.
        .Static("SetOverride", [](std::optional<int> kind) {
            // The number comes straight from the script, so its range is checked before the cast
            // to the enum. SetOverride(3) raises an error on argument 1 saying that kind 3 is not
            // 0, 1 or 2; nil skips the check.
            if (kind && (*kind < 0 || *kind > 2)) {
                throw LuaArgError(1, "reachability kind " + std::to_string(*kind) + " is not 0, 1 or 2");
            }
            // The test asks whether a number was given, not whether it is nonzero, so 0 sets an
            // override like 1 and 2 do, and only nil clears it.
            Reachability::SetOverride(kind ? std::optional(static_cast<ReachabilityKind>(*kind)) : std::nullopt);
        });

    ClassBuilder<Settings>(L, "Settings")
        .Static("SetString", &Settings::SetString)
        .Static("SetInt", &Settings::SetInt)
        .Static("SetFloat", &Settings::SetFloat)
        .Static("GetString",
                [](const std::string& key, std::optional<std::string> fallback) {
                    // Without a fallback the getters pass an empty string, 0 or 0.0 to the engine.
                    // A script that must tell a missing key from a stored value of that kind asks
                    // HasKey first.
                    return Settings::GetString(key, fallback.value_or(std::string()));
                })
        .Static("GetInt",
                [](const std::string& key, std::optional<std::int64_t> fallback) {
                    return Settings::GetInt(key, fallback.value_or(0));
                })
        .Static("GetFloat",
                [](const std::string& key, std::optional<double> fallback) {
                    return Settings::GetFloat(key, fallback.value_or(0.0));
                })
        .Static("HasKey", &Settings::HasKey)
        .Static("DeleteKey", &Settings::DeleteKey)
        .Static("DeleteAll", &Settings::DeleteAll)
        .Static("Save", &Settings::Save);

    RegisterEnum<LogLevel>(L, "LogLevel",
                           {{"Error", LogLevel::Error},
                            {"Assert", LogLevel::Assert},
                            {"Warning", LogLevel::Warning},
                            {"Log", LogLevel::Log},
                            {"Exception", LogLevel::Exception}});

    ClassBuilder<Log>(L, "Log")
        .Static("Info", &Log::Info)
        .Static("Warning", &Log::Warning)
        .Static("Error", &Log::Error)
        .Static("Exception", [](std::string_view message, std::optional<std::string> stackTrace) {
            // The stack trace is optional for scripts; without one the engine receives an empty
            // string.
            Log::Exception(message, stackTrace.value_or(std::string()));
        });
}

void RegisterSceneLoading(lua_State* L) {
    // A script can wait in two ways: poll isDone and progress, or hand over a function through
    // AddCompletionCallback. As the base of SceneLoadOperation it is registered first.
    ClassBuilder<AsyncOperation>(L, "AsyncOperation")
        .Property("isDone", &AsyncOperation::IsDone)
        .Property("progress", &AsyncOperation::Progress)
        .Property("error", &AsyncOperation::Error)
        .Property("succeeded", &AsyncOperation::Succeeded)
        .Method("AddCompletionCallback", &AsyncOperation::AddCompletionCallback);

    ClassBuilder<SceneLoadOperation>(L, "SceneLoadOperation")
        .Base<AsyncOperation>()
        .Property("sceneName", &SceneLoadOperation::SceneName)
        .Property("allowSceneActivation", &SceneLoadOperation::AllowSceneActivation,
                  &SceneLoadOperation::SetAllowSceneActivation);

    // These are functions, not properties, so scripts write SceneLoader.ActiveSceneName() with the
    // parentheses, unlike Application.version.
    ClassBuilder<SceneLoader>(L, "SceneLoader")
        .Static("LoadScene", &SceneLoader::LoadScene)
        .Static("LoadSceneAsync", &SceneLoader::LoadSceneAsync)
        .Static("ActiveSceneName", &SceneLoader::ActiveSceneName)
        .Static("IsValidSceneName", &SceneLoader::IsValidSceneName);
}

}  // namespace

// All registrations go into the state passed in, so each new lua_State needs its own call, made
// before any script that uses these names runs. Value types and objects come first, as the later
// groups build on them: Screen.safeArea, for one, hands out a Rect.
void RegisterEngineLua(lua_State* L) {
    RegisterValueTypes(L);
    RegisterObjects(L);
    RegisterPlatform(L);
    RegisterSceneLoading(L);
    RegisterUiLua(L);
}

}  // namespace velora
