// Host objects as userdata: handles that empty on destruction, shared ownership, identity and the most
// derived class.
#include "bind_fixture.h"

#include <concepts>
#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace velora {
namespace {

// Objects owned by a world and reached through an anchor that empties on destruction, like the
// engine's scene objects; destruction is marked first and the memory freed later.
struct Anchor {
    void* target = nullptr;
};

class Thing {
public:
    explicit Thing(std::string n) : name(std::move(n)), anchor_(std::make_shared<Anchor>(Anchor{this})) {}
    virtual ~Thing() { anchor_->target = nullptr; }
    void MarkDestroyed() { anchor_->target = nullptr; }
    const std::shared_ptr<Anchor>& GetAnchor() const { return anchor_; }
    std::string name;

private:
    std::shared_ptr<Anchor> anchor_;
};

class Button : public Thing {
public:
    using Thing::Thing;
    int Click() { return ++clicks; }
    int clicks = 0;
};

class World {
public:
    Thing* Add(std::unique_ptr<Thing> t) {
        things.push_back(std::move(t));
        return things.back().get();
    }
    Thing* Find(const std::string& name) const {
        for (const auto& t : things)
            if (t->name == name) return t.get();
        return nullptr;
    }
    void Free(Thing* t) {
        std::erase_if(things, [t](const auto& p) { return p.get() == t; });
    }
    std::vector<std::unique_ptr<Thing>> things;
};

}  // namespace

template <class T>
    requires std::derived_from<T, Thing>
struct HandleTraits<T> {
    using Handle = std::shared_ptr<Anchor>;
    static T* Resolve(const Handle& h) { return h->target ? static_cast<T*>(static_cast<Thing*>(h->target)) : nullptr; }
    static Handle Make(T* p) { return p->GetAnchor(); }
};

namespace {

class HostObjects : public LuaBindTest {
protected:
    void SetUp() override {
        LuaBindTest::SetUp();
        ClassBuilder<Thing>(L, "Thing").Field("name", &Thing::name);
        ClassBuilder<Button>(L, "Button").Base<Thing>().Method("Click", &Button::Click);
        ok_ = world_.Add(std::make_unique<Button>("ok"));
        world_.Add(std::make_unique<Thing>("label"));
        RegisterFunction(L, "Find", [this](const std::string& n) { return world_.Find(n); });
        RegisterFunction(L, "FindButton", [this](const std::string& n) { return dynamic_cast<Button*>(world_.Find(n)); });
        RegisterFunction(L, "NameOf", [](const Thing& t) { return t.name; });
    }
    World world_;
    Thing* ok_ = nullptr;
};

TEST_F(HostObjects, SameObjectPushedTwiceIsTheSameUserdata) {
    Run(R"(
        assert(rawequal(Find("ok"), Find("ok")))
        assert(rawequal(Find("ok"), FindButton("ok")))
        assert(not rawequal(Find("ok"), Find("label")))
        local seen = {[Find("label")] = true}
        assert(seen[Find("label")])
    )");
}

TEST_F(HostObjects, BasePointersShowTheMostDerivedClass) {
    Run(R"(
        local b = Find("ok")
        assert(b:Click() == 1 and b:Click() == 2)
        assert(tostring(b):find("^Button: "))
        assert(b.name == "ok" and NameOf(b) == "ok")
        assert(Find("label").Click == nil)
    )");
    EXPECT_EQ(static_cast<Button*>(ok_)->clicks, 2);
}

TEST_F(HostObjects, DestroyedObjectsArePushedAsNilAndStaleUserdataRaises) {
    Run("held = Find('ok')");
    ok_->MarkDestroyed();  // destruction began; the memory is still there
    EXPECT_TRUE(Eval("Find('ok') == nil").AsBool());
    EXPECT_NE(RunError("held:Click()").find("attempt to use a destroyed Button"), std::string::npos);
    EXPECT_NE(RunError("return held.name").find("attempt to use a destroyed Button"), std::string::npos);
    EXPECT_NE(RunError("NameOf(held)").find("attempt to use a destroyed Button"), std::string::npos);
    EXPECT_EQ(Eval("tostring(held)").AsString(), "Button (destroyed)");
    world_.Free(ok_);  // the handle outlives the object without dangling
    EXPECT_NE(RunError("held:Click()").find("attempt to use a destroyed Button"), std::string::npos);
    Run("held = nil");
}

struct Session : std::enable_shared_from_this<Session> {
    int Ping() { return ++pings; }
    int pings = 0;
    static inline int deleted = 0;
    ~Session() { ++deleted; }
};

TEST_F(HostObjects, SharedObjectsLiveWhileLuaHoldsThem) {
    ClassBuilder<Session>(L, "Session").Method("Ping", &Session::Ping);
    Session::deleted = 0;
    auto session = std::make_shared<Session>();
    std::weak_ptr<Session> watch = session;
    RegisterFunction(L, "Give", [&session] { return session; });
    RegisterFunction(L, "Lend", [&session] { return session.get(); });  // raw pointer: weak, via shared_from_this
    RegisterFunction(L, "Owner", [](std::shared_ptr<Session> s) { return s.use_count(); });

    Run("lent = Lend(); assert(lent:Ping() == 1)");
    session.reset();
    EXPECT_EQ(Session::deleted, 1);  // Lua held it only weakly
    EXPECT_NE(RunError("lent:Ping()").find("attempt to use a destroyed Session"), std::string::npos);

    session = std::make_shared<Session>();
    watch = session;
    Run("given = Give(); assert(rawequal(given, Give())); assert(Owner(given) >= 2)");
    session.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(Eval("given:Ping()").AsInt(), 1);
    Run("given = nil; lent = nil; collectgarbage()");
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Session::deleted, 2);
}

TEST_F(HostObjects, UnregisteredClassesAreAClearError) {
    struct Loose {};
    RegisterFunction(L, "MakeLoose", [] { return std::make_shared<Loose>(); });
    EXPECT_NE(RunError("MakeLoose()").find("is not registered with Lua"), std::string::npos);
}

// Tells Lua about itself while it is being destroyed.
class Probe : public Component {
public:
    LuaFunction onDestroy;

protected:
    void OnDestroy() override { onDestroy.Call(this); }
};

TEST_F(HostObjects, EngineObjectsReadAsDestroyedWhenTheEngineDestroysThem) {
    Engine engine(std::make_shared<ManualClock>());
    ClassBuilder<SceneObject>(L, "SceneObject")
        .Property("name", &SceneObject::Name, &SceneObject::SetName)
        .Method("SetActive", &SceneObject::SetActive);
    ClassBuilder<Probe>(L, "Probe");
    SceneObject* box = SceneObject::Create("Box");
    Probe* probe = box->AddComponent<Probe>();
    RegisterFunction(L, "TheBox", [h = ObjectHandle(box)] { return h.Get(); });
    RegisterFunction(L, "BoxHandle", [h = ObjectHandle(box)] { return h; });
    RegisterFunction(L, "BoxValue", [h = ObjectHandle(box)] { return Value::Host(h); });
    RegisterFunction(L, "IsBox", [box](ObjectHandle h) { return h.Get() == box; });
    RegisterFunction(L, "IsDestroyed", [](lua_State* L) { return IsDestroyedHostObject(L, 1); });

    Run(R"(
        held = TheBox()
        assert(rawequal(held, TheBox()))
        assert(rawequal(held, BoxHandle()) and rawequal(held, BoxValue()))
        assert(IsBox(held) and not IsDestroyed(held))
        held.name = "Crate"
        held:SetActive(false)
        function ProbeDestroyed(p) probeWasNil = (p == nil) end
    )");
    EXPECT_EQ(box->Name(), "Crate");
    EXPECT_FALSE(box->ActiveSelf());
    probe->onDestroy = GetGlobal<LuaFunction>(L, "ProbeDestroyed");
    Object::DestroyImmediate(box);
    EXPECT_TRUE(Eval("probeWasNil").AsBool());  // pushed while its destruction was under way
    EXPECT_TRUE(Eval("TheBox() == nil and BoxHandle() == nil").AsBool());
    EXPECT_TRUE(Eval("IsDestroyed(held)").AsBool());
    EXPECT_NE(RunError("held:SetActive(true)").find("attempt to use a destroyed SceneObject"), std::string::npos);
    EXPECT_NE(RunError("return held.name").find("attempt to use a destroyed SceneObject"), std::string::npos);
    Run("held = nil");
}

}  // namespace
}  // namespace velora
