/*
 * Checks the shell's text table, where a stored value holds variants split by "|" and a lookup
 * shows the second. The table is static, so the fixture resets and fills it before each test and
 * resets it afterwards, which also drops entries a test has added.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/Multiple.h"

namespace velora {
namespace {

class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        Multiple::ResetForTests();
        Multiple::InitValueDic();
    }
    void TearDown() override { Multiple::ResetForTests(); }
};

TEST_F(Texts, FillingTwiceKeepsTheThirtySevenEntries) {
    EXPECT_TRUE(Multiple::Inited);
    // The fixture has filled the table already, so this second call must neither add entries nor
    // fail.
    Multiple::InitValueDic();
    EXPECT_EQ(Multiple::valueDic.size(), 37u);
    // Both stored variants carry the same text.
    EXPECT_EQ(Multiple::valueDic.at("weihu_cancle"), "FaceBook|FaceBook");
}

TEST_F(Texts, AnUnknownKeyGivesTheEmptyTextNotTheKey) {
    EXPECT_EQ(Multiple::GetTextByKey("no_such_key"), "");
    EXPECT_EQ(Multiple::GetTextByKey("Confirm"), "");  // keys are case-sensitive
    EXPECT_EQ(Multiple::GetTextByKey(""), "");
}

TEST_F(Texts, TheShownTextIsTheSecondVariant) {
    EXPECT_EQ(Multiple::GetTextByKey("weihu_cancle"), "FaceBook");
    EXPECT_EQ(Multiple::GetTextByKey("Cancel"), "Cancel");
    EXPECT_EQ(Multiple::GetTextByKey("download_ask"),
              "For better reading experience we are updating the APP. <color=#800080>{0}</color> resources on "
              "load...");
    EXPECT_EQ(Multiple::GetTextByKey("weihu_defult"),
              "To players: \n There will be a system Updates in our game. Our team will try our best to reboot "
              "the service timely.  Please pay attention when you'll be available to log in again. please "
              "check the mailbox to see if they come through. \n\u300aVLR\u300b Team");

    // Stored values the scripts may add: only the part after the first "|" and before a second one.
    const std::pair<const char*, const char*> cases[] = {
        {"zh|en|extra", "en"}, {"zh|", ""}, {"|en", "en"}, {"single", "single"}, {"", ""}};
    // With "zh|" the second variant exists but is empty, so the result is empty; "single" has no
    // bar and is shown whole.
    for (const auto& [stored, shown] : cases) {
        // Adds the key on the first pass and overwrites it later, so each lookup must read the
        // current value.
        Multiple::valueDic["custom"] = stored;
        EXPECT_EQ(Multiple::GetTextByKey("custom"), shown) << stored;
    }
}

}  // namespace
}  // namespace velora
