// The native layer's substitute: what the table allows, how it fails on bad input (one clear log line
// and an error of the call, never a crash), and when callback messages arrive.
#include "device_fixture.h"

namespace velora::test {
namespace {

// Exercises the static NativeBridge on top of the DeviceTest fixture, which reloads the package's
// answer table before each test, so a test overrides only the answers it is about. Invoke and Call
// answer at once or throw NativeError, while Send and the system notices only queue something that
// a later Frame() delivers. Most tests therefore check that nothing has arrived, step a frame,
// then check what came and in which order. Several compare the captured log line by line, so any
// extra line logged in the same test makes them fail.
const NativeObject kActivity("currentActivity");

using NativeBridgeTest = DeviceTest;

struct BadCall {
    const char* answers;  // JSON merged over the package's table
    const char* method;
    NativeType result;
    // The same text is expected twice: as what() of the thrown error and as the log line.
    const char* logLine;
};

// "SDK_Lgoin_void_0" and the like: the method, the expected result, the row.
std::string CaseName(const ::testing::TestParamInfo<BadCall>& info) {
    // Rows 1 and 2 both ask GetOSVersion as Int, so without the index their names would be equal,
    // and gtest needs unique names within a suite.
    return std::string(info.param.method) + "_" + NativeTypeName(info.param.result) + "_" + std::to_string(info.index);
}

class BadCalls : public DeviceTest, public ::testing::WithParamInterface<BadCall> {};

// Each row starts from the package's table, replaces at most one answer in it and makes one call
// that has to throw.
TEST_P(BadCalls, FailWithOneLogLineAndAreStillRecorded) {
    const BadCall& c = GetParam();
    std::string error;
    // The text is merged, not swapped in: "{}" changes nothing, so the first row fails only
    // because the table has no SDK_Lgoin.
    ASSERT_TRUE(NativeBridge::LoadAnswersText(c.answers, &error)) << error;
    try {
        NativeBridge::Invoke(kActivity, c.method, c.result, {std::string("arg")});
        // Reached only when Invoke returns normally; without it a call that wrongly succeeds would
        // skip the check in the handler unnoticed.
        ADD_FAILURE() << "no error for " << c.method;
    } catch (const NativeError& e) {
        EXPECT_EQ(std::string(e.what()), c.logLine);
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], c.logLine);
    // The call is recorded although it threw, so a test can still see what was attempted.
    ASSERT_EQ(NativeBridge::Calls().size(), 1u);
    EXPECT_EQ(NativeBridge::Calls()[0].method, c.method);
    // Matters for the SDK_Login and TextureCut rows, whose answers carry a "send" list: a call
    // that fails must not queue its messages.
    EXPECT_EQ(NativeBridge::PendingMessageCount(), 0u);
}

// 4294967296 is 2^32, which would become 0 if cut to 32 bits; its row shows that an integer out of
// range is refused like a wrong type. Likewise 1.5 is not rounded for a long, and a boolean is
// refused where no result is expected.
INSTANTIATE_TEST_SUITE_P(
    Substitute, BadCalls,
    ::testing::Values(
        BadCall{"{}", "SDK_Lgoin", NativeType::Void,
                "NativeBridge: no native method \"SDK_Lgoin\" on currentActivity (no answer in the table)"},
        BadCall{R"({"GetOSVersion": "ten"})", "GetOSVersion", NativeType::Int,
                "NativeBridge: the answer for \"GetOSVersion\" on currentActivity is a string, the caller expects int"},
        BadCall{R"({"GetOSVersion": 4294967296})", "GetOSVersion", NativeType::Int,
                "NativeBridge: the answer for \"GetOSVersion\" on currentActivity is an integer, the caller expects int"},
        BadCall{R"({"getAvailMemory": 1.5})", "getAvailMemory", NativeType::Long,
                "NativeBridge: the answer for \"getAvailMemory\" on currentActivity is a number, the caller expects long"},
        BadCall{R"({"SDK_Login": {"answer": true, "send": [["GameManager", "LoginSuccess", "x"]]}})", "SDK_Login",
                NativeType::Void,
                "NativeBridge: the answer for \"SDK_Login\" on currentActivity is a boolean, the caller expects no result"},
        BadCall{R"({"GetCPUABI": null})", "GetCPUABI", NativeType::String,
                "NativeBridge: the answer for \"GetCPUABI\" on currentActivity is nothing, the caller expects string"},
        BadCall{R"({"TextureCut": {"raise": "no picture app", "send": [["GameManager", "TextureCutSucc", "a"]]}})",
                "TextureCut", NativeType::Void, "NativeBridge: \"TextureCut\" on currentActivity raised: no picture app"}),
    CaseName);


// Two of the bad tables also hold a valid "GetOSVersion": 3 ahead of the broken part, which is
// what a partial merge would let through.
TEST_F(NativeBridgeTest, ABadTableIsRefusedWholeWithTheReason) {
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {"{\"GetOSVersion\": 3,", "bad JSON at offset"},
        {"[1, 2]", "expected an object of method name -> answer"},
        {R"({"GetOSVersion": 3, "SDK_Init": [1]})", "method \"SDK_Init\": an answer is null"},
        {R"({"SDK_Login": {"sned": []}})", "unknown key \"sned\""},
        {R"({"SDK_Login": {"send": [["GameManager", "LoginSuccess"]]}})", "three strings"},
        {"{\"ReadConfig\": \"\xC3\x28\"}", "bad JSON"},
    };
    // 33 differs from the 3 in the refused tables, so the read after the loop tells whether either
    // of them got in.
    NativeBridge::SetAnswer("GetOSVersion", {.value = std::int64_t{33}});
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(NativeBridge::LoadAnswersText(c.json, &error)) << c.json;
        // The reason is looked up as a part of the error, so the text around it may vary.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Nothing of a refused table was merged.
    EXPECT_EQ(NativeBridge::Call<std::int32_t>(kActivity, "GetOSVersion"), 33);
    // The third table gave SDK_Init an invalid answer; the entry from the package's table has to
    // survive that.
    EXPECT_TRUE(NativeBridge::HasAnswer("SDK_Init"));
    std::string error;
    EXPECT_FALSE(NativeBridge::LoadAnswers("/nonexistent/answers.json", &error));
    EXPECT_EQ(error, "cannot read the native answers file '/nonexistent/answers.json'");
}

TEST_F(NativeBridgeTest, AnAnswersMessagesArriveOnTheNextFrameNotDuringTheCall) {
    DeviceInteract& receiver = Receiver();
    std::vector<std::pair<int, std::string>> results;
    receiver.RegisterDelegate([&](std::int32_t code, const std::string& text) { results.emplace_back(code, text); });
    // Passes before anything is queued, so the frame after the call is the only one that can
    // deliver.
    Frame();
    NativeBridge::SetAnswer("SDK_Login", {.send = {{"GameManager", "LoginFail", "one"}, {"GameManager", "LoginSuccess", "two"}}});
    NativeBridge::Call(kActivity, "SDK_Login", {std::string("x")});
    EXPECT_TRUE(results.empty());
    Frame();
    // LoginFail arrives as code 4 and LoginSuccess as code 3, in the order of the send list and
    // not sorted by code.
    EXPECT_EQ(results, (std::vector<std::pair<int, std::string>>{{4, "one"}, {3, "two"}}));
}

// A receiver that sends from its handler: the message waits for the frame after.
struct Echo : Component {
    int seen = 0;
    // Returning true reports the message as handled; false leaves it unhandled by this component.
    bool OnMessage(std::string_view name, const Value& arg) override {
        if (name != "Ping") return false;
        ++seen;
        NativeBridge::Send("Echo", "Ping", arg.AsString());
        return true;
    }
};

// Each handled Ping queues exactly one more, so the count equals the frames stepped: 1 after the
// first, 3 after two more. Delivering new messages within the same frame would keep this loop
// going without end.
TEST_F(NativeBridgeTest, AMessageSentWhileMessagesAreDeliveredWaitsForTheNextFrame) {
    Echo* echo = engine->CreateObject("Echo")->AddComponent<Echo>();
    NativeBridge::Send("Echo", "Ping", "");
    Frame();
    EXPECT_EQ(echo->seen, 1);
    Frame(2);
    EXPECT_EQ(echo->seen, 3);
}

TEST_F(NativeBridgeTest, MessagesToAMissingOrInactiveObjectOrWithoutReceiverAreLoggedAndDropped) {
    // The object exists, yet the log line is the same as for a name that was never created.
    engine->CreateObject("Hidden")->SetActive(false);
    engine->CreateObject("Plain");
    NativeBridge::Send("Nobody", "LoginSuccess", "a");
    NativeBridge::Send("Hidden", "LoginSuccess", "b");
    NativeBridge::Send("Plain", "LoginSuccess", "c");
    Frame();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                             "NativeBridge: no active scene object \"Nobody\" for the message \"LoginSuccess\"; dropped",
                             "NativeBridge: no active scene object \"Hidden\" for the message \"LoginSuccess\"; dropped",
                             "NativeBridge: no component of \"Plain\" handles the message \"LoginSuccess\"; dropped"}));
    EXPECT_EQ(NativeBridge::PendingMessageCount(), 0u);
    Frame();
    // A further frame adds no line, so dropped messages are not kept for another try.
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(NativeBridgeTest, SendIsSafeFromOtherThreads) {
    struct Counter : Component {
        int n = 0;
        // The increment runs only for "Tick", and its result is above zero, so the expression also
        // reports the message as handled.
        bool OnMessage(std::string_view name, const Value&) override { return name == "Tick" && ++n > 0; }
    };
    Counter* counter = engine->CreateObject("Counter")->AddComponent<Counter>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i) NativeBridge::Send("Counter", "Tick", "");
        });
    // All senders finish before the frame, so every message is queued by then and n is touched by
    // this thread alone.
    for (std::thread& t : threads) t.join();
    Frame();
    // 4 threads with 250 messages each; a smaller count would mean that concurrent sends lost
    // some, or that one frame does not empty the queue.
    EXPECT_EQ(counter->n, 1000);
}

TEST_F(NativeBridgeTest, TheSystemsPauseAndFocusNoticesReachTheReceiverInOrderWithMessages) {
    DeviceInteract& receiver = Receiver();
    std::vector<std::string> seen;
    receiver.RegisterDelegate([&](std::int32_t code, const std::string&) { seen.push_back("code " + std::to_string(code)); });
    for (int id : {G_ApplicationPause, G_ApplicationResume})
        GameEvent::RegisterEvent("test", id, [&, id](const ValueList& a) {
            seen.push_back(std::to_string(id) + (a.at(0).AsBool() ? " true" : " false"));
        });
    Frame();
    NativeBridge::SendApplicationFocus(false);
    NativeBridge::SendApplicationPause(true);
    NativeBridge::Send("GameManager", "LoginSuccess", "");
    NativeBridge::SendApplicationPause(false);
    EXPECT_TRUE(seen.empty());
    Frame();
    // The pause notices show up as event 61 and the focus notice as 62. The login message sits
    // between the two pause notices just as it was sent, so notices and messages keep one common
    // order.
    EXPECT_EQ(seen, (std::vector<std::string>{"62 false", "61 true", "code 3", "61 false"}));
}

TEST_F(NativeBridgeTest, ANullTargetIsAnErrorOfTheCall) {
    // SDK_Init has an answer in the package's table, so the error can only come from the null
    // target.
    EXPECT_THROW(NativeBridge::Call(NativeObject(), "SDK_Init", {std::string("x")}), NativeError);
    EXPECT_TRUE(Logged("NativeBridge: call of \"SDK_Init\" on a null object"));
}

}  // namespace
}  // namespace velora::test
