// Application, Screen and Reachability: the emulated platform.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <net/if.h>
#include <sys/socket.h>

#include "engine/Application.h"
#include "engine/Reachability.h"
#include "engine/ReachabilityInternal.h"
#include "engine/Screen.h"

namespace velora {
namespace {

// Application, Screen and Reachability keep static state, so each test starts from a reset
// Application and leaves all of them reset. Environment variables must be changed through SetEnv,
// or teardown will not know to restore them.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { Application::ResetForTests(); }
    void TearDown() override {
        // Only variables that went through SetEnv are in saved_. They are put back before the
        // resets, so nothing computed from then on picks up a test's path.
        for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
            if (saved_.count(name)) ::setenv(name, saved_[name].c_str(), 1);
        }
        Application::ResetForTests();
        Screen::ResetForTests();
        Reachability::SetOverride(std::nullopt);
    }
    void SetEnv(const char* name, const char* value) {
        // Saved on the first change only; a later row would otherwise overwrite the saved value
        // with one set by the test. The text is copied because setenv may invalidate the pointer
        // from getenv. A null value unsets the variable, which is a different case from setting it
        // to "".
        if (!saved_.count(name)) saved_[name] = std::getenv(name) ? std::getenv(name) : "";
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    std::map<std::string, std::string> saved_;
};

TEST_F(PlatformTest, ParsePlatformAcceptsNamesInAnyCaseAndShortAliases) {
    // Matching covers the whole name: "Androi" and "AndroidPlayer " with its trailing space both
    // fail. Short aliases exist for some platforms only, so "web" parses but "windows" does not.
    // The kind in a failing row is not compared.
    struct Row {
        const char* name;
        bool ok;
        PlatformKind kind;
    } rows[] = {
        {"WindowsEditor", true, PlatformKind::WindowsEditor}, {"windowsplayer", true, PlatformKind::WindowsPlayer},
        {"MACEDITOR", true, PlatformKind::MacEditor},         {"MacPlayer", true, PlatformKind::MacPlayer},
        {"WebPlayer", true, PlatformKind::WebPlayer},         {"AndroidPlayer", true, PlatformKind::AndroidPlayer},
        {"iosplayer", true, PlatformKind::IosPlayer},         {"Other", true, PlatformKind::Other},
        {"Android", true, PlatformKind::AndroidPlayer},       {"iOS", true, PlatformKind::IosPlayer},
        {"web", true, PlatformKind::WebPlayer},               {"Linux", true, PlatformKind::Other},
        {"", false, {}},                                      {"Androi", false, {}},
        {"AndroidPlayer ", false, {}},                        {"windows", false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Preset to a known value, so a failed parse that wrote to out would be noticed.
        PlatformKind out = PlatformKind::MacPlayer;
        EXPECT_EQ(Application::ParsePlatform(r.name, out), r.ok);
        EXPECT_EQ(out, r.ok ? r.kind : PlatformKind::MacPlayer);  // untouched on failure
    }
}

TEST_F(PlatformTest, EveryPlatformRoundTripsItsNameAndKnowsWhetherItIsMobileOrEditor) {
    struct Row {
        PlatformKind kind;
        const char* name;
        bool mobile, editor;
    } rows[] = {
        {PlatformKind::WindowsEditor, "WindowsEditor", false, true},
        {PlatformKind::WindowsPlayer, "WindowsPlayer", false, false},
        {PlatformKind::MacEditor, "MacEditor", false, true},
        {PlatformKind::MacPlayer, "MacPlayer", false, false},
        {PlatformKind::WebPlayer, "WebPlayer", false, false},
        {PlatformKind::AndroidPlayer, "AndroidPlayer", true, false},
        {PlatformKind::IosPlayer, "IosPlayer", true, false},
        {PlatformKind::Other, "Other", false, false},
    };
    // The platform in force after a reset, before anything sets one.
    EXPECT_EQ(Application::Platform(), PlatformKind::WindowsEditor);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(Application::PlatformName(r.kind), r.name);
        PlatformKind parsed{};
        // Goes through PlatformName's own output, so the names it returns must stay parseable;
        // renaming one side alone fails here.
        ASSERT_TRUE(Application::ParsePlatform(Application::PlatformName(r.kind), parsed));
        EXPECT_EQ(parsed, r.kind);
        // IsMobile and IsEditor take no argument and answer for the platform set last. WebPlayer
        // and Other are neither.
        Application::SetPlatform(r.kind);
        EXPECT_EQ(Application::IsMobile(), r.mobile);
        EXPECT_EQ(Application::IsEditor(), r.editor);
    }
}

TEST_F(PlatformTest, PersistentFolderDefaultsFollowXdgThenHome) {
    // A null xdg means unset. Unset, empty and relative values all fall back to HOME, and a
    // trailing slash on the XDG path must not produce a double one.
    struct Row {
        const char* xdg;
        const char* home;
        const char* want;
    } rows[] = {
        {"/data/xdg", "/home/reader", "/data/xdg/velora"},
        {"/data/xdg/", "/home/reader", "/data/xdg/velora"},
        {nullptr, "/home/reader", "/home/reader/.local/share/velora"},
        {"", "/home/reader", "/home/reader/.local/share/velora"},
        {"relative/xdg", "/home/reader", "/home/reader/.local/share/velora"},  // XDG ignores relative paths
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.want);
        SetEnv("XDG_DATA_HOME", r.xdg);
        SetEnv("HOME", r.home);
        // Reset after the environment changes, so the folder comes from this row's values and is
        // not carried over from the row before.
        Application::ResetForTests();
        EXPECT_EQ(Application::PersistentDataFolder(), r.want);
    }
}

TEST_F(PlatformTest, FoldersVersionFlagsAndOpenUrlHandler) {
    Application::SetDataFolder("/opt/velora/app");
    // The streaming folder was never set; it is derived from the data folder.
    EXPECT_EQ(Application::StreamingFolder(), "/opt/velora/app/StreamingAssets");
    Application::SetVersion("2.4.1");
    EXPECT_EQ(Application::Version(), "2.4.1");

    EXPECT_FALSE(Application::QuitRequested());
    Application::Quit();
    EXPECT_TRUE(Application::QuitRequested());
    Application::ResetQuit();
    EXPECT_FALSE(Application::QuitRequested());

    Application::SetSleepDisabled(true);
    Application::SetHttpConnectionLimit(100);
    EXPECT_TRUE(Application::SleepDisabled());
    EXPECT_EQ(Application::HttpConnectionLimit(), 100);

    std::vector<std::string> opened;
    // The handler refers to a local vector, so it must be dropped before the test ends; the reset
    // below does that, and teardown would too.
    Application::SetOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    Application::OpenURL("https://store.invalid/app");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.invalid/app"}));

    Application::ResetForTests();
    Application::OpenURL("https://store.invalid/again");  // back to the default handler
    // Still one entry, so the reset really removed the handler and the second URL did not reach
    // it.
    EXPECT_EQ(opened.size(), 1u);
    // The values set above are gone: the version, the sleep flag and the connection limit are back
    // at their defaults.
    EXPECT_EQ(Application::Version(), "1.0.0");
    EXPECT_FALSE(Application::SleepDisabled());
    EXPECT_EQ(Application::HttpConnectionLimit(), 0);
    EXPECT_FALSE(Application::DataFolder().empty());
}

TEST_F(PlatformTest, ScreenNotifiesSizeChangesAndSafeAreaFollowsUntilSet) {
    // SetUp resets only Application, so Screen needs its own reset before its default size can be
    // checked.
    Screen::ResetForTests();
    EXPECT_EQ(Screen::Width(), 1080);
    EXPECT_EQ(Screen::Height(), 1920);
    std::vector<std::pair<int, int>> seen;
    // Declared ahead of the first listener, which captures it by reference and reads the id only
    // when the notification runs.
    int second = 0;
    int first = Screen::AddResolutionListener([&](int w, int h) {
        seen.emplace_back(w, h);
        Screen::RemoveResolutionListener(second);  // removal during the notification holds at once
    });
    // Negated sizes mark calls to this listener: had it run, seen would also hold {-720, -1280}.
    second = Screen::AddResolutionListener([&](int w, int h) { seen.emplace_back(-w, -h); });

    Screen::SetResolution(720, 1280);
    Screen::SetResolution(720, 1280);  // no change, no call
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{720, 1280}}));
    // No safe area has been set yet, so it follows the resolution and covers the whole screen.
    ScreenRect whole = Screen::SafeArea();
    EXPECT_EQ(whole.width, 720);
    EXPECT_EQ(whole.height, 1280);

    Screen::SetSafeArea({0, 60, 720, 1180});
    // An explicitly set safe area is kept as given and is not scaled to the new size.
    Screen::SetResolution(1080, 1920);
    EXPECT_EQ(Screen::SafeArea().y, 60);
    EXPECT_EQ(Screen::SafeArea().height, 1180);
    Screen::RemoveResolutionListener(first);
    Screen::SetResolution(640, 960);
    // The two entries are 720x1280 and 1080x1920; the change to 640x960 came after the first
    // listener was removed.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PlatformTest, ReachabilityOverrideSwitchesWhileAnotherThreadReads) {
    // Remembered before any override, so the end of the test can check that clearing the override
    // brings the system's answer back.
    const ReachabilityKind system = Reachability::Current();
    EXPECT_FALSE(Reachability::Override().has_value());

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            int k = static_cast<int>(Reachability::Current());
            // Whatever the main thread is switching to, a read must give one of the three kinds.
            EXPECT_TRUE(k >= 0 && k <= 2);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 50; ++round) {
        for (ReachabilityKind k : {ReachabilityKind::NotReachable, ReachabilityKind::ViaCarrierData,
                                   ReachabilityKind::ViaLocalNetwork}) {
            Reachability::SetOverride(k);
            EXPECT_EQ(Reachability::Current(), k);
            EXPECT_EQ(Reachability::Override(), k);
        }
    }
    while (reads.load() == 0) std::this_thread::yield();
    // The wait before this makes sure the reader has checked at least one value; the 50 rounds
    // could be over before its thread gets going.
    stop = true;
    reader.join();

    Reachability::SetOverride(std::nullopt);
    EXPECT_FALSE(Reachability::Override().has_value());
    EXPECT_EQ(Reachability::Current(), system);
}

TEST_F(PlatformTest, InterfaceListClassification) {
    using detail::NetInterface;
    // An interface counts only with both flags: "ethernet down" has just IFF_UP and "modem down"
    // just IFF_RUNNING, and both rows come out as not reachable.
    const unsigned up = IFF_UP | IFF_RUNNING;
    // The third field is the address family. AF_PACKET is a link-layer entry with no IP address,
    // so it does not count as a connection, while IPv4 and IPv6 count equally. Loopback never
    // counts, even when up.
    struct Row {
        const char* what;
        std::vector<NetInterface> interfaces;
        ReachabilityKind want;
    } rows[] = {
        {"nothing", {}, ReachabilityKind::NotReachable},
        {"loopback only", {{"lo", up | IFF_LOOPBACK, AF_INET}, {"lo", up | IFF_LOOPBACK, AF_INET6}},
         ReachabilityKind::NotReachable},
        {"ethernet down", {{"eth0", IFF_UP, AF_INET}}, ReachabilityKind::NotReachable},
        {"link without address", {{"wlan0", up, AF_PACKET}}, ReachabilityKind::NotReachable},
        {"wifi v4", {{"wlan0", up, AF_INET}}, ReachabilityKind::ViaLocalNetwork},
        {"ethernet v6", {{"eth0", up, AF_INET6}}, ReachabilityKind::ViaLocalNetwork},
        {"modems", {{"rmnet_data0", up, AF_INET}, {"ccmni1", up, AF_INET6}}, ReachabilityKind::ViaCarrierData},
        {"wwan and pdp", {{"wwan0", up, AF_INET}, {"pdp_ip0", up, AF_INET}}, ReachabilityKind::ViaCarrierData},
        {"modem and wifi", {{"rmnet0", up, AF_INET}, {"wlan0", up, AF_INET}}, ReachabilityKind::ViaLocalNetwork},
        {"modem down, lo up", {{"rmnet0", IFF_RUNNING, AF_INET}, {"lo", up | IFF_LOOPBACK, AF_INET}},
         ReachabilityKind::NotReachable},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Modems are told apart by interface name, such as rmnet or wwan. When a modem and wifi
        // are both up, the local network wins.
        EXPECT_EQ(detail::ClassifyInterfaces(r.interfaces), r.want);
    }
}

}  // namespace
}  // namespace velora
