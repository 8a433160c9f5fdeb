// Typing into a field in the real executable with the shipped application package: a `velora lua`
// script builds fields from the factory, clicks them and types through injected input, and the
// screenshot shows the typed text and the grown field.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Texture.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

// The first field gets "hello wrld". Three steps left from the end put the caret between "w" and
// "rld", so the typed "o" makes "hello world", and Return then submits it. In the second field
// MultiLineNewline makes Return insert a line break, so two Returns give three lines.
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
    test::TempFolder root{"input"};
    const std::string script = root.Write("type.lua", kScript);
    const std::string png = (root / "shot.png").string();
    // The screen size is fixed because the pixel ranges sampled at the end depend on it.
    const test::Finished r = test::RunToEnd(
        VELORA_EXE, {"lua", "--data", (root / "data").string(), "--screen", "800x1000", "--screenshot", png, script});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("value hello world\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("submitted hello world\n"), std::string::npos) << r.out;
    // The run of spaces is part of the match. Both streams are joined, so the line may arrive on
    // either.
    EXPECT_NE((r.out + r.err).find("UpdateLabel                      lineCount          3"), std::string::npos) << r.out << r.err;
    const std::size_t at = r.out.find("lines 3 height ");
    ASSERT_NE(at, std::string::npos) << r.out;
    int height = 0, preferred = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "lines 3 height %d preferred %d", &height, &preferred), 2);
    // The script rounds both numbers with floor(x + 0.5), so they compare as integers.
    EXPECT_EQ(height, preferred);
    // The field began 60 high, so passing this also shows that it grew.
    EXPECT_GT(height, 120);  // three lines of 40

    // The first field shows dark glyphs on its white background.
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto shot = Texture::Decode("shot.png", bytes, &error);
    ASSERT_NE(shot, nullptr) << error;
    int dark = 0, white = 0;
    // On an 800x1000 screen a 600x80 field centred 300 above the middle covers x 100 to 700 and y
    // 760 to 840, counted upwards. The loops stay 10 pixels inside that, which gives 580 * 60 =
    // 34800 samples.
    for (int y = 770; y < 830; ++y)
        for (int x = 110; x < 690; ++x) {
            const Color c = shot->GetPixel(x, y);
            // Each comparison adds 0 or 1. Only red is tested, and blended glyph edges between 0.3
            // and 0.95 count for neither total.
            dark += c.r < 0.3f;
            white += c.r > 0.95f;
        }
    EXPECT_GT(dark, 300) << "typed glyphs";
    EXPECT_GT(white, 10000) << "the field's background";
}

}  // namespace
}  // namespace velora
