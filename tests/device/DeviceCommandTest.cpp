// `velora lua` as the emulated phone, as a child process with the shipped application package: a
// script logs in through DeviceUtil, the native layer's substitute answers from the --native file
// with "LoginSuccess", and the scripts' handler runs. Bad answer files and bad calls end cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

class DeviceCommandTest : public ::testing::Test {
protected:
    test::TempFolder dir{"device-cli"};

    std::string Write(const std::string& name, const std::string& text) const { return dir.Write(name, text); }

    // velora lua with the shipped package and a data folder of the test's own, then `rest`.
    test::Finished Lua(const std::vector<std::string>& rest) const {
        std::vector<std::string> args{"lua", "--app", VELORA_APP_PACKAGE, "--data", (dir / "data").string(),
                                      "--frames", "300"};
        args.insert(args.end(), rest.begin(), rest.end());
        return test::RunToEnd(VELORA_EXE, args);
    }
};

constexpr const char* kLoginScript = R"lua(
local results = {}
DeviceUtil.Instance:RegisterDelegate(function(code, text) results[#results + 1] = {code, text} end)
DeviceUtil.Instance:SDKLogin("x")
for _ = 1, 10 do
  if #results > 0 then break end
  coroutine.yield()
end
assert(#results == 1, "no login result")
print("handler", results[1][1], results[1][2])
local call = NativeBridge.Calls()[2]
print("call", call.target, call.method, call.types[1], call.args[1])
print("platform", DeviceUtil.Instance:SDKGetPlatformType())
)lua";

TEST_F(DeviceCommandTest, ALoginAnsweredByTheNativeLayerReachesTheScriptsHandler) {
    const std::string answers = Write("answers.json", R"({
        "SDK_Login": {"send": [["GameManager", "LoginSuccess", "{\"uid\":\"e2e-user\"}"]]},
        "SDK_GetPlatformType": 5
    })");
    const test::Finished r = Lua({"--platform", "AndroidPlayer", "--native", answers, Write("login.lua", kLoginScript)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("handler\t3\t{\"uid\":\"e2e-user\"}\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("call\tcurrentActivity\tSDK_Login\tstring\tx\n"), std::string::npos) << r.out;
    // The package's own table still answers what the file leaves out; the file's entries win.
    EXPECT_NE(r.out.find("platform\t5\n"), std::string::npos) << r.out;
}

TEST_F(DeviceCommandTest, WithoutANativeFileThePackagesPhoneAnswers) {
    const test::Finished r = Lua({"--platform", "AndroidPlayer", Write("login.lua", kLoginScript)});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("handler\t3\t{\"uid\":\"sample-user\""), std::string::npos) << r.out;
}

TEST_F(DeviceCommandTest, AnUnusableNativeFileStopsTheBootWithOneLine) {
    const std::string script = Write("noop.lua", "print('ran')\n");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {(dir / "missing.json").string(), "cannot read the native answers file"},
        {Write("bad.json", "{\"SDK_Login\": [1]}"), "method \"SDK_Login\": an answer is null"},
        {Write("broken.json", "{\"SDK_Login\": "), "bad JSON at offset"},
    };
    for (const auto& c : cases) {
        const test::Finished r = Lua({"--platform", "AndroidPlayer", "--native", c.file, script});
        EXPECT_EQ(r.code, 2) << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("ran"), std::string::npos);
    }
}

TEST_F(DeviceCommandTest, BadCallsAndMessagesAreErrorsTheScriptSurvives) {
    const std::string answers = Write("answers.json", R"({"GetOSVersion": "fourteen"})");
    const std::string script = Write("bad.lua", R"lua(
local d = DeviceUtil.Instance
print("os", pcall(d.GetOSVersion, d))
NativeBridge.Send("NoSuchObject", "LoginSuccess", "{}")
coroutine.yield()
coroutine.yield()
print("still running")
)lua");
    const test::Finished r = Lua({"--platform", "AndroidPlayer", "--native", answers, script});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("os\tfalse\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("is a string, the caller expects int"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NativeBridge: no active scene object \"NoSuchObject\" for the message \"LoginSuccess\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("still running"), std::string::npos) << r.out;
}

TEST_F(DeviceCommandTest, ThePhonesPauseAndFocusChangesBecomeEvents) {
    const std::string script = Write("pause.lua", R"lua(
local seen = {}
GameEvent.RegisterEvent("t", GameEventType.G_ApplicationPause, function(p) seen[#seen + 1] = "pause " .. tostring(p) end)
GameEvent.RegisterEvent("t", GameEventType.G_ApplicationResume, function(f) seen[#seen + 1] = "focus " .. tostring(f) end)
NativeBridge.SendApplicationFocus(false)
NativeBridge.SendApplicationPause(true)
coroutine.yield()
coroutine.yield()
print("events", table.concat(seen, ","))
)lua");
    const test::Finished r = Lua({"--platform", "AndroidPlayer", script});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("events\tfocus false,pause true\n"), std::string::npos) << r.out;
}

TEST_F(DeviceCommandTest, TheDesktopPictureChooserLoadsTheConfiguredFileAsATexture) {
    const std::string answers = Write("answers.json", std::string(R"({"GetSaveFileName": ")") + VELORA_SOURCE_DIR +
                                                          "/content/sample-min/res/lobby/texture/ui/bg.png\"}");
    const std::string script = Write("pick.lua", R"lua(
local width
Util.ReadWinTexture(function(request) width = request.texture.width end)
for _ = 1, 200 do
  if width then break end
  coroutine.yield()
end
print("texture", width)
)lua");
    const test::Finished r = Lua({"--native", answers, script});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("texture\t1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nbg.png\n"), std::string::npos) << r.out;  // the file title is logged
}

}  // namespace
}  // namespace velora
