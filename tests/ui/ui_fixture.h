// A fresh engine on a manual clock with the shipped built-in resources (dialog templates, sprites),
// the first scene's UI objects made by hand, the UI manager on a host object, a fixed local zone and
// wall clock, and a journal of the Weihu_finish events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/ResouseManager.h"
#include "engine/Application.h"
#include "engine/AssetTypes.h"
#include "engine/Config.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/asset_fixture.h"
#include "engine/engine_fixture.h"
#include "support/TempFolder.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIComponents.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"
#include "shell/Multiple.h"
#include "ui/CSUIManager.h"
#include "ui/NetWorkError.h"
#include "ui/SysPrompt.h"
#include "util/DateTime.h"

namespace velora::test {

// 2026-03-01 13:05:00 at UTC+8, the tests' "now" on the wall clock.
inline constexpr std::int64_t kNowMillis = 1772341500000;  // 2026-03-01 05:05:00 UTC
// Seconds, not milliseconds: 8 * 3600 = 28800, which turns the 05:05 UTC of kNowMillis into 13:05
// local time.
inline constexpr std::int64_t kZoneOffset = 8 * 3600;

// SetUp builds the whole UI environment before each test and TearDown puts the process-wide hooks
// back. The event listener and the clock both capture this fixture, so neither may outlive it.
class UiTest : public EngineTest {
protected:
    void SetUp() override {
        // The recursive copy creates only its last folder, builtin, so app has to exist before it
        // runs.
        fs::create_directories(dir / "app");
        fs::copy(fs::path(VELORA_SOURCE_DIR) / "content/builtin", dir / "app/builtin",
                 fs::copy_options::recursive);
        Application::SetDataFolder((dir / "app").string());
        RegisterEngineAssetTypes();
        RegisterUiComponents();
        RegisterUiFramework();
        Multiple::InitValueDic();
        TimeSource::SetZone(std::make_shared<FixedOffsetZone>(kZoneOffset));
        // The clock reports microseconds, hence the factor: 1772341500000 becomes
        // 1772341500000000. It reads wallMillis at each call, so a test moves the time by
        // assigning to that field.
        TimeSource::SetClock([this] { return wallMillis * 1000; });
        GameEvent::RegisterEvent("UiTest", Weihu_finish, [this](const ValueList& args) {
            ++weihuFinished;
            finishArgs = args.size();
        });
        MakeFirstSceneObjects();
    }

    void TearDown() override {
        GameEvent::RemoveEvent("UiTest");
        TimeSource::SetZone(nullptr);
        TimeSource::SetClock({});
        GameConfig::ResetForTests();
        ResouseManager::ResetForTests();
        Resources::ResetForTests();
        Application::SetOpenURLHandler({});
        Config::Clear();
    }

    // The UI objects of the first scene, all but `skip`, then the manager on its host object.
    void MakeFirstSceneObjects(const std::string& skip = "") {
        // Gives back null for the skipped name, which is why callers that add a further component
        // test the result first. The empty default equals none of the names, so nothing is left
        // out.
        const auto make = [&](const char* name, int sortOrder) -> SceneObject* {
            if (skip == name) return nullptr;
            SceneObject* o = SceneObject::Create(name);
            o->EnsureLayoutRect();
            if (sortOrder != kNoCanvas) o->AddComponent<Canvas>()->sortOrder = sortOrder;
            return o;
        };
        make("Canvas", 0);
        make("CanvasSys", 100);
        make("CanvasKVTUI", 50);
        if (SceneObject* cam = make("UICamera", kNoCanvas)) cam->AddComponent<Camera>();
        if (SceneObject* cam = make("SSCamera", kNoCanvas)) cam->AddComponent<Camera>();
        make("CanvasSS", -10);
        if (SceneObject* es = make("EventSystem", kNoCanvas)) es->AddComponent<EventSystem>();
        // The host is created directly, so skip cannot leave it out. A second call points host and
        // manager at new objects but does not destroy the earlier ones.
        host = SceneObject::Create("GameManager");
        manager = host->AddComponent<CSUIManager>();
    }

    // Null while the manager has no such root; the manager itself must already exist.
    SceneObject* SysCanvas() const { return manager->UI_RootUp ? manager->UI_RootUp->OwnerPtr() : nullptr; }
    SceneObject* ScreenCanvas() const { return manager->UI_Root ? manager->UI_Root->OwnerPtr() : nullptr; }
    // The live children of an object, by name.
    static std::vector<std::string> ChildNames(const SceneObject* o) {
        // A null object gives an empty list. Destroyed children can still be listed by their
        // parent, so they are filtered out here.
        std::vector<std::string> names;
        if (o)
            for (SceneObject* c : o->Children())
                if (!c->IsDestroyed()) names.push_back(c->Name());
        return names;
    }
    static std::string TextOf(const SceneObject* root, const std::string& path) {
        SceneObject* o = root ? root->Find(path) : nullptr;
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        // A missing root, path or Text component yields a marker with the path in it, so a failed
        // comparison shows where the lookup stopped.
        return t ? t->GetText() : "<no text at " + path + ">";
    }
    static bool Shown(const SceneObject* root, const std::string& path) {
        SceneObject* o = root ? root->Find(path) : nullptr;
        // False covers a missing object as well as a hidden one, so a false result alone does not
        // prove that the path exists.
        return o && o->ActiveInHierarchy();
    }

    // Marks an object that gets no Canvas; it must differ from the real sort orders, which run
    // here from -10 to 100.
    static constexpr int kNoCanvas = -1000;
    test::TempFolder dir{"ui"};
    SceneObject* host = nullptr;
    CSUIManager* manager = nullptr;
    std::int64_t wallMillis = kNowMillis;
    int weihuFinished = 0;
    // Starts at 99 so that an event with zero arguments can be told from no event at all.
    std::size_t finishArgs = 99;
};

}  // namespace velora::test
