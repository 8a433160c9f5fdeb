// The downloader in the real `velora lua` process, with the shipped application package, against
// nginx on loopback: the script stores the catalogue records as the fetch stage does, reads them and
// downloads one module, the way content drives the update classes. What is checked is what a user's
// data folder and the server see afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "update/DownloadTestSupport.h"
#include "update/NginxServer.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

constexpr char kScript[] = R"(
local manifest, catalogue = ...
local function read(path) local f = assert(io.open(path, "rb")); local t = f:read("a"); f:close(); return t end
Settings.SetString("files.txt", read(manifest))
Settings.SetString("gamelist.json", read(catalogue))
LoadConfigFiles.Init()
local names = {}
for i, f in ipairs(LoadConfigFiles.updateFiles[2] or {}) do names[i] = f.fileName end
print("module 2: " .. table.concat(names, ","))
local dl = ResDownLoadManager.Instance
dl:Init()
dl:AddDownLoadModule(2)
while dl:IsDownLoading(2) do coroutine.yield() end
print("manifest kept: " .. tostring(Settings.GetString("files.txt") == read(manifest)))
)";

// A planted link, a catalogue name that is the tail of another file's name, a bundle named like the
// manifest record, and entries in nested folders, all in one module of one start.
TEST(VeloraDownload, TheRealHostRefusesLinksMatchesWholeNamesAndKeepsItsRecords) {
    const std::string dir = MakeTempDir("e2e");
    const std::string tree = dir + "/www/Hotfix/Android/Android/";  // content server: CDN + Hotfix/OsDir/
    TestContent content;
    const ContentFile& lobby = content.Add(2, "lobby.bundle", 300000, 1);
    const ContentFile& other = content.Add(3, "lua_lobby.bundle", 1000, 2);
    const ContentFile& nested = content.Add(2, "x.bundle", 2000, 3);
    const ContentFile& named = content.Add(2, "files.txt", 100, 4);
    for (const ContentFile* f : {&lobby, &other, &nested, &named}) WriteFile(tree + f->name, f->bytes);
    const auto line = [](const std::string& path, const ContentFile& f) {
        return path + "|" + f.md5 + "|" + std::to_string(f.bytes.size()) + "\n";
    };
    WriteFile(dir + "/files.txt", line("/Android/lobby.bundle", lobby) + line("/Android/lua_lobby.bundle", other) +
                                      line("/Android/deep/er/x.bundle", nested) + line("/Android/files.txt", named));
    WriteFile(dir + "/gamelist.json",
              R"({"gameitem":[{"id":2,"loadscene":"","luapackage":"m2","file":[{"lua":0,"name":"lobby.bundle"},)"
              R"({"lua":0,"name":"x.bundle"},{"lua":0,"name":"files.txt"}]},)"
              R"({"id":3,"loadscene":"","luapackage":"m3","file":[{"lua":0,"name":"lua_lobby.bundle"}]}]})");
    WriteFile(dir + "/run.lua", kScript);

    // A link where an interrupted download of the bundle left its prefix (owner record included), to a
    // file outside the data folder holding that prefix.
    const std::string data = dir + "/data/velora/";
    const std::string outside = dir + "/outside.bin";
    WriteFile(outside, lobby.bytes.substr(0, 1000));
    WriteFile(data + ".partial/lobby.bundle", lobby.md5);
    fs::create_directories(data + "Android");
    fs::create_symlink(outside, data + "Android/lobby.bundle");

    NginxServer nginx(dir + "/www");
    const std::string cdn = nginx.Url().substr(0, nginx.Url().size() - 1);
    const test::Finished r = test::RunToEnd(VELORA_EXE, {"lua", "--set", "hotfixCdn=" + cdn, "--data", dir + "/data", "--seconds", "60", dir + "/run.lua",
                    dir + "/files.txt", dir + "/gamelist.json"});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("module 2: lobby.bundle,x.bundle\n"), std::string::npos) << r.out << r.err;
    EXPECT_NE(r.out.find("manifest kept: true"), std::string::npos) << r.out << r.err;

    EXPECT_EQ(fs::file_size(outside), 1000u);  // nothing appended through the link
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data + "Android/lobby.bundle")));
    EXPECT_TRUE(ReadFile(data + "Android/lobby.bundle") == lobby.bytes);
    EXPECT_TRUE(ReadFile(data + "Android/x.bundle") == nested.bytes);
    EXPECT_FALSE(fs::exists(data + "Android/deep"));
    EXPECT_FALSE(fs::exists(data + "Android/lua_lobby.bundle"));
    EXPECT_FALSE(fs::exists(data + "Android/files.txt"));
    // nginx logs a request once it has ended, which may be just after the client is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (nginx.AccessLog().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> requests;
    for (const auto& l : nginx.AccessLog()) requests.push_back(l.request + " " + l.range);
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /Hotfix/Android/Android/lobby.bundle HTTP/1.1 -",
                                                  "GET /Hotfix/Android/Android/x.bundle HTTP/1.1 -"}));
    nginx.Stop();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velora
