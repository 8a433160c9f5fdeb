// Script text the host builds around outside names: the quoted literal is always exactly the bytes.
#include "lua/bind/bind_fixture.h"

#include <string>

using namespace std::string_literals;

namespace velora {
namespace {

using LuaQuotedTest = LuaBindTest;

TEST_F(LuaQuotedTest, EveryByteSurvivesInEitherQuote) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string cases[] = {all, "", "a'b\"c\\", "\n1\0002"s, "x]]..os.exit()--", "\\'); os.exit() --"};
    for (const std::string& s : cases) {
        for (char quote : {'"', '\''}) {
            const std::string literal = LuaQuoted(s, quote);
            EXPECT_EQ(literal.front(), quote);
            EXPECT_EQ(literal.find('\n'), std::string::npos) << "one line of script text";
            EXPECT_EQ(Eval(literal).AsString(), s) << literal;
        }
    }
}

}  // namespace
}  // namespace velora
