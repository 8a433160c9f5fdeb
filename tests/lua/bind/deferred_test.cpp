// Bindings registered on first need: whichever way a script (or the host) first reaches them, it
// sees every class in full, and a script that never does pays nothing.
#include "bind_fixture.h"

namespace velora {
namespace {

struct Gadget {
    virtual ~Gadget() = default;
    int Size() const { return 3; }
    static std::string Family() { return "gadgets"; }
};

struct Widget : Gadget {
    std::string Name() const { return "widget"; }
};

// Registered by this test's loader only: the binding layer's index of classes by type is per
// process, so no other test has put it there.
struct Gizmo : Gadget {
    std::string Name() const { return "gizmo"; }
};

int gLoads = 0;

void LoadGadgets(lua_State* L) {
    ++gLoads;
    ClassBuilder<Gadget>(L, "Gadget").Method("Size", &Gadget::Size).Static("Family", &Gadget::Family);
    ClassBuilder<Widget>(L, "Kit.Widget").Base<Gadget>().Method("Name", &Widget::Name).Constructor<>();
}

void LoadGizmos(lua_State* L) {
    LoadGadgets(L);
    ClassBuilder<Gizmo>(L, "Kit.Gizmo").Base<Gadget>().Method("Name", &Gizmo::Name);
}

class DeferredBindings : public LuaBindTest {
protected:
    void SetUp() override {
        LuaBindTest::SetUp();
        gLoads = 0;
        DeferBindings(L, &LoadGadgets);
    }

    std::string Text(std::string_view code) {
        ValueList r = Run(code);
        return r.empty() ? std::string("(nothing)") : r.front().IsString() ? r.front().AsString() : "(not a string)";
    }
};

TEST_F(DeferredBindings, NothingIsRegisteredUntilSomethingLooks) {
    Run("local x = 1 + 1; function Update() end; Score = 10; rawset(_G, 'Other', 1)");
    EXPECT_EQ(gLoads, 0);
    EXPECT_EQ(Eval("Score").AsInt(), 10);
    EXPECT_EQ(gLoads, 0);
    // A missing name may be a binding: looking it up registers them all, once.
    EXPECT_TRUE(Eval("NoSuchName").IsNil());
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(Text("return Kit.Widget():Name() .. Gadget.Family()"), "widgetgadgets");
    EXPECT_EQ(gLoads, 1);
}

// Each first touch, in a state of its own, then the whole class as a script sees it.
TEST(DeferredBindingsFirstTouch, EveryPathSeesTheFullClasses) {
    const struct {
        const char* how;
        const char* code;  // returns the Gadget class table, reached its own way
    } cases[] = {
        {"global read", "return Gadget"},
        {"nested global", "return getmetatable(Kit.Widget) and Gadget"},
        {"pairs(_G)", "for k, v in pairs(_G) do if k == 'Gadget' then return v end end"},
        {"next(_G)", "local k, v = next(_G); while k ~= nil and k ~= 'Gadget' do k, v = next(_G, k) end return v"},
        {"rawget(_G)", "return rawget(_G, 'Gadget')"},
        {"getmetatable(_G)", "assert(getmetatable(_G) == nil); return rawget(_G, 'Gadget')"},
        {"debug.getmetatable(_G)", "assert(debug.getmetatable(_G) == nil); return rawget(_G, 'Gadget')"},
        {"setmetatable(_G)",
         "setmetatable(_G, {__index = function(_, k) error('undeclared ' .. k) end}); return Gadget"},
        {"a copy of next taken first", "local n = next; local k, v = n(_G); while k ~= 'Gadget' do k, v = n(_G, k) end return v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        gLoads = 0;
        test::CheckedLuaEnv env;
        DeferBindings(env.L, &LoadGadgets);
        ValueList r = env.Run(std::string("local Gadget = (function() ") + c.code +
                              " end)(); return Gadget.Family(), Kit.Widget():Size(), Kit.Widget():Name()");
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[0].AsString(), "gadgets");
        EXPECT_EQ(r[1].AsInt(), 3);
        EXPECT_EQ(r[2].AsString(), "widget");
        EXPECT_EQ(gLoads, 1);
    }
}

TEST(DeferredBindingsPush, AHostObjectPushedFirstHasItsMostDerivedClass) {
    gLoads = 0;
    test::CheckedLuaEnv env;
    DeferBindings(env.L, &LoadGizmos);
    LuaPush(env.L, std::shared_ptr<Gadget>(std::make_shared<Gizmo>()));
    lua_setglobal(env.L, "thing");
    EXPECT_EQ(gLoads, 1);
    EXPECT_EQ(env.Run("return thing:Name() .. thing:Size()").front().AsString(), "gizmo3");
}

TEST(DeferredBindingsHost, NameLookupsAndRawGlobalReadsSeeThePendingNames) {
    for (const bool byName : {true, false}) {
        SCOPED_TRACE(byName ? "LuaNameExists" : "GetGlobal");
        gLoads = 0;
        test::CheckedLuaEnv env;
        DeferBindings(env.L, &LoadGadgets);
        if (byName) {
            EXPECT_TRUE(LuaNameExists(env.L, "Kit.Widget", "Size"));
            EXPECT_TRUE(LuaNameExists(env.L, "Gadget.Family"));
            EXPECT_FALSE(LuaNameExists(env.L, "Kit.Gizmo"));
        } else {
            EXPECT_EQ(GetGlobal<LuaTable>(env.L, "Kit").Get<LuaTable>("Widget").IsEmpty(), false);
        }
        EXPECT_EQ(gLoads, 1);
    }
}

TEST_F(DeferredBindings, AGlobalTheScriptSetFirstKeepsTheScriptsValue) {
    // Registered up front, the binding would have been there first and the script's value after it.
    Run("Gadget = 'mine'");
    EXPECT_EQ(Text("return Gadget .. ' ' .. Kit.Widget():Name()"), "mine widget");
    EXPECT_EQ(gLoads, 1);
}

}  // namespace
}  // namespace velora
