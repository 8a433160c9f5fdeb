// The shared text helpers: ASCII case folding and the position of a JSON parse failure.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "engine/Ascii.h"
#include "engine/JsonError.h"

namespace velora {
namespace {

TEST(Ascii, FoldsOnlyAsciiLettersAndComparesWithoutCase) {
    EXPECT_EQ(AsciiLower("Lobby_UI.BUNDLE"), "lobby_ui.bundle");
    EXPECT_EQ(AsciiLower("\xC3\x84pfel-@[`{"), "\xC3\x84pfel-@[`{") << "UTF-8 bytes and neighbours of A-Z stay";
    EXPECT_TRUE(AsciiEqualsIgnoreCase("Android", "aNDROID"));
    EXPECT_FALSE(AsciiEqualsIgnoreCase("ios", "iosx"));
    // These two differ by 0x20, just as the two cases of a letter do, so a comparison that merely
    // ignored that bit would call them equal.
    EXPECT_FALSE(AsciiEqualsIgnoreCase("@", "`"));
}

TEST(JsonErrorText, GivesLineColumnAndByteOfTheFault) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"{\"a\": 1,\n  \"b\" 2}", "not valid JSON at line 2, column 7 (byte 15): Missing a colon after a name of object member."},
        {"", "not valid JSON at line 1, column 1 (byte 0): The document is empty."},
        {"[1,\n\n", "not valid JSON at line 3, column 1 (byte 5): Invalid value."},
    };
    for (const auto& c : cases) {
        rapidjson::Document doc;
        doc.Parse(c.text.data(), c.text.size());
        ASSERT_TRUE(doc.HasParseError()) << c.text;
        EXPECT_EQ(JsonErrorText(c.text, doc), c.expected);
    }
    // The text has two bytes, so 99 becomes 2, one past the last character and thus column 3.
    EXPECT_EQ(JsonErrorText("ab", 99, rapidjson::kParseErrorValueInvalid),
              "not valid JSON at line 1, column 3 (byte 2): Invalid value.")
        << "an offset past the end is clamped";
}

}  // namespace
}  // namespace velora
