// The scene-object helpers on a real engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Template.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "util/GameHelpUtil.h"
#include "util/Util.h"

namespace velora {
namespace {

// A new Marker starts at generation 0, which lets a test tell a fresh component from one it
// numbered itself.
struct Marker : Component {
    int generation = 0;
};

class UtilScene : public ::testing::Test {
protected:
    // Builds Root with the children A and Sibling, and B below A. The type is registered by name
    // because the string forms of Get and Add look it up that way; the registry is global, so the
    // destructor removes it again.
    UtilScene() {
        ComponentRegistry::Global().Register<Marker>("Marker");
        root = SceneObject::Create("Root");
        a = SceneObject::Create("A", root);
        b = SceneObject::Create("B", a);
        SceneObject::Create("Sibling", root);
    }
    ~UtilScene() override { ComponentRegistry::Global().Unregister("Marker"); }
    void Frame(double s = 1.0 / 30) {
        // The clock moves first, so that the step already sees the new time.
        clock->Advance(s);
        engine.Step();
    }
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Members are initialised in declaration order, so the clock must stay above the engine that
    // receives it. Both exist before the constructor body creates objects.
    Engine engine{clock};
    SceneObject* root;
    SceneObject* a;
    SceneObject* b;
};

TEST_F(UtilScene, LookupsByPathAndFromTheParent) {
    EXPECT_EQ(Util::Child(root, "A/B"), b);
    EXPECT_EQ(Util::Child(root, "A/Missing"), nullptr);
    EXPECT_EQ(Util::Child(nullptr, "A"), nullptr);
    EXPECT_EQ(Util::Peer(a, "Sibling"), root->Find("Sibling"));
    EXPECT_EQ(Util::Peer(root, "A"), nullptr);  // no parent
    b->AddComponent<Marker>();
    EXPECT_NE(Util::Get<Marker>(root, "A/B"), nullptr);
    EXPECT_NE(Util::Get(root, "A/B", "Marker"), nullptr);
    EXPECT_EQ(Util::Get(root, "A", "Marker"), nullptr);
}

TEST_F(UtilScene, AddReplacesEveryComponentOfTheType) {
    // Two old components make sure that Add removes all of them and not just the first one found.
    a->AddComponent<Marker>()->generation = 1;
    a->AddComponent<Marker>()->generation = 2;
    auto* fresh = static_cast<Marker*>(Util::Add(a, "Marker"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->generation, 0);
    EXPECT_EQ(a->GetComponents<Marker>(), (std::vector<Marker*>{fresh}));
    EXPECT_EQ(Util::Add(nullptr, "Marker"), nullptr);
}

TEST_F(UtilScene, ChildrenAreDestroyedAtOnceOrAfterTheDelay) {
    Util::ClearChild(root);
    Util::ClearChild(nullptr);
    Frame();
    EXPECT_EQ(root->ChildCount(), 0u);

    SceneObject::Create("X", root);
    SceneObject::Create("Y", root);
    Util::DeleteObjsChildren(root, 2.0);
    // Seven frames of 0.25 s stay below the 2 s delay, so both children must remain; the two
    // further frames pass it.
    for (int i = 0; i < 7; ++i) Frame(0.25);  // scaled time 1.75 s
    EXPECT_EQ(root->ChildCount(), 2u);
    Frame(0.25);
    Frame(0.25);
    EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(UtilScene, CopiesAndParenting) {
    SceneObject* copy = Util::InstantiateObject(a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "A(Clone)");
    EXPECT_NE(copy->Find("B"), nullptr);
    // The cast gives the null pointer a type, which a bare nullptr lacks.
    EXPECT_EQ(Util::InstantiateObject(static_cast<const SceneObject*>(nullptr)), nullptr);

    copy->GetTransform().SetLocalPosition({5, 6, 7});
    // The local position was moved off zero first, so the reset asked for by the last argument
    // shows: x goes from 5 to 0.
    GameHelpUtil::SetParent(copy, b, true);
    EXPECT_EQ(copy->Parent(), b);
    EXPECT_EQ(copy->GetTransform().LocalPosition().x, 0);
    // A null parent is ignored and does not detach the object.
    GameHelpUtil::SetParent(copy, nullptr, true);
    EXPECT_EQ(copy->Parent(), b);

    const std::vector<std::string> materials{"Body_mat", "Eyes_mat", "Hair"};
    EXPECT_EQ(Util::FindMaterial(materials, "Eyes"), 1);
    // Part of a name is enough and the first hit wins: "mat" occurs in entries 0 and 1, so the
    // result is 0.
    EXPECT_EQ(Util::FindMaterial(materials, "mat"), 0);
    EXPECT_EQ(Util::FindMaterial(materials, "Skin"), -1);
}

}  // namespace
}  // namespace velora
