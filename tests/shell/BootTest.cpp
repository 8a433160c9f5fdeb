// The boot component and the manager host on a real engine: the host object rules, the attach
// order and its idempotence, the switches MainGame copies, and the forced-update button.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/ui/Button.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Template.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "engine/ui/UIComponents.h"
#include "shell/MainGame.h"
#include "shell/Multiple.h"

namespace velora {
namespace {

// Shared record of calls in the order they happen, written by the components below and by the
// hooks that tests install. The fixture's constructor clears it.
std::vector<std::string> journal;

struct FirstManager : Component {
    void Awake() override { journal.push_back("first.Awake"); }
};
struct SecondManager : Component {
    void Awake() override { journal.push_back("second.Awake"); }
};

class BootTest : public ::testing::Test {
protected:
    // Static registrations, overrides and events outlive a test, so they are cleared here as well
    // as in the destructor. The engine is made last, once the component types are known.
    BootTest() {
        Application::ResetForTests();
        AppConfig::ResetForTests();
        GameConfig::ResetForTests();
        GameEvent::RemoveEvent();
        GameManager::ClearRegistrations();
        GameManager::ResetForTests();
        MainGame::SetOverrides({});
        MainGame::SetUpdateStart({});
        // The templates name MainGame, UpdateVersion and Button as strings, so these types are
        // registered before a scene is built.
        RegisterShellComponents();
        RegisterUiComponents();
        journal.clear();
        engine = std::make_unique<Engine>(clock);
    }
    ~BootTest() override {
        // The engine goes first, so whatever its teardown triggers still finds the registrations
        // and subscriptions in place.
        engine.reset();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        MainGame::SetOverrides({});
        MainGame::SetUpdateStart({});
        GameEvent::RemoveEvent();
        Application::ResetForTests();
    }
    // Moves the manual clock by one frame at 30 frames a second and runs one engine step, so no
    // real time has to pass.
    void Frame() {
        clock->Advance(1.0 / 30);
        engine->Step();
    }
    // A scene of one boot object, built from the same JSON a scene file holds.
    SceneObject* Boot(const std::string& mainGameFields) {
        // The fields are pasted straight after the "type" entry, so a non-empty argument must
        // begin with a comma, as in ',"netType":1'; an empty one leaves the component with its
        // defaults.
        std::string err;
        auto scene = Template::Parse(R"({"name":"Boot","children":[{"name":"Main","components":[{"type":"MainGame")" +
                                         mainGameFields + "}]}]}",
                                     "Boot", &err);
        EXPECT_TRUE(scene) << err;
        return Instantiate(*scene, nullptr);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
};

TEST_F(BootTest, HostPlacedInTheSceneIsTakenAndNotMadePersistent) {
    // Created before the first Instance call in this test, so that the manager finds an object of
    // that name and takes it over instead of making its own.
    SceneObject* placed = SceneObject::Create("GameManager");
    GameManager& gm = GameManager::Instance();
    EXPECT_EQ(gm.gameManager(), placed);
    EXPECT_FALSE(placed->IsPersistent());
}

TEST_F(BootTest, HostIsCreatedPersistentWhenTheSceneHasNone) {
    SceneObject* host = GameManager::Instance().gameManager();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Name(), "GameManager");
    EXPECT_TRUE(host->IsPersistent());
}

TEST_F(BootTest, InitAttachesInSlotOrderOnceAndASecondInitAttachesNothing) {
    // Registered out of order: the slot decides.
    GameManager::RegisterManager(ManagerSlot::GameLog, [](GameManager& gm, SceneObject&) {
        // Although registered first, this one wakes second, because UIManager's slot comes before
        // GameLog's.
        gm.AddOnecComponent<SecondManager>();
    });
    GameManager::RegisterManager(ManagerSlot::UIManager, [](GameManager& gm, SceneObject&) {
        gm.AddOnecComponent<FirstManager>();
    });
    GameManager& gm = GameManager::Instance();
    gm.Init();
    EXPECT_EQ(journal, (std::vector<std::string>{"first.Awake", "second.Awake"}));
    gm.Init();
    EXPECT_EQ(journal.size(), 2u);
    // A null result means that the component was already on the host and no second one was added;
    // the count below confirms it.
    EXPECT_EQ(gm.AddOnecComponent<FirstManager>(), nullptr);
    EXPECT_EQ(gm.gameManager()->GetComponents<FirstManager>().size(), 1u);
}

// The Lua hook is installed first, so the expected order can only come from StartGame itself.
TEST_F(BootTest, StartGameStartsTheNetworkBeforeTheLuaEnvironment) {
    GameManager::SetLuaStart([](GameManager&) { journal.push_back("lua"); });
    GameManager::SetNetworkStart([] { journal.push_back("net"); });
    GameManager::Instance().StartGame();
    EXPECT_EQ(journal, (std::vector<std::string>{"net", "lua"}));
}

TEST_F(BootTest, InitKVTSDKSetsTheFlagOnceAndAlwaysCallsTheDelegate) {
    GameManager::sHasInit = false;
    int calls = 0;
    GameManager& gm = GameManager::Instance();
    gm.InitKVTSDK([&] { ++calls; });
    // A null delegate is accepted and adds nothing, so the count is still 1 after this call. The
    // third call finds the flag already set and runs its delegate all the same, which makes 2.
    gm.InitKVTSDK(nullptr);
    gm.InitKVTSDK([&] { ++calls; });
    EXPECT_TRUE(GameManager::sHasInit);
    EXPECT_EQ(calls, 2);
}

TEST_F(BootTest, WakingCopiesTheSceneSwitchesAndOptionsWin) {
    // An option left as nullopt lets the scene's value through, while one with a value replaces
    // it. The overrides must be set before Boot, because the switches are copied while the
    // component wakes.
    MainGame::SetOverrides({.netType = std::nullopt, .useLuaABMode = std::nullopt, .useResABMode = false,
                            .isDev = std::nullopt, .NeedHotFix = std::nullopt});
    GameManager::RegisterManager(ManagerSlot::LuaManager, [](GameManager& gm, SceneObject&) {
        gm.AddOnecComponent<FirstManager>();
    });
    // All the switches are true in the scene, so the false ResBundleMode below can only come from
    // the override.
    Boot(R"(,"netType":1,"useLuaABMode":true,"useResABMode":true,"isDev":true,"NeedHotFix":true)");
    EXPECT_EQ(GameConfig::serverNetType, MainGame::net_Test_Out);
    EXPECT_TRUE(AppConfig::LuaBundleMode);
    EXPECT_FALSE(AppConfig::ResBundleMode);  // overridden
    EXPECT_TRUE(AppConfig::isDev);
    EXPECT_TRUE(AppConfig::NeedHotFix);
    EXPECT_EQ(Application::HttpConnectionLimit(), 100);
    EXPECT_TRUE(Application::SleepDisabled());
    EXPECT_EQ(engine->TargetFrameRate(), 30);
    EXPECT_TRUE(Multiple::Inited);
    // The managers were attached while the boot component woke.
    EXPECT_EQ(journal, (std::vector<std::string>{"first.Awake"}));
}

// Managers wake while the scene is being instantiated; the update start waits for the first frame.
// Switching the boot object off and on again does not start it a second time, so the journal stays
// at two entries.
TEST_F(BootTest, UpdateStartsOnceWhenFirstEnabledAfterEveryWakeUp) {
    MainGame::SetUpdateStart([] { journal.push_back("update.Init"); });
    GameManager::RegisterManager(ManagerSlot::ResUpdateManager, [](GameManager& gm, SceneObject&) {
        gm.AddOnecComponent<FirstManager>();
    });
    SceneObject* boot = Boot("");
    EXPECT_EQ(journal, (std::vector<std::string>{"first.Awake"}));  // the pipeline starts on the first frame
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"first.Awake", "update.Init"}));
    boot->SetActive(false);
    boot->SetActive(true);
    Frame();
    EXPECT_EQ(journal.size(), 2u);
}

// Subscriptions are removed by owner name: both handlers listen to event 7000, but the one
// registered as "MainGame" goes with the component although the test added it. Other code using
// that name would lose its handlers too.
TEST_F(BootTest, DestroyingTheBootComponentRemovesItsSubscriptionsOnly) {
    SceneObject* boot = Boot("");
    int mine = 0, others = 0;
    GameEvent::RegisterEvent("MainGame", 7000, [&](const ValueList&) { ++mine; });
    GameEvent::RegisterEvent("resUpdate", 7000, [&](const ValueList&) { ++others; });
    // Takes effect at once, so the event can be sent without running a frame first.
    Object::DestroyImmediate(boot);
    GameEvent::SendEvent(7000, {});
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(others, 1);
}

TEST_F(BootTest, ConfirmOpensTheStorePageAndQuitsEvenWithoutAnAddress) {
    std::vector<std::string> opened;
    // Collects the addresses in a list, so the test can see which pages were asked for.
    Application::SetOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    std::string err;
    auto tpl = Template::Parse(
        R"({"name":"Update","components":[{"type":"UpdateVersion","butConfirm":{"ref":"Ok","component":"Button"}}],
            "children":[{"name":"Ok","components":[{"type":"Button"}]}]})",
        "Update", &err);
    ASSERT_TRUE(tpl) << err;
    // Instantiating resolves the "Ok" reference to the child's Button, so a click on that child
    // reaches UpdateVersion.
    SceneObject* root = Instantiate(*tpl, nullptr);
    Button* ok = root->Find("Ok")->GetComponent<Button>();
    ASSERT_NE(ok, nullptr);

    // With an empty address the handler is not called, yet the click still counts as handled and
    // requests the quit.
    GameConfig::updateUrl = "";
    EXPECT_TRUE(ok->Click());
    EXPECT_TRUE(Application::QuitRequested());
    EXPECT_TRUE(opened.empty());

    // Clears the first request, so the last check proves that the second click asked to quit as
    // well.
    Application::ResetQuit();
    GameConfig::updateUrl = "https://store.example/app";
    ok->Click();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app"}));
    EXPECT_TRUE(Application::QuitRequested());
}

}  // namespace
}  // namespace velora
