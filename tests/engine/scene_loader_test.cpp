/*
 * Loads scenes from real .scene files in a temporary folder and checks what the switch does to the
 * live objects. The fixture writes the files first and then points the application's data folder
 * at them, so the name Scenes/Main stands for builtin/Scenes/Main.scene. Recorder and Probe
 * components write their hooks to a shared journal, and Take() empties it, so an expectation
 * covers just what happened since the previous Take(). Synchronous loads finish inside the call,
 * while asynchronous ones wait in a queue that moves on as the tests run frames.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/TaskScheduler.h"
#include "template_probe.h"
#include "support/TempFolder.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;

// Boot comes first in tree order, yet its target names a node in the later Canvas branch. The
// reference can be resolved only once Panel has been built, so this text also covers forward
// references.
constexpr const char* kMain = R"({"name": "Main", "children": [
  {"name": "Boot", "components": [{"type": "Probe", "label": "boot", "target": {"ref": "Canvas/Panel"}}]},
  {"name": "Canvas", "children": [{"name": "Panel", "components": [{"type": "Probe", "label": "panel"}]}]}
]})";

constexpr const char* kLobby = R"({"children": [{"name": "Lobby", "components": [{"type": "Probe", "label": "lobby"}]}]})";

class SceneLoaderTest : public ProbeTest {
protected:
    SceneLoaderTest() {
        // Creates builtin and Scenes in one call. It has to come before the writes, because an
        // ofstream does not create missing folders and would drop the text silently.
        fs::create_directories(folder / "builtin" / "Scenes");
        Write("Scenes/Main", kMain);
        Write("Lobby", kLobby);
        // The text stops inside the children array, so this scene is found but cannot be parsed.
        // That keeps the malformed case apart from the missing one.
        Write("Broken", "{\"children\": [");
        Application::SetDataFolder(folder.Path());
    }

    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before a load reads it.
        std::ofstream(folder / "builtin" / (name + ".scene")) << text;
    }

    test::TempFolder folder{"scenes"};
};

TEST_F(SceneLoaderTest, LoadSceneReplacesTheSceneAndWakesTheNewObjectsInTreeOrder) {
    SceneObject* old = SceneObject::Create("Old");
    Record(old, "Old");
    SceneObject* host = SceneObject::Create("Host");
    Record(host, "Host");
    host->MarkPersistent();
    ObjectHandle oldHandle(old);
    // Drops the lines from creating both objects, so the next Take() starts at the load.
    Take();

    ASSERT_TRUE(SceneLoader::LoadScene("Scenes/Main"));
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Scenes/Main");
    // The old scene is disabled and destroyed before the first new Awake. Host has no line here
    // because a persistent object is left untouched by the switch.
    EXPECT_EQ(Take(), (Journal{"Old.OnDisable", "Old.OnDestroy", "Awake:boot", "OnEnable:boot", "Awake:panel",
                               "OnEnable:panel"}));
    EXPECT_FALSE(oldHandle);
    SceneObject* boot = Scene::FindObject("Boot");
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(boot->GetComponent<Probe>()->target, Scene::FindObject("Canvas/Panel"));  // scene paths start at a root
    // The two roots are Boot and Canvas; Host belongs to the persistent set and is not counted.
    EXPECT_EQ(engine->ActiveScene().RootObjects().size(), 2u);
    EXPECT_EQ(Scene::FindObject("Host"), host);

    ASSERT_TRUE(SceneLoader::LoadScene("Lobby"));
    EXPECT_EQ(Take(), (Journal{"OnDestroy:boot", "OnDestroy:panel", "Awake:lobby", "OnEnable:lobby"}));
    EXPECT_EQ(Scene::FindObject("Boot"), nullptr);
    EXPECT_TRUE(host->IsPersistent());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SceneLoaderTest, FailedLoadsAreLoggedAndLeaveTheLoadedSceneAlone) {
    ASSERT_TRUE(SceneLoader::LoadScene("Lobby"));
    // The second string is a fragment to look for in the logged error. Scenes/../Lobby would lead
    // to a scene file that exists, but a name with a parent step is refused all the same.
    const std::pair<std::string, std::string> cases[] = {
        {"Scenes/Missing", "scene \"Scenes/Missing\" was not found (looked in: built-in resources)"},
        {"Broken", "scene \"Broken\" from built-in resources is malformed: template 'Broken'"},
        {"../outside", "not a relative path"},
        {"/etc/passwd", "not a relative path"},
        {"Scenes/../Lobby", "not a relative path"},
        {"Scenes\\Main", "not a relative path"},
        {"", "not a relative path"},
    };
    for (auto& [name, part] : cases) {
        SCOPED_TRACE(name);
        // Emptied per case so that the count of one below belongs to this name alone.
        errors.clear();
        EXPECT_FALSE(SceneLoader::LoadScene(name));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(part), std::string::npos) << errors[0];
    }
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Lobby");
    EXPECT_NE(Scene::FindObject("Lobby"), nullptr);
    EXPECT_TRUE(SceneLoader::IsValidSceneName("Scenes/Main"));
}

TEST_F(SceneLoaderTest, AsyncLoadHoldsAtNinetyPercentUntilActivationIsAllowed) {
    auto op = SceneLoader::LoadSceneAsync("Scenes/Main");
    // Must be set before the first frame runs, since a load that is free to activate can finish
    // within one frame.
    op->SetAllowSceneActivation(false);
    EXPECT_EQ(op->Progress(), 0.0f);
    Take();
    Frame();
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    Frames(3);
    EXPECT_FALSE(op->IsDone());
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    // No scene was loaded earlier in this test, so the active name stays empty while the load is
    // held, and no object of the new scene wakes.
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "");
    EXPECT_TRUE(Take().empty());

    op->SetAllowSceneActivation(true);
    Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Succeeded());
    EXPECT_EQ(op->Progress(), 1.0f);
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Scenes/Main");
    EXPECT_EQ(Take(), (Journal{"Awake:boot", "OnEnable:boot", "Awake:panel", "OnEnable:panel"}));
}

// The scene-change task of a persistent manager: wait for 0.9, allow, wait for the switch.
Task SwitchScene(Journal& j, std::string name) {
    // The name is a by-value parameter and lives in the coroutine frame across waits. The journal
    // is a reference, so it has to outlive the task.
    auto op = SceneLoader::LoadSceneAsync(name);
    op->SetAllowSceneActivation(false);
    // A load at 0 waits a frame and is looked at again; at 0.9 it is released and awaited, after
    // which IsDone() ends the loop. A load that fails during the waiting also leaves through this
    // condition.
    while (!op->IsDone()) {
        if (op->Progress() < 0.9f) {
            co_await EndOfFrame();
            continue;
        }
        op->SetAllowSceneActivation(true);
        co_await op;
    }
    j.push_back("switched to " + SceneLoader::ActiveSceneName());
    co_await EndOfFrame();
    // Reached only if the task is still alive a frame after the old scene was destroyed.
    j.push_back("one frame later");
}

TEST_F(SceneLoaderTest, APersistentTaskDrivesAnAsyncSwitchToTheEnd) {
    SceneObject* host = SceneObject::Create("Host");
    // The task belongs to a component on Host. Without this mark the switch would destroy Host and
    // stop the task halfway.
    host->MarkPersistent();
    Recorder* manager = Record(host, "M");
    ASSERT_TRUE(SceneLoader::LoadScene("Lobby"));
    Take();
    manager->StartTask(SwitchScene(journal, "Scenes/Main"));
    // The limit of 10 frames turns a stuck task into a failed comparison instead of an endless
    // loop.
    for (int i = 0; i < 10 && manager->RunningTaskCount() > 0; ++i) Frame();
    EXPECT_EQ(Take(), (Journal{"M.Start", "OnDestroy:lobby", "Awake:boot", "OnEnable:boot", "Awake:panel",
                               "OnEnable:panel", "switched to Scenes/Main", "one frame later"}));
}

TEST_F(SceneLoaderTest, AsyncLoadsQueueAndAFailedOneCompletesWithItsError) {
    auto missing = SceneLoader::LoadSceneAsync("Nowhere");
    auto first = SceneLoader::LoadSceneAsync("Lobby");
    first->SetAllowSceneActivation(false);
    auto second = SceneLoader::LoadSceneAsync("Scenes/Main");
    // Enough frames for the missing scene to fail and for the queue to move on to the next load,
    // which then holds at its activation.
    Frames(2);
    EXPECT_TRUE(missing->IsDone());
    EXPECT_NE(missing->Error().find("was not found"), std::string::npos);
    EXPECT_TRUE(Logged("LoadSceneAsync: scene \"Nowhere\" was not found"));
    EXPECT_FALSE(second->IsDone());  // behind the held one
    EXPECT_EQ(second->Progress(), 0.0f);
    first->SetAllowSceneActivation(true);
    Frame();
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Lobby");
    Frame();
    EXPECT_TRUE(second->IsDone());
    EXPECT_EQ(SceneLoader::ActiveSceneName(), "Scenes/Main");
}

TEST_F(SceneLoaderTest, AddedSourcesAreAskedInOrder) {
    std::vector<std::string> asked;
    // Returning nullopt means this source does not have the scene, and the next one is asked. The
    // lambda refers to a local vector, so the source is removed again before the test ends.
    int id = SceneLoader::AddSource("bundle", [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        if (name == "Lobby") return std::string(R"({"children": [{"name": "FromBundle"}]})");
        return std::nullopt;
    }, true);
    ASSERT_TRUE(SceneLoader::LoadScene("Lobby"));
    EXPECT_NE(Scene::FindObject("FromBundle"), nullptr);
    ASSERT_TRUE(SceneLoader::LoadScene("Scenes/Main"));  // the bundle has none: built-in
    EXPECT_EQ(asked, (std::vector<std::string>{"Lobby", "Scenes/Main"}));
    EXPECT_FALSE(SceneLoader::LoadScene("Neither"));
    EXPECT_TRUE(Logged("(looked in: bundle, built-in resources)"));
    SceneLoader::RemoveSource(id);
    // The same name now yields the built-in text, whose root is called Lobby rather than
    // FromBundle.
    ASSERT_TRUE(SceneLoader::LoadScene("Lobby"));
    EXPECT_NE(Scene::FindObject("Lobby"), nullptr);
}

}  // namespace
}  // namespace velora::test
