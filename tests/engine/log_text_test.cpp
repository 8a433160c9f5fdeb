// Outside text in log lines: escaped so it cannot forge a line, and cut so a hostile name stays short.
#include <gtest/gtest.h>

#include <string>

#include "engine/LogText.h"

namespace velora {
namespace {

TEST(LogText, EscapesAndCutsOutsideText) {
    struct Case {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"lobby.bundle", "\"lobby.bundle\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nforged: ok\r\x7f", "\"line\\x0aforged: ok\\x0d\\x7f\""},
        {std::string(250, 'x'), "\"" + std::string(200, 'x') + "\"...(250 bytes)"},
        // Cut before a character, not inside one ("é" is two bytes, the limit falls between them).
        {std::string(199, 'x') + "\xC3\xA9" + "yyy", "\"" + std::string(199, 'x') + "\"...(204 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuoteForLog(c.text), c.quoted) << c.text.substr(0, 20);
    EXPECT_EQ(EscapeForLog("a\"b\n"), "a\\\"b\\x0a");
    EXPECT_EQ(EscapeForLog(std::string(250, 'x')), std::string(200, 'x') + "...(250 bytes)");
    const std::string huge(1 << 20, 'n');
    EXPECT_LT(QuoteForLog(huge).size(), 240u);
    EXPECT_EQ(QuoteForLog("abcdef", 3), "\"abc\"...(6 bytes)");
}

}  // namespace
}  // namespace velora
