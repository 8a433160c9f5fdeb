// The real `velora lua` with the shipped application package: a script opens a system dialog, presses
// its confirm button through the event system and checks what ran; and `--screenshot` shows the dialog
// above the dimmed screen, checked at a few pixels.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

class UiEndToEnd : public ::testing::Test {
protected:
    std::string Script(const std::string& text) const { return dir.Write("script.lua", text); }
    // The executable run to its end with the shipped package, then `rest`.
    test::Finished Lua(std::vector<std::string> rest) const {
        std::vector<std::string> args{"lua", "--app", VELORA_APP_PACKAGE, "--data", (root / "data").string(),
                                      "--screen", "1080x1920"};
        args.insert(args.end(), rest.begin(), rest.end());
        return test::RunToEnd(VELORA_EXE, args);
    }
    test::TempFolder dir{"ui-e2e"};
    const fs::path root = dir.Path();
};

TEST_F(UiEndToEnd, AScriptOpensAConfirmDialogPressesConfirmAndSeesTheActionRun) {
    const std::string script = Script(R"(
        local ui = GameManager.Instance.uiMar
        assert(ui == CSUIManager.Instance, "the manager host carries the UI manager")
        for _, name in ipairs({"Canvas", "CanvasSys", "CanvasKVTUI", "UICamera", "SSCamera", "CanvasSS", "EventSystem"}) do
            local o = SceneObject.Find(name)
            assert(o and o.isPersistent, name .. " is in the first scene and kept across scene changes")
        end
        assert(ui.UI_RootUp:GetComponent("Canvas").sortOrder > ui.UI_Root:GetComponent("Canvas").sortOrder,
               "the system canvas draws above the screens")
        assert(ui.UI_Cam and ui.UI_RootKVT, "camera and third canvas found")
        local ran = {}
        ui:OpenConfirCancleDialog("Leave the story?", function() ran[#ran + 1] = "confirm" end,
                                  function() ran[#ran + 1] = "cancel" end, "", "", "")
        coroutine.yield()
        local dialog = ui.UI_RootUp:Find("MessageDialog")
        assert(dialog, "the dialog is on the system canvas")
        EventSystem.Click(dialog:Find("Panel/BtnConfire"))
        coroutine.yield()
        print("ran: " .. table.concat(ran, ","))
        print("dialog after: " .. tostring(ui.UI_RootUp:Find("MessageDialog")))
    )");
    const test::Finished r = Lua({script});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ran: confirm\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("dialog after: nil\n"), std::string::npos) << r.out << r.err;
}

// An RGBA picture read back from the PNG; At() takes screen coordinates (origin at the lower left).
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    bool Load(const fs::path& file) {
        int n = 0;
        unsigned char* data = stbi_load(file.c_str(), &width, &height, &n, 4);
        if (!data) return false;
        rgba.assign(data, data + static_cast<std::size_t>(width) * height * 4);
        stbi_image_free(data);
        return true;
    }
    std::array<float, 3> At(int x, int y) const {
        const unsigned char* p = &rgba[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f};
    }
    // Pixels of the rect whose brightest channel is below / above a level.
    int Count(float x, float y, float w, float h, bool dark, float level) const {
        int n = 0;
        for (int py = static_cast<int>(y); py < static_cast<int>(y + h); ++py)
            for (int px = static_cast<int>(x); px < static_cast<int>(x + w); ++px) {
                const auto c = At(px, py);
                const float m = std::max({c[0], c[1], c[2]});
                n += dark ? m < level : m > level;
            }
        return n;
    }
};

struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    float cx() const { return x + w / 2; }
    float cy() const { return y + h / 2; }
};

// "<tag>\tx\ty\tw\th" as the script prints it; the tag ends with its tab.
ScreenRect RectOf(const std::string& out, const std::string& tag) {
    ScreenRect r;
    const std::size_t at = out.find(tag);
    if (at != std::string::npos) std::istringstream(out.substr(at + tag.size())) >> r.x >> r.y >> r.w >> r.h;
    return r;
}

TEST_F(UiEndToEnd, TheScreenshotShowsTheDialogCentredAboveTheDimmedScreen) {
    const fs::path png = root / "dialog.png";
    const std::string script = Script(R"(
        local ui = CSUIManager.Instance
        -- A green screen below, so that the dimming shows.
        local below = SceneObject.Create("Below", ui.UI_Root.gameObject)
        local rect = below:EnsureLayoutRect()
        rect.anchorMin, rect.anchorMax, rect.sizeDelta = Vec2(0, 0), Vec2(1, 1), Vec2(0, 0)
        below:AddComponent("Image").color = Color(0.2, 0.6, 0.3, 1)
        local confirmed = false
        ui:OpenConfirCancleDialog("First confirm this", function() confirmed = true end, nil, "", "", "")
        coroutine.yield()
        EventSystem.Click(ui.UI_RootUp:Find("MessageDialog/Panel/BtnConfire"))
        coroutine.yield()
        assert(confirmed, "the first dialog's confirm ran")
        -- The dialog the picture shows: the last frame is written when the script returns.
        ui:OpenOKDialog("Your stories are up to date.", nil, "UpdateNotice", "", "")
        coroutine.yield()
        local d = ui.UI_RootUp:Find("MessageDialog")
        for _, part in ipairs({"Panel", "Panel/BtnOk", "Panel/Msg", "Panel/TitleBar/Title"}) do
            local r = EventSystem.ScreenRectOf(d:Find(part))
            print(part, r.x, r.y, r.width, r.height)
        end
    )");
    const test::Finished r = Lua({"--screenshot", png.string(), script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    Picture pic;
    ASSERT_TRUE(pic.Load(png)) << r.out << r.err;
    ASSERT_EQ(pic.width, 1080);
    ASSERT_EQ(pic.height, 1920);

    // The backdrop: black at half opacity over the green screen.
    for (auto [x, y] : {std::pair{20, 20}, std::pair{1060, 1900}, std::pair{540, 200}}) {
        const auto c = pic.At(x, y);
        EXPECT_NEAR(c[0], 0.10f, 0.01f) << x << "," << y;
        EXPECT_NEAR(c[1], 0.30f, 0.01f) << x << "," << y;
        EXPECT_NEAR(c[2], 0.15f, 0.01f) << x << "," << y;
    }
    // The panel, centred on the screen, light and undimmed.
    const ScreenRect panel = RectOf(r.out, "Panel\t");
    ASSERT_GT(panel.w, 0) << r.out << r.err;
    EXPECT_NEAR(panel.cx(), 540, 1);
    EXPECT_NEAR(panel.cy(), 960, 1);
    const auto inside = pic.At(static_cast<int>(panel.x + 20), static_cast<int>(panel.y + 20));
    EXPECT_GT(std::min({inside[0], inside[1], inside[2]}), 0.8f);
    // The OK button: blue inside its rect, panel colour just outside it, a white label in it.
    const ScreenRect button = RectOf(r.out, "Panel/BtnOk\t");
    ASSERT_GT(button.w, 0) << r.out << r.err;
    const auto face = pic.At(static_cast<int>(button.x + 8), static_cast<int>(button.cy()));
    EXPECT_GT(face[2], face[0] + 0.3f) << face[0] << " " << face[1] << " " << face[2];
    const auto outside = pic.At(static_cast<int>(button.x - 8), static_cast<int>(button.cy()));
    EXPECT_GT(std::min({outside[0], outside[1], outside[2]}), 0.8f);
    EXPECT_GT(pic.Count(button.x, button.y, button.w, button.h, false, 0.95f), 200) << "no label on the button";
    // Dark message text and a white title.
    const ScreenRect msg = RectOf(r.out, "Panel/Msg\t");
    EXPECT_GT(pic.Count(msg.x, msg.y, msg.w, msg.h, true, 0.35f), 500) << "no message text";
    const ScreenRect title = RectOf(r.out, "Panel/TitleBar/Title\t");
    EXPECT_GT(pic.Count(title.x, title.y, title.w, title.h, false, 0.95f), 300) << "no title";
}

// The system dialogs' own texts are Chinese: the shipped package draws them from its fallback font
// instead of as boxes.
TEST_F(UiEndToEnd, TheNetworkErrorDialogDrawsItsChineseTextFromTheFallbackFont) {
    const fs::path png = root / "shot.png";
    const std::string script = Script(R"(
        NetWorkError.ShowNetWorkError("请确认互联网连接", function() end)
        coroutine.yield()
        local r = EventSystem.ScreenRectOf(NetWorkError.sysObj:Find("Panel/Msg"))
        print("Panel/Msg", r.x, r.y, r.width, r.height)
    )");
    const test::Finished r = Lua({"--screenshot", png.string(), script});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("has no glyph"), std::string::npos) << r.out << r.err;
    Picture pic;
    ASSERT_TRUE(pic.Load(png)) << r.out << r.err;
    const ScreenRect msg = RectOf(r.out, "Panel/Msg\t");
    ASSERT_GT(msg.w, 0) << r.out << r.err;
    EXPECT_GT(pic.Count(msg.x, msg.y, msg.w, msg.h, true, 0.35f), 500) << "no message text";
}

}  // namespace
}  // namespace velora
