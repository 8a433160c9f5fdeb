// The Lua-bound component: creation (deferred on inactive objects), lookups by normalised name, the
// forwarded events with their argument arrays, failures that leave the frame loop running.
#include <string>
#include <vector>

#include "component_fixture.h"
#include "engine/Template.h"

namespace velora {
namespace {

class LuaComponentEvents : public test::LuaComponentTest {};

TEST_F(LuaComponentEvents, NamesAreNormalisedAndMatchedCaseSensitively) {
    struct NameCase {
        const char* in;
        const char* out;
    };
    for (const NameCase& c : std::vector<NameCase>{{"ui/login/LoginView.lua", "ui.login.LoginView"},
                                                   {"ui.login.LoginView.LUA", "ui.login.LoginView"},
                                                   {"ui/login/LoginView", "ui.login.LoginView"},
                                                   {"a.lua.b", "a.lua.b"},
                                                   {"lua", "lua"},
                                                   {"", ""}}) {
        EXPECT_EQ(LuaComponent::NormalizeName(c.in), c.out) << c.in;
    }

    WriteScript("ui/login/LoginView.lua", "return require('test.Recorder').Class('LoginView')");
    Init();
    SceneObject* o = NewObject("Login");
    const LuaTable made = LuaComponent::AddLuaComponent(*o, "ui/login/LoginView.lua");
    ASSERT_FALSE(made.IsEmpty()) << (errors.empty() ? "" : errors.front());
    const LuaComponent* c = o->GetComponent<LuaComponent>();
    EXPECT_EQ(c->m_LuaScriptFile, "ui/login/LoginView.lua");
    EXPECT_EQ(c->m_LuaScriptFileInner, "ui.login.LoginView");

    struct Lookup {
        const char* name;
        bool found;
    };
    for (const Lookup& l : std::vector<Lookup>{{"ui/login/LoginView", true},
                                               {"ui.login.LoginView", true},
                                               {"ui.login.LoginView.LUA", true},
                                               {"UI.login.LoginView", false},
                                               {"ui.login", false}}) {
        const LuaTable t = LuaComponent::GetLuaComponent(o, l.name);
        EXPECT_EQ(!t.IsEmpty(), l.found) << l.name;
        if (l.found) {
            EXPECT_TRUE(Same(t, made)) << l.name;
        }
    }
    EXPECT_TRUE(Same(LuaComponent::GetLuaComponent(o), made));
    EXPECT_TRUE(LuaComponent::GetLuaComponent(nullptr).IsEmpty());
    EXPECT_TRUE(LuaComponent::GetLuaComponent(NewObject("Plain")).IsEmpty());
}

TEST_F(LuaComponentEvents, EveryEventReachesTheLuaObjectWithItsArguments) {
    WriteClass("Panel");
    Init();
    SceneObject* o = NewObject("Panel");
    SceneObject* other = NewObject("Other");
    SceneObject* dropped = NewObject("Dropped");

    const LuaTable panel = LuaComponent::AddLuaComponent(*o, "ui/Panel");
    ASSERT_FALSE(panel.IsEmpty());
    EXPECT_EQ(Calls(), "Panel:Awake Panel:OnEnable");
    SetGlobal(State(), "panel", panel);
    EXPECT_TRUE(Eval("panel.gameObject.name == 'Panel' and panel.transform == panel.gameObject.transform").AsBool());
    EXPECT_EQ(Eval("panel.cshap.m_LuaScriptFileInner").AsString(), "ui.Panel");
    EXPECT_TRUE(Eval("panel.last.Awake[1] == panel and panel.last.Awake[2] == panel.gameObject").AsBool());

    Frame();
    EXPECT_EQ(Calls(), "Panel:Awake Panel:OnEnable Panel:Start");
    Frame();
    EXPECT_EQ(Calls(), "Panel:Awake Panel:OnEnable Panel:Start") << "Start runs once";

    engine->SendApplicationPause(true);
    engine->SendApplicationFocus(false);
    EXPECT_TRUE(Eval("panel.last.OnApplicationPause[3] == true and panel.last.OnApplicationFocus[3] == false "
                     "and panel.last.OnApplicationPause[2] == panel.gameObject")
                    .AsBool());

    for (const char* name : {"OnClick", "OnDoubleClick", "OnHover", "OnPress", "OnSelect", "OnScroll", "OnDrag",
                             "OnDragStart", "OnDragOver", "OnDragOut", "OnDragEnd", "OnKey", "OnNavigate", "OnPan",
                             "OnTooltip", "OnMouseDown", "FishSpecialAnimationEvent"}) {
        ClearCalls();
        EXPECT_TRUE(o->SendMessage(name)) << name;
        EXPECT_EQ(Calls(), std::string("Panel:") + name);
        SetGlobal(State(), "event", std::string(name));
        EXPECT_TRUE(Eval("#panel.last[event] == 2 and panel.last[event][1] == panel and "
                         "panel.last[event][2] == panel.gameObject")
                        .AsBool())
            << name;
    }

    EXPECT_TRUE(o->SendMessage("OnDrop", Value::Host(dropped)));
    EXPECT_TRUE(Eval("panel.last.OnDrop[2] == panel.gameObject and panel.last.OnDrop[3].name == 'Dropped'").AsBool());
    // The physics events carry the other object where the others carry the own one.
    for (const char* name : {"OnTriggerEnter", "OnCollisionEnter"}) {
        EXPECT_TRUE(o->SendMessage(name, Value::Host(other))) << name;
        SetGlobal(State(), "event", std::string(name));
        EXPECT_TRUE(Eval("#panel.last[event] == 2 and panel.last[event][1] == panel and "
                         "panel.last[event][2].name == 'Other'")
                        .AsBool())
            << name;
    }
    ClearCalls();
    EXPECT_FALSE(o->SendMessage("OnSomethingElse"));
    EXPECT_EQ(Calls(), "");

    // Destruction forwards OnDestroy, then the host lets go of the Lua object.
    const LuaTable kept = LuaComponent::GetLuaComponent(o);
    Object::DestroyImmediate(o->GetComponent<LuaComponent>());
    EXPECT_EQ(Calls(), "Panel:OnDestroy");
    EXPECT_TRUE(kept.IsEmpty());
    EXPECT_TRUE(errors.empty()) << errors.front();
    SetGlobal(State(), "panel", nullptr);
}

TEST_F(LuaComponentEvents, TwoComponentsOfOneClassAreFoundInOrderAndRemovedOneByOne) {
    WriteClass("Item");
    Init();
    SceneObject* o = NewObject("List");
    const LuaTable first = LuaComponent::AddLuaComponent(*o, "ui/Item");
    const LuaTable second = LuaComponent::AddLuaComponent(*o, "ui.Item.lua");
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_FALSE(Same(first, second));

    auto both = LuaComponent::GetLuaComponents(o, "ui/Item");
    ASSERT_TRUE(both.has_value());
    ASSERT_EQ(both->size(), 2u);
    EXPECT_TRUE(Same((*both)[0], first));
    EXPECT_TRUE(Same((*both)[1], second));
    EXPECT_TRUE(Same(LuaComponent::GetLuaComponent(o, "ui.Item"), first));
    EXPECT_FALSE(LuaComponent::GetLuaComponents(o, "ui.Other").has_value()) << "nothing, not an empty list";

    ClearCalls();
    LuaComponent::RemoveLuaComponent(o, "ui/Item.lua");
    Frame();
    EXPECT_EQ(Calls(), "Item:Start Item:Start Item:OnDestroy");
    both = LuaComponent::GetLuaComponents(o, "ui.Item");
    ASSERT_TRUE(both.has_value());
    ASSERT_EQ(both->size(), 1u);
    EXPECT_TRUE(Same((*both)[0], second));
    EXPECT_TRUE(first.IsEmpty());
}

TEST_F(LuaComponentEvents, AddingToAnInactiveObjectCreatesTheLuaObjectOnActivation) {
    WriteClass("First");
    WriteClass("Late");
    Init();

    // Inactive: nothing yet; activation brings Awake, OnEnable, then Start on the next frame.
    SceneObject* o = NewObject("Idle");
    LuaComponent::AddLuaComponent(*o, "ui/First");
    Frame();
    o->SetActive(false);
    ClearCalls();
    EXPECT_TRUE(LuaComponent::AddLuaComponent(*o, "ui/Late").IsEmpty());
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(LuaComponent::GetLuaComponent(o, "ui/Late").IsEmpty());
    Frame();
    EXPECT_EQ(Calls(), "");
    o->SetActive(true);
    EXPECT_EQ(Calls(), "First:OnEnable Late:Awake Late:OnEnable");
    Frame();
    EXPECT_EQ(Calls(), "First:OnEnable Late:Awake Late:OnEnable Late:Start");
    EXPECT_FALSE(LuaComponent::GetLuaComponent(o, "ui/Late").IsEmpty());

    // Active: the object's components see one deactivation and reactivation.
    SceneObject* live = NewObject("Live");
    LuaComponent::AddLuaComponent(*live, "ui/First");
    ClearCalls();
    EXPECT_FALSE(LuaComponent::AddLuaComponent(*live, "ui/Late").IsEmpty());
    EXPECT_EQ(Calls(), "First:OnEnable Late:Awake Late:OnEnable");

    // Active itself under an inactive parent counts as inactive.
    SceneObject* parent = NewObject("Parent", false);
    SceneObject* child = SceneObject::Create("Child", parent);
    ClearCalls();
    EXPECT_TRUE(LuaComponent::AddLuaComponent(*child, "ui/Late").IsEmpty());
    EXPECT_TRUE(child->ActiveSelf());
    parent->SetActive(true);
    EXPECT_EQ(Calls(), "Late:Awake Late:OnEnable");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaComponentEvents, AClassImplementsOnlyTheEventsItWants) {
    WriteClass("NoStart", "'Start', 'OnClick'");
    Init();
    SceneObject* o = NewObject("Quiet");
    ASSERT_FALSE(LuaComponent::AddLuaComponent(*o, "ui/NoStart").IsEmpty());
    Frame();
    EXPECT_FALSE(o->SendMessage("OnClick"));
    EXPECT_EQ(Calls(), "NoStart:Awake NoStart:OnEnable");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaComponentEvents, ALuaErrorInAForwardedEventIsLoggedAndTheFrameGoesOn) {
    WriteClass("Broken", "", "'Start', 'OnClick', 'OnDestroy'");
    WriteClass("Fine");
    Init();
    SceneObject* broken = NewObject("Broken");
    SceneObject* fine = NewObject("Fine");
    LuaComponent::AddLuaComponent(*broken, "ui/Broken");
    LuaComponent::AddLuaComponent(*fine, "ui/Fine");
    ClearCalls();

    Frame();
    EXPECT_EQ(Calls(), "Broken:Start Fine:Start");
    EXPECT_EQ(CountLogged("Broken fails in Start"), 1);
    broken->SendMessage("OnClick");
    fine->SendMessage("OnClick");
    EXPECT_EQ(CountLogged("Broken fails in OnClick"), 1);
    Frame();
    EXPECT_EQ(Time::FrameCount(), 2);
    EXPECT_EQ(Calls(), "Broken:Start Fine:Start Broken:OnClick Fine:OnClick");

    // A raising OnDestroy still releases the Lua object.
    const LuaTable kept = LuaComponent::GetLuaComponent(broken);
    Object::DestroyImmediate(broken);
    EXPECT_EQ(CountLogged("Broken fails in OnDestroy"), 1);
    EXPECT_TRUE(kept.IsEmpty());
}

TEST_F(LuaComponentEvents, AFailedCreationLeavesAnInertComponent) {
    WriteScript("ui/NotAClass.lua", "return {New = function() return 5 end}");
    WriteScript("ui/BadSyntax.lua", "return {");
    Init();
    for (const char* file : {"ui/Missing", "ui/NotAClass", "ui/BadSyntax", ""}) {
        SCOPED_TRACE(file);
        errors.clear();
        SceneObject* o = NewObject("Inert");
        EXPECT_TRUE(LuaComponent::AddLuaComponent(*o, file).IsEmpty());
        ASSERT_NE(o->GetComponent<LuaComponent>(), nullptr) << "the component stays";
        EXPECT_TRUE(Logged("LuaComponent: no Lua object of \"" + LuaComponent::NormalizeName(file) + "\""));
        EXPECT_FALSE(o->SendMessage("OnClick"));
        Frame();
        EXPECT_TRUE(LuaComponent::GetLuaComponent(o).IsEmpty());
    }
}

TEST_F(LuaComponentEvents, TemplatesAndCopiesBindTheirOwnLuaObjects) {
    WriteClass("Row");
    Init();
    std::string error;
    auto row = Template::Parse(R"({"name": "Row", "components": [{"type": "LuaComponent",
                                   "m_LuaScriptFile": "ui/Row.lua"}]})",
                               "Row", &error);
    ASSERT_TRUE(row) << error;
    SceneObject* fromTemplate = Instantiate(*row);
    objects.emplace_back(fromTemplate);
    const LuaTable a = LuaComponent::GetLuaComponent(fromTemplate, "ui.Row");
    ASSERT_FALSE(a.IsEmpty()) << (errors.empty() ? "" : errors.front());

    // A component added at run time carries its class into a copy of its object.
    SceneObject* built = NewObject("Built");
    LuaComponent::AddLuaComponent(*built, "ui/Row");
    SceneObject* copy = Instantiate(*built);
    objects.emplace_back(copy);
    const LuaTable c = LuaComponent::GetLuaComponent(copy, "ui/Row");
    ASSERT_FALSE(c.IsEmpty());
    EXPECT_FALSE(Same(c, LuaComponent::GetLuaComponent(built)));
    EXPECT_EQ(Calls(), "Row:Awake Row:OnEnable Row:Awake Row:OnEnable Row:Awake Row:OnEnable");
}

TEST_F(LuaComponentEvents, ComponentsThatOutliveTheEnvironmentForwardNothing) {
    WriteClass("Orphan");
    Init();
    SceneObject* o = NewObject("Orphan");
    LuaComponent::AddLuaComponent(*o, "ui/Orphan");
    Object::DestroyImmediate(host);  // the manager and its environment go
    manager = nullptr;
    host = nullptr;
    o->SendMessage("OnClick");
    Object::DestroyImmediate(o);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LuaComponentEvents, ContentScriptsDriveTheComponents) {
    WriteClass("Panel");
    WriteClass("Slot", "'Start'");
    GameManager::Instance().Init();  // attaches the log forwarder to the host object
    Init();
    Frame();  // the forwarder subscribes
    errors.clear();
    auto result = manager->LoadOutsideFile(VELORA_SOURCE_DIR "/tests/lua/scripts/component_test.lua");
    ASSERT_TRUE(result) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(result->at(0).AsString(), "ok");
    // What the script leaves for the next frames: the removal and a deferred Start.
    Frame();
    EXPECT_EQ(Eval("Leftover()").AsString(), "ok");
}

}  // namespace
}  // namespace velora
