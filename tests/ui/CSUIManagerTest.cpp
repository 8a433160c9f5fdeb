// The UI manager: finding the first scene's canvases, opening and closing named screens, copying
// templates, and the dimming backdrop.
#include <gtest/gtest.h>

#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"
#include "ui/ui_fixture.h"

namespace velora {
namespace {

using test::UiTest;

// Adds three screen templates to the UiTest fixture; the manager, the engine, the temporary
// directory and the collected log lists are inherited from it.
class CSUIManagerTest : public UiTest {
protected:
    // The templates are written here so that they are on disk before a test body asks the manager
    // to open them by path.
    void SetUp() override {
        UiTest::SetUp();
        // Shop carries a layout rect of its own, while Bag and Mail are bare named objects, which
        // is enough for tests that look at names and order.
        test::WriteFile(dir / "app/builtin/Screens/Shop.prefab",
                        R"({"name": "Shop", "components": [{"type": "LayoutRect", "sizeDelta": [300, 200]}]})");
        test::WriteFile(dir / "app/builtin/Screens/Bag.prefab", R"({"name": "Bag"})");
        test::WriteFile(dir / "app/builtin/Screens/Mail.prefab", R"({"name": "Mail"})");
    }
    // Reads the manager's own list in its order, so a comparison checks the order of opening as
    // well as the set of names. A record whose object is gone is still listed.
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const UIInfo& i : manager->ls_AllOpenUI) names.push_back(i.UIname);
        return names;
    }
};

TEST_F(CSUIManagerTest, SetUpFindsTheFirstSceneObjectsAndKeepsThemAcrossSceneChanges) {
    EXPECT_EQ(CSUIManager::Instance(), manager);
    // An ASSERT, because the four handles are dereferenced right below.
    ASSERT_TRUE(manager->UI_Root && manager->UI_RootUp && manager->UI_RootKVT && manager->UI_Cam);
    EXPECT_EQ(manager->UI_Root->Owner().Name(), "Canvas");
    EXPECT_EQ(manager->UI_RootUp->Owner().Name(), "CanvasSys");
    EXPECT_EQ(manager->UI_RootKVT->Owner().Name(), "CanvasKVTUI");
    EXPECT_EQ(manager->UI_Cam->Owner().Name(), "UICamera");
    // Persistence is checked for all seven objects, including the three that are not reached
    // through a manager handle above.
    for (const char* name : {"Canvas", "CanvasSys", "CanvasKVTUI", "UICamera", "SSCamera", "CanvasSS", "EventSystem"}) {
        SceneObject* o = Scene::FindObject(name);
        ASSERT_NE(o, nullptr) << name;
        EXPECT_TRUE(o->IsPersistent()) << name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CSUIManagerTest, AMissingFirstSceneObjectStopsTheSetUpWithAnErrorAndNothingCrashes) {
    // The old engine goes before the new one is built; assigning straight away would construct the
    // second while the first still exists.
    engine.reset();  // a world without the system canvas
    engine = std::make_unique<Engine>(clock);
    MakeFirstSceneObjects("CanvasSys");
    EXPECT_TRUE(Logged("the first scene has no \"CanvasSys\"")) << ::testing::PrintToString(errors);
    // Canvas is looked up before CanvasSys, so its handle is already filled when the set-up stops.
    EXPECT_TRUE(manager->UI_Root);
    EXPECT_FALSE(manager->UI_RootUp);
    EXPECT_FALSE(manager->UI_RootKVT);  // the set-up stopped before it
    EXPECT_FALSE(manager->UI_Cam);

    // The openers still work; their copies land at the scene root.
    manager->OpenOKDialog("Saved", nullptr, "", "", "");
    SceneObject* dialog = Scene::FindObject("MessageDialog");
    ASSERT_NE(dialog, nullptr);
    // The dialog's usual parent is the system canvas, whose handle is empty here, so the copy gets
    // no parent instead of being dropped.
    EXPECT_EQ(dialog->Parent(), nullptr);
    SysPrompt::ShowSysPrompt("hello");
    // The prompt is looked for after a frame has run, whereas the dialog above is found as soon as
    // its opener returns.
    Frame();
    EXPECT_NE(Scene::FindObject("SysPrompt"), nullptr);
}

TEST_F(CSUIManagerTest, OpenUIMakesOneScreenPerNameUntilCloseUI) {
    manager->OpenUI("Screens/Shop", "", {Value(7), Value("tab")});
    // Repeating an open name makes no second record or object, and its empty parameter list does
    // not replace the first one: the record still holds 7 and "tab" below.
    manager->OpenUI("Screens/Shop", "", {});
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"Screens/Shop"});
    EXPECT_EQ(ChildNames(ScreenCanvas()), std::vector<std::string>{"Shop"});
    const UIInfo& shop = manager->ls_AllOpenUI.front();
    EXPECT_EQ(shop.UIobj->Name(), "Shop");
    ASSERT_EQ(shop.UIparams.size(), 2u);
    EXPECT_EQ(shop.UIparams[0].AsInt(), 7);
    EXPECT_EQ(shop.UIparams[1].AsString(), "tab");
    EXPECT_TRUE(manager->ls_StackOpenUI.empty());

    // An empty name opens nothing, and closing a name that is not open changes nothing, so the
    // list stays at one record.
    manager->OpenUI("", "", {});
    manager->CloseUI("Screens/Nothing");
    EXPECT_EQ(OpenNames().size(), 1u);

    // The handle is copied out first because shop refers to a record inside the list, and CloseUI
    // removes that record.
    ObjectHandle first = shop.UIobj;
    manager->CloseUI("Screens/Shop");
    EXPECT_TRUE(manager->ls_AllOpenUI.empty());
    // CloseUI removes the record at once; the object is expected to be gone after a frame has run.
    Frame();
    EXPECT_FALSE(first);
    manager->OpenUI("Screens/Shop", "", {});
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"Screens/Shop"});
    EXPECT_TRUE(manager->ls_AllOpenUI.front().UIobj);
    // Reopening makes a new object and does not bring back the closed one.
    EXPECT_NE(manager->ls_AllOpenUI.front().UIobj, first);
}

TEST_F(CSUIManagerTest, ANameStaysOpenWithoutAnObjectUntilCloseUI) {
    // A template that cannot be loaded: the name is recorded with no object and a warning.
    manager->OpenUI("Screens/Missing", "", {});
    ASSERT_EQ(OpenNames(), std::vector<std::string>{"Screens/Missing"});
    // A listed record can have an empty handle, so code that walks the list must test UIobj before
    // using it.
    EXPECT_FALSE(manager->ls_AllOpenUI.front().UIobj);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"Screens/Missing\""), std::string::npos) << warnings[0];

    // An object destroyed elsewhere still blocks the name.
    manager->OpenUI("Screens/Bag", "", {});
    // Destroying the object directly goes past CloseUI: the record stays and its handle turns
    // empty. Bag is at the back because records are appended, after Missing.
    Object::DestroyImmediate(manager->ls_AllOpenUI.back().UIobj.Get());
    manager->OpenUI("Screens/Bag", "", {});
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Screens/Missing", "Screens/Bag"}));
    manager->CloseUI("Screens/Bag");
    manager->OpenUI("Screens/Bag", "", {});
    // One child is left. Missing had no object, the first Bag was destroyed and the second request
    // was refused, so this Bag comes from the request made after CloseUI.
    EXPECT_EQ(ChildNames(ScreenCanvas()), std::vector<std::string>{"Bag"});
}

// OpenUI creates the screen it was asked for and then takes the waiting requests from the back of
// the stack. With Bag and Mail waiting, in that order, a request for Shop gives Shop, Mail, Bag.
TEST_F(CSUIManagerTest, WaitingRequestsAreCreatedLastAskedFirst) {
    manager->ls_StackOpenUI.push_back(UIInfo{"Screens/Bag", "", {}, {}});
    manager->ls_StackOpenUI.push_back(UIInfo{"Screens/Mail", "", {}, {}});
    manager->OpenUI("Screens/Shop", "", {});
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"Screens/Shop", "Screens/Mail", "Screens/Bag"}));
    // The children of the canvas follow the same order as the records.
    EXPECT_EQ(ChildNames(ScreenCanvas()), (std::vector<std::string>{"Shop", "Mail", "Bag"}));
}

TEST_F(CSUIManagerTest, AddChildCopiesATemplateOrAnObjectUnderTheParentAtItsOrigin) {
    // The template is inactive, moved by (40, -30), doubled in scale and turned by 45 degrees, so
    // a copy that kept any one of these would fail a check below.
    test::WriteFile(dir / "app/builtin/Screens/Moved.prefab",
                    R"({"name": "Moved", "active": false, "components": [{"type": "LayoutRect",
                        "anchoredPosition": [40, -30], "scale": [2, 2, 2], "rotation": [0, 0, 45]}]})");
    Transform* parent = manager->UI_Root.Get();
    SceneObject* fromTemplate = CSUIManager::AddChild(parent, ResouseManager::LoadFromRes("Screens/Moved"), 5);
    ASSERT_NE(fromTemplate, nullptr);

    // The source name already ends in "(Clone)"; the copy is expected to be called plain "Live",
    // so AddChild cleans the name as well as the position.
    SceneObject* live = SceneObject::Create("Live(Clone)");
    live->EnsureLayoutRect().SetAnchoredPosition({10, 10});
    SceneObject* fromObject = CSUIManager::AddChild(parent, live, 0);
    ASSERT_NE(fromObject, nullptr);

    for (SceneObject* copy : {fromTemplate, fromObject}) {
        EXPECT_EQ(copy->Parent(), ScreenCanvas());
        EXPECT_TRUE(copy->ActiveSelf());
        const Transform& t = copy->GetTransform();
        EXPECT_EQ(t.LocalPosition().x, 0);
        EXPECT_EQ(t.LocalPosition().y, 0);
        EXPECT_EQ(t.LocalScale().x, 1);
        // The w part of a rotation is the cosine of half its angle: 1 means no turn, while the
        // template's 45 degrees would leave about 0.92.
        EXPECT_FLOAT_EQ(t.LocalRotation().w, 1);
    }
    EXPECT_EQ(fromTemplate->Name(), "Moved");
    EXPECT_EQ(fromObject->Name(), "Live");

    // A null parent is allowed and puts the copy at the scene root.
    SceneObject* rootCopy = CSUIManager::AddChild(nullptr, ResouseManager::LoadFromRes("Screens/Bag"), 0);
    ASSERT_NE(rootCopy, nullptr);
    EXPECT_EQ(rootCopy->Parent(), nullptr);
    // With nothing to copy the result is null, so callers have to check it.
    EXPECT_EQ(CSUIManager::AddChild(parent, nullptr, 0), nullptr);
}

TEST_F(CSUIManagerTest, TheBackdropIsTheObjectsOwnImageOrAFirstChildMask) {
    // Bare has a child but no Image, while WithImage has an Image and a size of 200 by 100.
    // Whether an Image is present decides which object becomes the backdrop.
    SceneObject* bare = SceneObject::Create("Bare", ScreenCanvas());
    bare->EnsureLayoutRect();
    SceneObject::Create("Content", bare)->EnsureLayoutRect();
    SceneObject* withImage = SceneObject::Create("WithImage", ScreenCanvas());
    withImage->EnsureLayoutRect().SetSizeDelta({200, 100});
    withImage->AddComponent<Image>();

    int clicks = 0;
    CSUIManager::SetUIToMessageMask(bare, 0.5f, [&] { ++clicks; });
    CSUIManager::SetUIToMessageMask(withImage, 0.8f, nullptr);

    // The mask has to be inserted before the existing content, not appended. The check is an
    // ASSERT because child 0 is taken as the mask from here on.
    ASSERT_EQ(ChildNames(bare), (std::vector<std::string>{"mask", "Content"}));
    struct Case {
        SceneObject* backdrop;
        float alpha;
    };
    for (const Case& c : {Case{bare->GetChild(0), 0.5f}, Case{withImage, 0.8f}}) {
        const Image* image = c.backdrop->GetComponent<Image>();
        ASSERT_NE(image, nullptr) << c.backdrop->Name();
        EXPECT_EQ(image->color, (Color{0, 0, 0, c.alpha})) << c.backdrop->Name();
        const Vec2 size = c.backdrop->GetLayoutRect()->Size();
        // Both backdrops end up at 1080 by 1920, so the 200 by 100 that WithImage started with is
        // replaced.
        EXPECT_EQ(size.x, 1080) << c.backdrop->Name();
        EXPECT_EQ(size.y, 1920) << c.backdrop->Name();
        // The button is there even for WithImage, which was given a null action.
        EXPECT_NE(c.backdrop->GetComponent<Button>(), nullptr) << c.backdrop->Name();
    }
    EXPECT_EQ(withImage->ChildCount(), 0u);
    // The action belongs to the mask child's button, not to Bare itself.
    EXPECT_TRUE(bare->GetChild(0)->GetComponent<Button>()->Click());
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace velora
