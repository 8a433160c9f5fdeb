// Typing into a field in the real executable with the shipped application package: a `velora lua`
// script builds fields from the factory, clicks them and types through injected input, and the
// screenshot shows the typed text and the grown field.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Texture.h"

namespace fs = std::filesystem;

namespace velora {
namespace {

struct Result {
    int code = -1;
    std::string out, err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

Result Velora(std::vector<std::string> args) {
    args.insert(args.begin(), VELORA_EXE);
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Result r;
    r.out = ReadAll(out[0]);  // the script prints little: stderr cannot fill up meanwhile
    r.err = ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

constexpr const char* kScript = R"lua(
SceneObject.Create("EventSystem"):AddComponent("EventSystem")
local canvas = SceneObject.Create("Canvas")
canvas:AddComponent("Canvas")
local function key(k) EventSystem.Key(k, true) EventSystem.Key(k, false) end

local name = InputControlsFactory.CreateInputField(canvas)
local nr = name:EnsureLayoutRect()
nr.sizeDelta = Vec2(600, 80) nr.anchoredPosition = Vec2(0, 300)
local field = name:GetComponent("InputField")
field.textComponent.fontSize = 40
field.textComponent.color = Color(0, 0, 0, 1)
local submitted = ""
field.onSubmit = function(text) submitted = text end
EventSystem.Click(name)
coroutine.yield()
EventSystem.Text("hello wrld")
key(KeyCode.LeftArrow) key(KeyCode.LeftArrow) key(KeyCode.LeftArrow)
EventSystem.Text("o")
key(KeyCode.Return)
coroutine.yield()
print("value " .. field.text)
print("submitted " .. submitted)

local note = InputControlsFactory.CreateInputFieldEx(canvas)
local er = note:EnsureLayoutRect()
er.sizeDelta = Vec2(600, 60) er.anchoredPosition = Vec2(0, -100)
local ex = note:GetComponent("InputFieldEx")
ex.AdaptType = RectAdaptType.AdaptHeight
ex.lineType = InputField.LineType.MultiLineNewline
ex.textComponent.fontSize = 40
EventSystem.Click(note)
coroutine.yield()
EventSystem.Text("one") key(KeyCode.Return) EventSystem.Text("two") key(KeyCode.Return) EventSystem.Text("three")
coroutine.yield()
print("lines " .. ex.lineCount .. " height " .. math.floor(er.sizeDelta.y + 0.5) .. " preferred " .. math.floor(ex.preferredHeight + 0.5))
)lua";

TEST(VeloraInputField, ALuaScriptTypesIntoFieldsThroughInjectedInput) {
    const fs::path root = fs::temp_directory_path() / ("velora-input-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const std::string script = (root / "type.lua").string();
    std::ofstream(script) << kScript;
    const std::string png = (root / "shot.png").string();
    Result r = Velora({"lua", "--data", (root / "data").string(), "--screen", "800x1000", "--screenshot", png, script});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("value hello world\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("submitted hello world\n"), std::string::npos) << r.out;
    EXPECT_NE((r.out + r.err).find("UpdateLabel                      lineCount          3"), std::string::npos) << r.out << r.err;
    const std::size_t at = r.out.find("lines 3 height ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int height = 0, preferred = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "lines 3 height %d preferred %d", &height, &preferred), 2);
    EXPECT_EQ(height, preferred);
    EXPECT_GT(height, 120);  // three lines of 40

    // The first field shows dark glyphs on its white background.
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto shot = Texture::Decode("shot.png", bytes, &error);
    ASSERT_NE(shot, nullptr) << error;
    int dark = 0, white = 0;
    for (int y = 770; y < 830; ++y)
        for (int x = 110; x < 690; ++x) {
            const Color c = shot->GetPixel(x, y);
            dark += c.r < 0.3f;
            white += c.r > 0.95f;
        }
    EXPECT_GT(dark, 300) << "typed glyphs";
    EXPECT_GT(white, 10000) << "the field's background";
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace velora
