// `velora demo` as a newcomer runs it: every stage reached with its screenshots, a second run on the
// same data folder downloading nothing, and a stage that is not reached named in the exit.
#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace velora::e2e {
namespace {

TEST(Demo, RunsEveryStageAndASecondRunOnTheSameDataDownloadsNothing) {
    TempDir dir;
    auto first = Velora({"demo", "--data", dir / "data", "--shots", dir / "shots"});
    ASSERT_EQ(RunToEnd(*first, 120s), 0) << first->Stdout() << first->Stderr();
    for (const char* stage : {"boot", "update", "login", "lobby", "download", "module", "back"})
        EXPECT_NE(first->Stdout().find(std::string(stage) + " "), std::string::npos) << stage;
    // The story module's five bundles; the lobby came from the packaged copy.
    EXPECT_TRUE(first->WaitFor("; 5 files, [0-9.]+ KiB downloaded; 10 of 10 content files verified", 1s))
        << first->Stdout();
    for (const char* shot : {"1-loading.png", "2-lobby.png", "3-story.png"})
        EXPECT_GT(fs::file_size(dir.path / "shots" / shot), 1000u) << shot;

    auto second = Velora({"demo", "--data", dir / "data", "--shots", dir / "shots"});
    ASSERT_EQ(RunToEnd(*second, 120s), 0) << second->Stdout() << second->Stderr();
    EXPECT_NE(second->Stdout().find("0 files, 0 B downloaded; 10 of 10 content files verified"), std::string::npos)
        << second->Stdout();
}

TEST(Demo, AStageNotReachedInTimeEndsTheDemoNamingIt) {
    TempDir dir;
    auto demo = Velora({"demo", "--shots", dir / "shots", "--stage-seconds", "0.000001"});
    EXPECT_EQ(RunToEnd(*demo, 60s), 1);
    EXPECT_NE(demo->Stderr().find("velora demo: failed at stage 'boot'"), std::string::npos) << demo->Stderr();
}

}  // namespace
}  // namespace velora::e2e
