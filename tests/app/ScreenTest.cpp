// Pictures of the screen from the real executable with the shipped application package: a dialog
// built by a `velora lua` script, clicked through injected input and written with --screenshot; an
// unwritable screenshot path; and the preview window under a virtual display, clicked with xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/Texture.h"

namespace fs = std::filesystem;

namespace velora {
namespace {

struct Folder {
    fs::path root = fs::temp_directory_path() / ("velora-screen-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    static inline int counter = 0;
    Folder() { fs::create_directories(root); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(root / name, std::ios::binary) << text;
        return (root / name).string();
    }
};

struct Child {
    pid_t pid = -1;
    int out = -1, err = -1;
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    Child c;
    c.pid = ::fork();
    if (c.pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    c.out = out[0];
    c.err = err[0];
    return c;
}

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Result {
    int code = -1;
    std::string out, err;
};

Result Velora(std::vector<std::string> args) {
    args.insert(args.begin(), VELORA_EXE);
    Child c = Spawn(args);
    Result r;
    r.out = ReadAll(c.out);
    r.err = ReadAll(c.err);
    ::close(c.out);
    ::close(c.err);
    r.code = Wait(c.pid);
    return r;
}

std::unique_ptr<Texture> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto t = Texture::Decode("shot.png", bytes, &error);
    EXPECT_NE(t, nullptr) << path << ": " << error;
    return t;
}

void ExpectPixel(const Texture& t, int x, int y, Color want, const char* what) {
    const Color c = t.GetPixel(x, y);
    EXPECT_NEAR(c.r, want.r, 0.02) << what;
    EXPECT_NEAR(c.g, want.g, 0.02) << what;
    EXPECT_NEAR(c.b, want.b, 0.02) << what;
    EXPECT_NEAR(c.a, want.a, 0.02) << what;
}

// A dialog: a white game screen, a half-black backdrop on a higher canvas, a light panel with a title
// and a green confirm button whose listener counts clicks.
constexpr const char* kDialogScript = R"lua(
SceneObject.Create("EventSystem"):AddComponent("EventSystem")
local game = SceneObject.Create("Canvas")
game:AddComponent("Canvas")
local function stretch(o) local r = o:EnsureLayoutRect() r.anchorMin = Vec2(0, 0) r.anchorMax = Vec2(1, 1) r.sizeDelta = Vec2(0, 0) return r end
local ground = SceneObject.Create("Ground", game) stretch(ground)
ground:AddComponent("Image").color = Color(1, 1, 1, 1)
local sys = SceneObject.Create("CanvasSys")
sys:AddComponent("Canvas").sortOrder = 100
local backdrop = SceneObject.Create("Backdrop", sys) stretch(backdrop)
backdrop:AddComponent("Image").color = Color(0, 0, 0, 0.5)
local panel = SceneObject.Create("Panel", sys)
panel:EnsureLayoutRect().sizeDelta = Vec2(800, 500)
panel:AddComponent("Image").color = Color(0.9, 0.9, 0.9, 1)
local title = SceneObject.Create("Title", panel)
local tr = title:EnsureLayoutRect() tr.sizeDelta = Vec2(760, 100) tr.anchoredPosition = Vec2(0, 150)
local t = title:AddComponent("Text")
t.text = "Update available" t.fontSize = 60 t.color = Color(0, 0, 0, 1) t.alignment = TextAnchor.MiddleCenter
local ok = SceneObject.Create("Confirm", panel)
local br = ok:EnsureLayoutRect() br.sizeDelta = Vec2(300, 100) br.anchoredPosition = Vec2(0, -150)
ok:AddComponent("Image").color = Color(0, 0.6, 0, 1)
local clicks = 0
ok:AddComponent("Button"):AddListener(function() clicks = clicks + 1 end)
EventSystem.Click("CanvasSys/Panel/Confirm")
coroutine.yield()
print("clicks " .. clicks)
)lua";

TEST(VeloraScreen, LuaScreenshotShowsTheDialogOverTheDimmedBackdrop) {
    Folder f;
    const std::string script = f.Write("dialog.lua", kDialogScript);
    const std::string png = (f.root / "dialog.png").string();
    Result r = Velora({"lua", "--data", (f.root / "data").string(), "--screen", "1080x1920", "-q", "--screenshot", png, script});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("clicks 1"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("font"), std::string::npos) << r.err;  // the package's font was found
    auto shot = ReadPng(png);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->Width(), 1080);
    ASSERT_EQ(shot->Height(), 1920);
    // Texture rows count from the bottom, as the screen's do.
    ExpectPixel(*shot, 20, 20, {0.5f, 0.5f, 0.5f, 1}, "backdrop over the white ground");
    ExpectPixel(*shot, 139, 960, {0.5f, 0.5f, 0.5f, 1}, "left of the panel");
    ExpectPixel(*shot, 140, 960, {0.9f, 0.9f, 0.9f, 1}, "the panel's left edge");
    ExpectPixel(*shot, 540, 810, {0, 0.6f, 0, 1}, "the button's centre");
    ExpectPixel(*shot, 390, 760, {0, 0.6f, 0, 1}, "the button's lower-left pixel");
    ExpectPixel(*shot, 389, 760, {0.9f, 0.9f, 0.9f, 1}, "left of the button");
    int dark = 0;
    for (int y = 1060; y < 1160; ++y)
        for (int x = 160; x < 920; ++x) dark += shot->GetPixel(x, y).r < 0.3f;
    EXPECT_GT(dark, 2000) << "the title's glyphs";
}

TEST(VeloraScreen, AnUnwritableScreenshotPathIsAnErrorLineAndExitOne) {
    Folder f;
    Result run = Velora({"run", "--data", (f.root / "data").string(), "-q", "--frames", "2", "--screenshot",
                         "/nonexistent/folder/shot.png"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("velora run: cannot write '/nonexistent/folder/shot.png'"), std::string::npos) << run.err;
    const std::string script = f.Write("empty.lua", "print('done')\n");
    Result lua = Velora({"lua", "--data", (f.root / "data").string(), "-q", "--screenshot", "/nonexistent/folder/x.png", script});
    EXPECT_EQ(lua.code, 1);
    EXPECT_NE(lua.err.find("velora lua: cannot write '/nonexistent/folder/x.png'"), std::string::npos) << lua.err;
    const std::string good = (f.root / "run.png").string();
    EXPECT_EQ(Velora({"run", "--data", (f.root / "data").string(), "-q", "--frames", "1", "--screenshot", good}).code, 0);
    EXPECT_TRUE(fs::exists(good));
}

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the child's stdout until `text` appears or the stream ends.
bool ReadUntil(int fd, std::string& out, const std::string& text) {
    char buf[512];
    while (out.find(text) == std::string::npos) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// The window's script: a red button over the left half that turns green when clicked.
constexpr const char* kWindowScript = R"lua(
SceneObject.Create("EventSystem"):AddComponent("EventSystem")
local canvas = SceneObject.Create("Canvas")
canvas:AddComponent("Canvas")
local b = SceneObject.Create("Button", canvas)
local r = b:EnsureLayoutRect() r.anchorMin = Vec2(0, 0) r.anchorMax = Vec2(0.5, 1) r.sizeDelta = Vec2(0, 0)
local image = b:AddComponent("Image")
image.color = Color(1, 0, 0, 1)
local clicked = false
b:AddComponent("Button"):AddListener(function() clicked = true image.color = Color(0, 1, 0, 1) end)
coroutine.yield()
print("ready") io.stdout:flush()
for i = 1, 900 do
  coroutine.yield()
  if clicked then break end
end
coroutine.yield() coroutine.yield()
local p = ScreenBuffer.GetPixel(50, 150)
print(clicked and "clicked" or "not clicked", string.format("shown %.1f %.1f %.1f", p.r, p.g, p.b))
)lua";

TEST(VeloraWindow, XdotoolClickOnTheWindowRunsTheButtonAndChangesThePicture) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both); the window test needs a virtual display";
    }
    Folder f;
    const int display = 50 + static_cast<int>(::getpid() % 400);
    const std::string name = ":" + std::to_string(display);
    Child x = Spawn({"Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start on " << name;

    const std::string script = f.Write("window.lua", kWindowScript);
    const std::string displayEnv = "DISPLAY=" + name;
    Child v = Spawn({VELORA_EXE, "lua", "--data", (f.root / "data").string(), "--screen", "200x300", "--window", "-q",
                     "--frames", "1200", script},
                    {displayEnv});
    std::string out;
    const bool ready = ReadUntil(v.out, out, "ready");
    if (ready) {
        const std::string click = "DISPLAY=" + name +
                                  " xdotool search --sync --name '^velora$' mousemove --window %1 50 150 click 1 >/dev/null 2>&1";
        EXPECT_EQ(std::system(click.c_str()), 0);
    }
    out += ReadAll(v.out);
    const std::string err = ReadAll(v.err);
    const int code = Wait(v.pid);
    ::kill(x.pid, SIGTERM);
    Wait(x.pid);
    ::close(x.out);
    ::close(x.err);
    ASSERT_TRUE(ready) << out << err;
    EXPECT_EQ(code, 0) << err;
    EXPECT_NE(out.find("clicked\tshown 0.0 1.0 0.0"), std::string::npos) << out << err;
}

}  // namespace
}  // namespace velora
