// The downloader's hasher and file owner on their own: digests of a kept prefix plus fed bytes, inline
// and on the worker, and what the file owner makes of whatever sits at a partial file's name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "update/DownloadTestSupport.h"
#include "update/PartialFile.h"
#include "update/StreamHasher.h"
#include "util/Md5.h"

namespace velora {
namespace {

class StreamHasherTest : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("hash"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(StreamHasherTest, DigestsTheKeptPrefixThenWhatIsFed) {
    struct Case {
        std::size_t prefix;  // bytes already in the file
        std::size_t feed;    // bytes fed afterwards, in pieces of `piece`
        std::size_t piece;
    };
    const Case cases[] = {
        {0, 0, 1},                      // empty file
        {0, 5000, 5000},                // one piece
        {3000, 0, 1},                   // a complete file found on disk
        {(3 << 20) + 17, 1 << 20, 4096},  // prefix longer than the read buffer
        {100, (9 << 20) + 3, 256 << 10},  // more than all blocks of the worker at once
        {100, 70000, 1},                // tiny pieces
    };
    for (bool background : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "background " << background << " prefix " << c.prefix << " feed "
                                            << c.feed);
            const std::string bytes = MakeBytes(c.prefix + c.feed, static_cast<std::uint32_t>(c.prefix + c.feed));
            const std::string path = dir + "/f.bin";
            WriteFile(path, bytes.substr(0, c.prefix));
            int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            StreamHasher hasher;
            hasher.Begin(fd, static_cast<std::int64_t>(c.prefix), background);
            for (std::size_t at = c.prefix; at < bytes.size(); at += c.piece)
                hasher.Feed(bytes.data() + at, std::min(c.piece, bytes.size() - at));
            EXPECT_EQ(hasher.Finish(), Md5::Hex(bytes));
            ::close(fd);
        }
    }
}

TEST_F(StreamHasherTest, AShortPrefixGivesNoDigestAndACancelledOneLeavesNoTrace) {
    const std::string bytes = MakeBytes(2 << 20, 3);
    const std::string path = dir + "/f.bin";
    WriteFile(path, bytes);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    StreamHasher hasher;
    for (bool background : {false, true}) {
        hasher.Begin(fd, (2 << 20) + 1, background);  // the file is one byte shorter
        hasher.Feed("x", 1);
        EXPECT_EQ(hasher.Finish(), "");

        hasher.Begin(fd, 1 << 20, background);
        hasher.Feed(bytes.data(), 3 << 18);
        hasher.Cancel();
        hasher.Begin(fd, 2 << 20, background);
        EXPECT_EQ(hasher.Finish(), Md5::Hex(bytes));
    }
    ::close(fd);
}

TEST_F(StreamHasherTest, TheFileOwnerOpensOnlyRegularFilesAndNeverFollowsALink) {
    const std::string target = dir + "/target";
    WriteFile(target, "keep");
    struct Case {
        const char* name;
        PartialFile::Opened expected;
    };
    std::filesystem::create_symlink(target, dir + "/link");
    std::filesystem::create_symlink(dir + "/nowhere", dir + "/dangling");
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder");
    WriteFile(dir + "/regular", "abc");
    const Case cases[] = {
        {"link", PartialFile::Opened::NotRegular},   {"dangling", PartialFile::Opened::NotRegular},
        {"fifo", PartialFile::Opened::NotRegular},   {"folder", PartialFile::Opened::NotRegular},
        {"regular", PartialFile::Opened::Regular},   {"missing", PartialFile::Opened::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartialFile file;
        std::string error;
        EXPECT_EQ(file.OpenExisting(dir + "/" + c.name, error), c.expected);
        // Creating never goes through whatever is there.
        EXPECT_EQ(file.Create(dir + "/" + c.name, error), c.expected == PartialFile::Opened::Missing);
    }
    PartialFile file;
    std::string error;
    ASSERT_TRUE(file.Replace(dir + "/link", error)) << error;
    ASSERT_TRUE(file.Append("new", 3, error));
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/link"));
    EXPECT_FALSE(file.Replace(dir + "/folder", error));
    // Missing folders are made when the first file is written.
    EXPECT_TRUE(file.Create(dir + "/a/b/c.bin", error)) << error;
}

}  // namespace
}  // namespace velora
