// The callback receiver: each native message's effect, focus and pause reports, the action queue, and
// its place on the manager host.
#include <atomic>
#include <thread>

#include "device_fixture.h"

namespace velora::test {
namespace {

using DeviceInteractTest = DeviceTest;

struct Events {
    std::vector<std::pair<int, ValueList>> seen;
    explicit Events(std::initializer_list<int> ids) {
        for (int id : ids)
            GameEvent::RegisterEvent("test", id, [this, id](const ValueList& args) { seen.emplace_back(id, args); });
    }
};

TEST_F(DeviceInteractTest, AccountMessagesCallTheHandlerWithTheirCode) {
    const std::pair<const char*, int> cases[] = {
        {"SwitchAccountSuccess", 1}, {"BindAccountSuccess", 2}, {"LoginSuccess", 3}, {"LoginFail", 4},
        {"LogoutSuccess", 7},        {"SwitchSuccess", 8},      {"CustomFunction", 9}};
    DeviceInteract& receiver = Receiver();
    Events events{G_LowMem, G_EnginePause, G_EngineResume, G_Notice_Call, G_TextureCut};
    std::vector<std::pair<int, std::string>> results;
    receiver.RegisterDelegate([&](std::int32_t code, const std::string& text) { results.emplace_back(code, text); });
    for (const auto& [message, code] : cases) {
        results.clear();
        EXPECT_TRUE(receiver.Owner().SendMessage(message, Value(std::string("t-") + message)));
        EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{{code, std::string("t-") + message}})) << message;
    }
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(DeviceInteractTest, WithoutAHandlerAccountResultsAreLostWithoutATrace) {
    DeviceInteract& receiver = Receiver();
    Events events{G_LowMem, G_Notice_Call};
    EXPECT_TRUE(receiver.Owner().SendMessage("LoginFail", Value("x")));
    EXPECT_TRUE(events.seen.empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DeviceInteractTest, NoticeMessagesRaiseTheirEventWithTheTextWhetherOrNotAHandlerIsThere) {
    const struct {
        const char* message;
        int event;
        const char* logLine;
    } cases[] = {
        {"LowMem", G_LowMem, nullptr},
        {"EnginePause", G_EnginePause, nullptr},
        {"EngineResume", G_EngineResume, nullptr},
        {"Notice_Call", G_Notice_Call, "--------------------*************-------------- DeviceInteract Notice_Call"},
        {"TextureCutSucc", G_TextureCut,
         "--------------------*************-------------- DeviceInteract TextureCutSucc      crop_01.jpg"},
    };
    DeviceInteract& receiver = Receiver();
    Events events{G_LowMem, G_EnginePause, G_EngineResume, G_Notice_Call, G_TextureCut};
    int handled = 0;
    for (bool withHandler : {false, true}) {
        if (withHandler) receiver.RegisterDelegate([&](std::int32_t, const std::string&) { ++handled; });
        for (const auto& c : cases) {
            events.seen.clear();
            log.entries.clear();
            receiver.Owner().SendMessage(c.message, Value("crop_01.jpg"));
            ASSERT_EQ(events.seen.size(), 1u) << c.message;
            EXPECT_EQ(events.seen[0].first, c.event);
            ASSERT_EQ(events.seen[0].second.size(), 1u);
            EXPECT_EQ(events.seen[0].second[0].AsString(), "crop_01.jpg");
            EXPECT_EQ(log.Lines(), c.logLine ? std::vector<std::string>{c.logLine} : std::vector<std::string>{});
        }
    }
    EXPECT_EQ(handled, 0);
}

TEST_F(DeviceInteractTest, FocusAndPauseAreReportedWithTheirFlag) {
    Receiver();
    Events events{G_ApplicationPause, G_ApplicationResume};
    Frame();  // started components take the application's notices
    engine->SendApplicationFocus(false);
    engine->SendApplicationPause(true);
    engine->SendApplicationPause(false);
    engine->SendApplicationFocus(true);
    ASSERT_EQ(events.seen.size(), 4u);
    const std::pair<int, bool> expected[] = {{62, false}, {61, true}, {61, false}, {62, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(events.seen[i].first, expected[i].first);
        ASSERT_EQ(events.seen[i].second.size(), 1u);
        EXPECT_TRUE(events.seen[i].second[0].IsBool());
        EXPECT_EQ(events.seen[i].second[0].AsBool(), expected[i].second);
    }
}

TEST_F(DeviceInteractTest, ActionsPostedTogetherRunOnePerFrameInOrder) {
    DeviceInteract& receiver = Receiver();
    std::vector<std::pair<int, std::uint64_t>> ran;
    for (int i = 1; i <= 3; ++i) receiver.RunInMainThread([&, i] { ran.emplace_back(i, Time::FrameCount()); });
    EXPECT_TRUE(ran.empty());
    Frame(4);
    ASSERT_EQ(ran.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ran[i].first, i + 1);
    EXPECT_EQ(ran[1].second, ran[0].second + 1);
    EXPECT_EQ(ran[2].second, ran[1].second + 1);
}

TEST_F(DeviceInteractTest, ActionsFromOtherThreadsRunOnTheMainLoopInPostingOrder) {
    DeviceInteract& receiver = Receiver();
    const std::thread::id mainThread = std::this_thread::get_id();
    std::vector<int> ran;
    std::atomic<bool> offMain{false};
    std::thread poster([&] {
        for (int i = 0; i < 50; ++i)
            receiver.RunInMainThread([&, i] {
                if (std::this_thread::get_id() != mainThread) offMain = true;
                ran.push_back(i);
            });
    });
    // The main loop keeps running while the other thread posts.
    for (int frame = 0; frame < 1'000'000 && ran.size() < 50; ++frame) Frame();
    poster.join();
    EXPECT_FALSE(offMain);
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
}

TEST_F(DeviceInteractTest, AnActionThatThrowsEndsOnlyItsFrameStep) {
    DeviceInteract& receiver = Receiver();
    std::vector<int> ran;
    receiver.RunInMainThread([] { throw std::runtime_error("broken action"); });
    receiver.RunInMainThread([&] { ran.push_back(2); });
    Frame();
    EXPECT_TRUE(Logged("broken action"));
    EXPECT_EQ(receiver.QueuedActionCount(), 1u);
    Frame();
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(DeviceInteractTest, TheFirstReceiverStaysTheInstanceAndDestructionDropsTheHandler) {
    DeviceInteract& first = Receiver();
    DeviceInteract* second = engine->CreateObject("Other")->AddComponent<DeviceInteract>();
    EXPECT_EQ(DeviceInteract::Instance(), &first);
    second->RegisterDelegate([](std::int32_t, const std::string&) {});
    engine->DestroyImmediate(second);
    EXPECT_EQ(DeviceInteract::Instance(), &first);

    // Destroyed inside a frame, where the memory stays until the frame ends: the handler is gone.
    struct Destroyer : Component {
        DeviceInteract* target = nullptr;
        bool handlerAfter = true;
        void Update() override {
            Engine::Instance().DestroyImmediate(target);
            handlerAfter = static_cast<bool>(target->sdk_delegate);
        }
    };
    first.RegisterDelegate([](std::int32_t, const std::string&) {});
    Destroyer* destroyer = engine->CreateObject("Destroyer")->AddComponent<Destroyer>();
    destroyer->target = &first;
    Frame();
    EXPECT_FALSE(destroyer->handlerAfter);
    EXPECT_EQ(DeviceInteract::Instance(), nullptr);
}

TEST_F(DeviceInteractTest, TheManagerHostAttachesTheReceiverOnceInItsSlot) {
    RegisterDeviceComponents();
    GameManager& gm = GameManager::Instance();
    gm.Init();
    SceneObject* host = gm.gameManager();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Name(), "GameManager");
    DeviceInteract* receiver = host->GetComponent<DeviceInteract>();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(DeviceInteract::Instance(), receiver);
    gm.Init();
    EXPECT_EQ(host->GetComponents<DeviceInteract>().size(), 1u);
    // The native layer addresses the host object by name.
    std::vector<int> codes;
    receiver->RegisterDelegate([&](std::int32_t code, const std::string&) { codes.push_back(code); });
    NativeBridge::Send("GameManager", "LogoutSuccess", "{}");
    Frame();
    EXPECT_EQ(codes, std::vector<int>{7});
}

}  // namespace
}  // namespace velora::test
