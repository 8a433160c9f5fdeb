/*
 * Runs the hashing, reading and listing helpers on real files and compares the results with
 * literal values. Each test fills its own scratch folder first, then calls the helpers on paths
 * inside it. Where a helper can fail, the tests fix the way it fails: by throwing, by returning
 * nothing, or by writing a log entry. A log capture must therefore exist before the call it
 * watches.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "util/GameHelpUtil.h"
#include "util/Util.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Changes only the bytes A to Z, so UTF-8 sequences pass through untouched. The expected paths
// need it because the scratch folder's own path may hold capitals.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct DigestCase {
    std::string text;
    std::string hex;
};

TEST(UtilHashing, TextAndFileDigestsAgreeForEveryText) {
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {"中文😀", "972d80f0bb04f9c49f75661a4aeb2df1"},
    };
    test::TempFolder dir;
    test::LogCapture log;
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The name is reused, so each pass must replace the earlier content. The last text takes
        // 10 bytes in UTF-8 and follows one of 43; leftover bytes would change the file digest but
        // not the text digest.
        const std::string file = dir.Write("digest.bin", c.text);
        EXPECT_EQ(Util::md5(c.text), c.hex);
        EXPECT_EQ(GameHelpUtil::GetMD5HashFromString(c.text), c.hex);
        EXPECT_EQ(Util::md5file(file), c.hex);
        EXPECT_EQ(GameHelpUtil::GetMD5HashFromFile(file), c.hex);
    }
    EXPECT_THAT(log.entries, IsEmpty());
}

TEST(UtilHashing, FileLargerThanOneReadIsStreamedWhole) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // The values repeat every 251 bytes, a prime length that never lines up with power-of-two read
    // buffers, so swapped blocks change the digest too. The extra 17 bytes leave a partial last
    // block.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) % 251);
    test::TempFolder dir;
    const std::string file = dir.Write("big.bin", content);
    EXPECT_EQ(Util::md5file(file), "21d011b87d39d474f017c5d434fd2e32");
    EXPECT_EQ(GameHelpUtil::GetMD5HashFromFile(file), "21d011b87d39d474f017c5d434fd2e32");
}

TEST(UtilHashing, MissingFileRaisesFromMd5fileAndLogsFromTheSoftVariant) {
    test::TempFolder dir;
    const std::string missing = dir.Path() + "/nope.bundle";
    test::LogCapture log;
    try {
        Util::md5file(missing);
        FAIL() << "md5file of a missing file returned";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), StartsWith("md5file() fail, error:"));
        EXPECT_THAT(e.what(), HasSubstr(missing));
    }
    EXPECT_THAT(log.entries, IsEmpty());

    // The soft variant turns the same failure into an empty string plus one log entry. The check
    // just above proves that the entry does not come from md5file.
    EXPECT_EQ(GameHelpUtil::GetMD5HashFromFile(missing), "");
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Log);
    EXPECT_THAT(log.entries[0].message, StartsWith("GetMD5HashFromFile() fail,error:"));
    EXPECT_THAT(log.entries[0].message, HasSubstr("No such file or directory"));
}

TEST(UtilFiles, GetFileBytesIsSilentForEmptyPathsAndMissingFiles) {
    test::TempFolder dir;
    test::LogCapture log;
    EXPECT_FALSE(Util::GetFileBytes(""));
    EXPECT_FALSE(Util::GetFileBytes(dir.Path() + "/missing.lua"));
    EXPECT_FALSE(Util::GetFileBytes(dir.Path() + "/no/such/folder/x.lua"));
    EXPECT_THAT(log.entries, IsEmpty());
}

TEST(UtilFiles, GetFileBytesLogsAndGivesNothingWhenTheReadFails) {
    test::TempFolder dir;
    const std::string folder = dir.Path() + "/a-folder";
    std::filesystem::create_directory(folder);
    test::LogCapture log;
    // On Linux a folder can be opened for reading, but the read itself fails with EISDIR. This
    // reaches a different failure from a missing path, and it is logged, not silent.
    EXPECT_FALSE(Util::GetFileBytes(folder));
    EXPECT_THAT(log.Lines(),
                ElementsAre("SafeReadAllBytes failed! path = " + folder + " with err = Is a directory"));
}

TEST(UtilFiles, GetFileBytesReturnsBinaryContentAndRestoresOwnerAccess) {
    test::TempFolder dir;
    // The length is explicit because the literal starts with a zero byte: without it the string
    // would be empty. The seven bytes include the final zero.
    const std::string content("\0\x01\xFFlua\0", 7);
    const std::string file = dir.Write("locked.bytes", content);
    ASSERT_EQ(::chmod(file.c_str(), S_IRUSR), 0);

    const auto bytes = Util::GetFileBytes(file);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file started as owner read-only, so the write bit can only come from the call. Group and
    // other bits are masked out.
    EXPECT_EQ(st.st_mode & (S_IRUSR | S_IWUSR), static_cast<mode_t>(S_IRUSR | S_IWUSR));

    const auto empty = Util::GetFileBytes(dir.Write("empty.bytes"));
    // An empty file gives a present result with no bytes, unlike the absent result for a missing
    // file.
    ASSERT_TRUE(empty);
    EXPECT_THAT(*empty, IsEmpty());
}

TEST(UtilFiles, GetFileTextReturnsTheWholeFileAndRaisesForAMissingOne) {
    test::TempFolder dir;
    EXPECT_EQ(Util::GetFileText(dir.Write("t.txt", "line1\nline2\n")), "line1\nline2\n");
    EXPECT_THROW(Util::GetFileText(dir.Path() + "/missing.txt"), std::runtime_error);
}

class LuaTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"b.lua", "a.lua", "readme.txt", "z.lua.bak", "sub/c.lua", "sub/deep/d.lua",
                              "Aa/e.lua", "Aa/notes.md"})
            dir.Write(f, "-- x");
    }
    test::TempFolder dir;
};

TEST_F(LuaTree, FileNamesListFilesBeforeSubfoldersAndDropTheLastCharacter) {
    // A folder's own files come first (a, b), then its subfolders in order: Aa gives e, sub gives
    // c, sub/deep gives d. Each name is followed by the separator, and the final cut removes the
    // trailing comma.
    EXPECT_EQ(Util::GetFileNamesInFolder(dir.Path(), ","), "a,b,e,c,d");
    // Only one character is cut, so half of the last two-character separator stays behind.
    EXPECT_EQ(Util::GetFileNamesInFolder(dir.Path(), "||"), "a||b||e||c||d|");
    // This separator is three bytes in UTF-8; cutting a single byte would leave a broken sequence
    // at the end.
    EXPECT_EQ(Util::GetFileNamesInFolder(dir.Path(), "、"), "a、b、e、c、d");
    // With no separator the last name loses its last character: the rule is about the whole text.
    EXPECT_EQ(Util::GetFileNamesInFolder(dir.Path(), ""), "abec");
}

TEST_F(LuaTree, FileNamesOfAFolderWithoutScriptsIsEmptyAndOfAMissingFolderRaises) {
    test::TempFolder empty;
    empty.Write("only.txt");
    EXPECT_EQ(Util::GetFileNamesInFolder(empty.Path(), ","), "");
    EXPECT_THROW(Util::GetFileNamesInFolder(dir.Path() + "/missing", ","), std::filesystem::filesystem_error);
}

TEST(UtilFiles, GetAllExtFileMatchesExtensionsInAnyCaseAndLowerCasesPaths) {
    test::TempFolder dir;
    // z/pngfile contains the letters but has no extension, and jpeg is not jpg, so neither may
    // match.
    for (const char* f : {"x/Y.png", "z/w.JPG", "q.txt", "noext", "z/pngfile", "z/v.jpeg", "Top.Png"}) dir.Write(f);
    const std::vector<std::string> exts = {"PNG", "jpg"};
    test::LogCapture log;
    EXPECT_THAT(GameHelpUtil::GetAllExtFile(dir.Path(), exts),
                ElementsAre(Lower(dir.Path() + "/Top.Png"), Lower(dir.Path() + "/x/Y.png"),
                            Lower(dir.Path() + "/z/w.JPG")));
    EXPECT_THAT(log.entries, IsEmpty());
}

TEST(UtilFiles, GetAllExtFileLogsAListingFailureAndReturnsWhatItHas) {
    test::TempFolder dir;
    test::LogCapture log;
    const std::vector<std::string> exts = {"png"};
    EXPECT_THAT(GameHelpUtil::GetAllExtFile(dir.Path() + "/missing", exts), IsEmpty());
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Log);
    EXPECT_THAT(log.entries[0].message, StartsWith("GetAllExtFile Exception:"));
    EXPECT_THAT(log.entries[0].message, HasSubstr("missing"));
}

}  // namespace
}  // namespace velora
