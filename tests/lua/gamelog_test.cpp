// The log forwarder: which levels it keeps, one G_GameLog per entry, ClearLog, its manager slot, and
// handlers that log from inside the event.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "lua/GameLog.h"
#include "shell/GameEventType.h"

namespace velora {
namespace {

class GameLogForwarder : public test::LuaComponentTest {
protected:
    GameLogForwarder() {
        GameEvent::RegisterEvent("test", G_GameLog, [this](const ValueList& args) {
            ++events;
            lastArgCount = static_cast<int>(args.size());
        });
    }
    // A forwarder that has had its first frame.
    GameLog& Started() {
        GameLog* log = host->AddComponent<GameLog>();
        Frame();
        EXPECT_TRUE(log->IsSubscribed());
        return *log;
    }
    int events = 0;
    int lastArgCount = -1;
};

TEST_F(GameLogForwarder, KeepsErrorsAndExceptionsAndRaisesOneEventEach) {
    GameLog* early = host->AddComponent<GameLog>();
    Log::Error("before the first frame");
    EXPECT_TRUE(early->errorLog.empty()) << "subscribes when it starts";
    Object::DestroyImmediate(early);
    GameLog& log = Started();

    struct Case {
        LogLevel level;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{LogLevel::Log, false},
                                           {LogLevel::Warning, false},
                                           {LogLevel::Assert, false},
                                           {LogLevel::Error, true},
                                           {LogLevel::Exception, true}}) {
        SCOPED_TRACE(static_cast<int>(c.level));
        log.ClearLog();
        events = 0;
        Log::Write(c.level, "message", "trace line");
        ASSERT_EQ(log.errorLog.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(events, c.kept ? 1 : 0);
        if (!c.kept) continue;
        EXPECT_EQ(lastArgCount, 0);
        EXPECT_EQ(log.errorLog[0].condition, "message");
        EXPECT_EQ(log.errorLog[0].stacktrace, "trace line");
        EXPECT_EQ(log.errorLog[0].type, c.level);
    }

    log.ClearLog();
    log.ClearLog();  // an empty list is fine
    Log::Error("one");
    Log::Exception("two");
    ASSERT_EQ(log.errorLog.size(), 2u);
    EXPECT_EQ(log.errorLog[0].condition, "one");
    EXPECT_EQ(log.errorLog[1].condition, "two");
    log.ClearLog();
    Log::Error("three");
    ASSERT_EQ(log.errorLog.size(), 1u);
    EXPECT_EQ(log.errorLog[0].condition, "three");
}

TEST_F(GameLogForwarder, AHandlerThatLogsAnErrorIsNotCapturedAgain) {
    const std::string file = (root / "data" / "velora.log").string();
    ASSERT_TRUE(Log::OpenFile(file));
    WriteScript("test/Handler.lua", R"(
        GameEvent.RegisterEvent("handler", GameEventType.G_GameLog, function()
            Log.Error("handler saw " .. #GameManager.Instance.GameLog.errorLog)
            error("the handler fails as well")
        end)
        return true)");
    GameManager::Instance().Init();
    Init();
    Frame();
    GameLog* log = GameManager::Instance().GameLog().Get();
    ASSERT_NE(log, nullptr);
    manager->LoadScript("test/Handler");
    errors.clear();
    events = 0;

    Log::Error("the original failure");
    EXPECT_EQ(events, 1);
    ASSERT_EQ(log->errorLog.size(), 1u);
    EXPECT_EQ(log->errorLog[0].condition, "the original failure");
    Log::CloseFile();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    EXPECT_NE(text.str().find("handler saw 1"), std::string::npos) << "the handler's line still reaches the log";
    Frame();
    EXPECT_EQ(log->errorLog.size(), 1u);
}

TEST_F(GameLogForwarder, TheManagerHostAttachesOneForwarder) {
    GameManager& gm = GameManager::Instance();
    gm.Init();
    GameLog* log = gm.GameLog().Get();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->OwnerPtr(), host);
    gm.Init();
    EXPECT_EQ(host->GetComponents<GameLog>().size(), 1u);
    EXPECT_EQ(gm.GameLog().Get(), log);

    // Destroyed, it leaves the log stream: later entries find no freed subscriber.
    Frame();
    Object::DestroyImmediate(log);
    Log::Error("after the forwarder");
    EXPECT_FALSE(gm.GameLog());
}

}  // namespace
}  // namespace velora
