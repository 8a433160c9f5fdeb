// Pictures of the screen from the real executable with the shipped application package: a dialog
// built by a `velora lua` script, clicked through injected input and written with --screenshot; an
// unwritable screenshot path; and the preview window under a virtual display, clicked with xdotool.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/Texture.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace velora {
namespace {

using namespace std::chrono_literals;

test::Finished Velora(const std::vector<std::string>& args) { return test::RunToEnd(VELORA_EXE, args); }

// A decode failure is recorded as a non-fatal expectation and null is returned, so the caller must
// assert on the result before using it. A file that cannot be opened reaches the decoder as an
// empty buffer, which puts the error next to the path.
std::unique_ptr<Texture> ReadPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable definition; without
    // them it would parse as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto t = Texture::Decode("shot.png", bytes, &error);
    EXPECT_NE(t, nullptr) << path << ": " << error;
    return t;
}

// The tolerance of 0.02 is about five steps of an 8-bit channel (0.02 * 255 = 5.1). Half black
// over white may be stored as 127 or 128, which is 0.498 or 0.502, and both pass as 0.5.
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

// The sampled coordinates follow from the script's layout on a 1080x1920 screen, whose centre is
// (540, 960). The 800x500 panel covers x 140 to 939 and y 710 to 1209. The button sits 150 below
// the centre and the title 150 above it. Changing the screen size or a rectangle in the script
// means working out the samples again.
TEST(VeloraScreen, LuaScreenshotShowsTheDialogOverTheDimmedBackdrop) {
    test::TempFolder f{"screen"};
    const std::string script = f.Write("dialog.lua", kDialogScript);
    const std::string png = (f / "dialog.png").string();
    const test::Finished r = Velora({"lua", "--data", (f / "data").string(), "--screen", "1080x1920", "-q", "--screenshot", png, script});
    ASSERT_EQ(r.code, 0) << r.err;
    // The script clicks the button by its path, yields one frame and then prints the counter, so
    // this shows that the injected click reached the listener once.
    EXPECT_NE(r.out.find("clicks 1"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("font"), std::string::npos) << r.err;  // the package's font was found
    auto shot = ReadPng(png);
    ASSERT_NE(shot, nullptr);
    // The size is asserted before any sampling, because the fixed coordinates below mean nothing
    // on a picture of another size.
    ASSERT_EQ(shot->Width(), 1080);
    ASSERT_EQ(shot->Height(), 1920);
    // Texture rows count from the bottom, as the screen's do.
    ExpectPixel(*shot, 20, 20, {0.5f, 0.5f, 0.5f, 1}, "backdrop over the white ground");
    // The panel's left edge is 540 - 400 = 140, so columns 139 and 140 are the last of the
    // backdrop and the first of the panel. An edge that is off by one pixel fails one of the two
    // checks.
    ExpectPixel(*shot, 139, 960, {0.5f, 0.5f, 0.5f, 1}, "left of the panel");
    ExpectPixel(*shot, 140, 960, {0.9f, 0.9f, 0.9f, 1}, "the panel's left edge");
    ExpectPixel(*shot, 540, 810, {0, 0.6f, 0, 1}, "the button's centre");
    // The corner is half the button's size from its centre: 540 - 300/2 = 390 and 810 - 100/2 =
    // 760.
    ExpectPixel(*shot, 390, 760, {0, 0.6f, 0, 1}, "the button's lower-left pixel");
    ExpectPixel(*shot, 389, 760, {0.9f, 0.9f, 0.9f, 1}, "left of the button");
    int dark = 0;
    // The loops cover the title's 760x100 rectangle, centred at y 960 + 150 = 1110. The panel
    // behind it has a red of 0.9, so only the black glyphs fall under 0.3. The threshold of 2000
    // out of 76000 pixels asks for visible text without depending on exact glyph shapes.
    for (int y = 1060; y < 1160; ++y)
        for (int x = 160; x < 920; ++x) dark += shot->GetPixel(x, y).r < 0.3f;
    EXPECT_GT(dark, 2000) << "the title's glyphs";
}

TEST(VeloraScreen, AnUnwritableScreenshotPathIsAnErrorLineAndExitOne) {
    test::TempFolder f{"screen"};
    const test::Finished run = Velora({"run", "--data", (f / "data").string(), "-q", "--frames", "2", "--screenshot",
                         "/nonexistent/folder/shot.png"});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("velora run: cannot write '/nonexistent/folder/shot.png'"), std::string::npos) << run.err;
    const std::string script = f.Write("empty.lua", "print('done')\n");
    const test::Finished lua = Velora({"lua", "--data", (f / "data").string(), "-q", "--screenshot", "/nonexistent/folder/x.png", script});
    EXPECT_EQ(lua.code, 1);
    EXPECT_NE(lua.err.find("velora lua: cannot write '/nonexistent/folder/x.png'"), std::string::npos) << lua.err;
    const std::string good = (f / "run.png").string();
    // This is the counterpart to the failures above: the same subcommand and data folder with a
    // writable path must exit with 0 and leave the file behind.
    EXPECT_EQ(Velora({"run", "--data", (f / "data").string(), "-q", "--frames", "1", "--screenshot", good}).code, 0);
    EXPECT_TRUE(fs::exists(good));
}

TEST(VeloraWindow, WithoutADisplayTheWindowIsRefusedWithAMessage) {
    test::TempFolder f{"screen"};
    // RunToEnd is called directly because the Velora helper passes no environment. The overrides
    // keep a desktop session on the test machine from supplying a display.
    const test::Finished r =
        test::RunToEnd(VELORA_EXE, {"run", "--data", (f / "data").string(), "-q", "--frames", "1", "--window"},
                       {.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("velora run: cannot open a window: no display"), std::string::npos) << r.err;
}

bool OnPath(const std::string& tool) {
    // The name becomes part of a shell line, so it must be a plain command name. `command -v`
    // exits with 0 only when the shell can resolve it.
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// One pixel of an X window dump (xwd -id ...): the 100-byte big-endian header, the colour table, then
// the image in ZPixmap form. Gives {r, g, b} 0..255, or {-1, -1, -1} when the dump cannot be read.
std::array<int, 3> XwdPixel(const std::string& file, int x, int y) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads a big-endian word, so the bytes 0, 0, 0, 100 give 100. Past the end it gives 0, so a
    // truncated or missing dump has format 0 and is turned away by the format check below.
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return at + 4 <= b.size() ? (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3] : 0;
    };
    const std::uint32_t headerSize = u32(0), format = u32(8), width = u32(16), height = u32(20), byteOrder = u32(28);
    const std::uint32_t bitsPerPixel = u32(44), bytesPerLine = u32(48), redMask = u32(56), greenMask = u32(60),
                        blueMask = u32(64), colours = u32(76);
    // Format 2 is ZPixmap, and 32 bits per pixel is what the factor of 4 in the offset relies on.
    // The negative checks come before the casts, which would turn -1 into a huge unsigned value.
    if (format != 2 || bitsPerPixel != 32 || x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width ||
        static_cast<std::uint32_t>(y) >= height)
        return {-1, -1, -1};
    // The header size is taken from the file because the window's name follows the fixed fields.
    // Each colour entry takes 12 bytes, and rows advance by bytesPerLine since they may be padded.
    // With 800 bytes per line, pixel (50, 150) lies 150 * 800 + 50 * 4 = 120200 bytes into the
    // image.
    const std::size_t at = headerSize + colours * 12 + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 4;
    if (at + 4 > b.size()) return {-1, -1, -1};
    // Pixels have a byte order of their own, separate from the big-endian header: 0 means least
    // significant byte first.
    const std::uint32_t v = byteOrder == 0 ? (std::uint32_t{b[at + 3]} << 24) | (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 1]} << 8) | b[at]
                                           : u32(at);
    // Shifts the masked bits down to bit 0: mask 0xff0000 has a shift of 16, so pixel 0xff0000
    // gives 255. An empty mask returns early, as the search for its lowest set bit would never
    // find one.
    auto channel = [v](std::uint32_t mask) {
        if (mask == 0) return 0;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        return static_cast<int>((v & mask) >> shift);
    };
    return {channel(redMask), channel(greenMask), channel(blueMask)};
}

// The window's script: a red button over the left half that turns green when clicked; it keeps the
// window open until the test has looked at it (the "seen" file).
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
io.stdout:flush()
local seen = arg[1]
for i = 1, 900 do
  local f = io.open(seen, "r")
  if f then f:close() break end
  coroutine.yield()
end
)lua";

// Test and script take turns: the script prints "ready", the test grabs the window and clicks, the
// script prints "shown", the test grabs again and writes the "seen" file, and the script ends. The
// script's two waits are at most 900 frames each, so it finishes within the 2400 frames allowed.
TEST(VeloraWindow, XdotoolClickOnTheWindowRunsTheButtonAndChangesThePicture) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) {
        GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/setup installs both); the window test needs a virtual display";
    }
    test::TempFolder f{"screen"};
    // Deriving the display number from the process id, in the range 50 to 449, makes clashes
    // between test processes running side by side unlikely. Process 12345 gets 50 + 345 = 395.
    const int display = 50 + static_cast<int>(::getpid() % 400);
    const std::string name = ":" + std::to_string(display);
    test::ChildProcess x("Xvfb", {name, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
    // Clients connect through this socket, so the application must not start before it exists. The
    // wait is at most 200 * 25 ms = 5 s.
    for (int i = 0; i < 200 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start on " << name;

    const std::string script = f.Write("window.lua", kWindowScript);
    const std::string seen = (f / "seen").string();
    const std::string displayEnv = "DISPLAY=" + name;
    // Under LeakSanitizer: the session-bus library SDL opens keeps a cache until its own shutdown,
    // which SDL does not call.
    const std::string suppressions = f.Write("lsan.supp", "leak:libdbus-1.so\n");
    const std::string lsanEnv = "LSAN_OPTIONS=suppressions=" + suppressions;
    test::ChildProcess v(VELORA_EXE,
                         {"lua", "--data", (f / "data").string(), "--screen", "200x300", "--window", "-q",
                          "--frames", "2400", script, seen},
                         {.env = {displayEnv, lsanEnv}});
    // The window's own picture, grabbed from the X server.
    const std::string grab = "DISPLAY=" + name + " xwd -silent -id \"$(DISPLAY=" + name +
                             " xdotool search --sync --name '^velora$' | head -n 1)\" -out ";
    // xwd is optional: without it the two window pictures are not compared, but the click and the
    // script's own pixel reading are still checked.
    const bool canGrab = OnPath("xwd");
    // The result is kept rather than asserted here, so that a failure still passes through the
    // shutdown below and is reported with the process's output.
    const bool ready = v.WaitForText("ready", 120s);
    // No real channel is -1, so a grab that fails leaves a value that cannot match the expected
    // colours.
    std::array<int, 3> before{-1, -1, -1}, after{-1, -1, -1};
    if (ready) {
        // The point lies inside the button, which fills x 0 to 99 of the 200x300 window. It is at
        // mid-height, so it does not matter whether rows count from the top or the bottom.
        if (canGrab && std::system((grab + (f / "before.xwd").string()).c_str()) == 0)
            before = XwdPixel((f / "before.xwd").string(), 50, 150);
        const std::string click = "DISPLAY=" + name +
                                  " xdotool search --sync --name '^velora$' mousemove --window %1 50 150 click 1 >/dev/null 2>&1";
        EXPECT_EQ(std::system(click.c_str()), 0);
        // The script prints "shown" two frames after it sees the click, so waiting for it keeps
        // the second grab from catching the old picture.
        if (v.WaitForText("shown", 120s) && canGrab && std::system((grab + (f / "after.xwd").string()).c_str()) == 0)
            after = XwdPixel((f / "after.xwd").string(), 50, 150);
    }
    // The script only tests whether this file can be opened, so its content is irrelevant. It is
    // written even when "ready" never came, to let a late script end early.
    f.Write("seen", "");
    const int code = v.Finish(120s);
    const std::string out = v.Stdout(), err = v.Stderr();
    // The X server is stopped only after the application has finished, since losing the display
    // would disturb its exit code.
    x.Signal(SIGTERM);
    x.Wait(10s);
    ASSERT_TRUE(ready) << out << err;
    EXPECT_EQ(code, 0) << err;
    // The colour decides here: "not clicked" also contains "clicked", but an unclicked button
    // would read 1.0 0.0 0.0.
    EXPECT_NE(out.find("clicked\tshown 0.0 1.0 0.0"), std::string::npos) << out << err;
    if (canGrab) {
        EXPECT_EQ(before, (std::array<int, 3>{255, 0, 0})) << "the window before the click";
        EXPECT_EQ(after, (std::array<int, 3>{0, 255, 0})) << "the window after the click";
    }
}

}  // namespace
}  // namespace velora
