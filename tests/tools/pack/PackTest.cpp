// The content build against content/sample-min, read back with the host's readers: the catalogue reader
// and version record, the engine's bundles and (when built) the script loader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Bundle.h"
#include "engine/Config.h"
#include "shell/AppConfig.h"
#include "tools/pack/ContentBuild.h"
#include "tools/pack/Scrambler.h"
#include "update/ConfigFilesFixture.h"
#include "update/LoadConfigFiles.h"
#include "update/VersionRecord.h"
#include "util/Md5.h"
#include "util/TextEncoding.h"

#ifdef VELORA_PACK_TEST_LOADER
#include "lua/LuaFileManager.h"
#endif

namespace velora {
namespace {

namespace fs = std::filesystem;

// Units above U+07FF in the three key units that take part, so scrambled text is not plain ASCII.
const std::string kKey = "月光夜-ключ-Key0123";
// Only read by the tests: one that needs different content changes a copy from CopyOfSample.
const fs::path kSample = fs::path(VELORA_SOURCE_DIR) / "content/sample-min";

// Binary mode keeps line ends as they are, which the byte comparisons need. A file that cannot be
// opened reads as an empty string, without an error.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Changes the first occurrence only. Text that is not found fails the test, so an edit of the
// sample cannot quietly turn a case into a build of unchanged content. The ASSERT leaves this
// helper alone; the calling test runs on.
void ReplaceIn(const fs::path& p, const std::string& from, const std::string& to) {
    std::string text = ReadAll(p);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteText(p, text);
}

// Every file below a folder: relative path -> bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map, the same as an empty one, so a test that compares two
    // snapshots should also check that something is in them.
    if (!fs::exists(dir)) return files;
    // Keys use forward slashes and are relative to dir, so trees at different places compare
    // equal. Folders are not recorded: an extra empty one goes unnoticed.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[e.path().lexically_relative(dir).generic_string()] = ReadAll(e.path());
    return files;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at each '|' and keeps empty fields, so n bars always give n + 1 fields: "a||b" gives "a",
// "" and "b". Callers check the count before they index.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(line.substr(start, bar - start));
    fields.push_back(line.substr(start));
    return fields;
}

// What a Lua bundle entry gives the loader is the source's bytes.
void ExpectEntryHolds(const Bytes& entry, const std::string& source, const std::string& what) {
    const std::u16string key = TextEncoding::Utf8ToUtf16(kKey);
#ifdef VELORA_PACK_TEST_LOADER
    // With the loader in the build, the check is a true round trip: the packed entry goes through
    // the host's own code and must give the source back.
    const Bytes plain = LuaFileManager::Unscramble(entry, key);
    EXPECT_EQ(std::string(plain.begin(), plain.end()), source) << what;
#else
    // Without the loader in the build: the entry is the scramble of the source (that the loader undoes
    // it is the loader's own test), or the source itself where it is not text.
    std::string expected;
    // Scramble throws std::invalid_argument for input it does not take as text. The build is
    // expected to store such a file unscrambled, so the source itself becomes the expected value.
    try {
        expected = Scrambler::Scramble(source, key);
    } catch (const std::invalid_argument&) {
        expected = source;
    }
    EXPECT_EQ(std::string(entry.begin(), entry.end()), expected) << what;
#endif
}

// Packs content into folders below root_ and gives the tests the helpers to read the result back.
// Config, AppConfig and LuaFileManager are reached through static calls and outlive a single test,
// so they are reset around each one.
class PackTest : public ConfigFilesTest {
protected:
    void SetUp() override {
        ConfigFilesTest::SetUp();
        // Drops overrides an earlier test may have left, such as "scriptKey", which would
        // otherwise serve as the key where a test expects none.
        Config::Clear();
        // A valid key by default, so that only the tests about the key itself need to touch it.
        options_.key = kKey;
    }
    void TearDown() override {
        Config::Clear();
        AppConfig::ResetForTests();
#ifdef VELORA_PACK_TEST_LOADER
        LuaFileManager::ResetForTests();
#endif
        ConfigFilesTest::TearDown();
    }

    // Only builds the path; nothing is created.
    fs::path Scratch(const std::string& name) const { return fs::path(root_) / name; }

    // A private copy of the sample source to change.
    fs::path CopyOfSample(const std::string& name = "src") const {
        // The folder is emptied first, so each call starts from the untouched sample even when the
        // same name is used again, as the loop over the bad cases does.
        const fs::path copy = Scratch(name);
        fs::remove_all(copy);
        fs::copy(kSample, copy, fs::copy_options::recursive);
        return copy;
    }

    // Uses options_ as it stands at the call, so a test sets its changes before packing.
    PackResult Pack(const fs::path& src, const fs::path& out) const {
        return PackContent(src.string(), out.string(), options_);
    }

    // `tree` is the output root; the bundles lie in its Android folder. A failed load is reported
    // with EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller
    // then receives a null pointer.
    static std::shared_ptr<Bundle> Open(const fs::path& tree, const std::string& bundle) {
        auto b = Bundle::LoadFromFile((tree / "Android" / bundle).string());
        EXPECT_TRUE(b) << bundle;
        return b;
    }

    // The framework makes a new fixture object for each test, so changes to the options last for
    // one test only.
    PackOptions options_;
};

TEST_F(PackTest, SameSourceGivesByteIdenticalTrees) {
    options_.packageDir = Scratch("package1").string();
    const PackResult first = Pack(kSample, Scratch("out1"));
    ASSERT_EQ(first.exitCode, 0) << first.error;

    // The same content with other time stamps and permissions, read from another place.
    const fs::path copy = CopyOfSample();
    // Far from the sample's own times, so a time stamp that found its way into a bundle or the
    // catalogue would make the two trees differ.
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(900);
    for (const auto& e : fs::recursive_directory_iterator(copy)) {
        if (!e.is_regular_file()) continue;
        fs::last_write_time(e.path(), later);
        // Replaces the whole mode with 0700, which covers the other file property that must not
        // reach the output.
        fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    }
    // A second package folder keeps the first one in place for the comparison.
    options_.packageDir = Scratch("package2").string();
    const PackResult second = Pack(copy, Scratch("out2"));
    ASSERT_EQ(second.exitCode, 0) << second.error;

    const auto tree1 = Snapshot(Scratch("out1")), tree2 = Snapshot(Scratch("out2"));
    EXPECT_EQ(tree1, tree2);
    EXPECT_EQ(Snapshot(Scratch("package1")), Snapshot(Scratch("package2")));
    // Two empty trees would compare equal as well; these names show that the build really wrote
    // its catalogue files and bundles.
    EXPECT_TRUE(tree1.count("files.txt") && tree1.count("version.json") && tree1.count("gamelist.json") &&
                tree1.count("spriteAtlas.txt") && tree1.count("Android/framework.bundle"));
}

TEST_F(PackTest, CatalogueReadsBackWithTheHostReaders) {
    const fs::path out = Scratch("out");
    const PackResult result = Pack(kSample, out);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    // The message is only evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();

    // Manifest lines as the build writes them: "/Android/<name>|<md5 of the bytes>|<size>", sorted.
    const std::vector<std::string> lines = Lines(ReadAll(out / "files.txt"));
    // One line per bundle the build reports, so none is missing from the manifest and none is
    // listed beyond them.
    ASSERT_EQ(lines.size(), result.bundles.size());
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    for (const std::string& line : lines) {
        const auto f = Fields(line);
        // ASSERT rather than EXPECT, because the lines below index all three fields.
        ASSERT_EQ(f.size(), 3u) << line;
        ASSERT_TRUE(f[0].starts_with("/Android/")) << line;
        // The leading slash has to go: joining a std::filesystem path with an absolute one drops
        // the left side, so out / "/Android/x" would be just "/Android/x".
        const fs::path file = out / f[0].substr(1);
        EXPECT_EQ(f[1], Md5::HexOfFile(file.string())) << line;
        EXPECT_EQ(f[2], std::to_string(fs::file_size(file))) << line;
    }

    // All three records must be in place before Init, whose results the rest of the test reads.
    SetRecord("files.txt", ReadAll(out / "files.txt"));
    SetRecord("gamelist.json", ReadAll(out / "gamelist.json"));
    SetRecord("spriteAtlas.txt", ReadAll(out / "spriteAtlas.txt"));
    LoadConfigFiles::Init();
    EXPECT_EQ(LoadConfigFiles::fileListItems.size(), lines.size());
    // Goes from the files on disk to the catalogue, the other way round from the loop above.
    // Together they show that the folder and the list hold the same bundles.
    for (const auto& e : fs::directory_iterator(out / "Android")) {
        const std::string name = e.path().filename().string();
        ASSERT_TRUE(LoadConfigFiles::fileListItems.count(name)) << name;
        EXPECT_EQ(LoadConfigFiles::fileListItems[name]->md5, Md5::HexOfFile(e.path().string()));
        EXPECT_EQ(LoadConfigFiles::fileListItems[name]->fileSize, static_cast<std::int64_t>(e.file_size()));
    }

    // Nothing is local yet, so each module lists all of its bundles, in catalogue order, Lua ones marked.
    auto list = [](std::int32_t id) {
        // Collects the names one module still has to fetch, with " lua" added to script bundles so
        // that one comparison covers name, order and kind. When no list is returned the result is
        // empty, which the comparison then reports.
        std::vector<std::string> out;
        for (const auto& item : LoadConfigFiles::CheckUpdateList(id).value_or(FileItemList{}))
            out.push_back(item->fileName + (item->isLua ? " lua" : ""));
        return out;
    };
    // The order is not alphabetical: lobby_ui comes before lobby_atlas. Sorting applies to the
    // lines of files.txt, while this list keeps the order of its module, so a build that sorted it
    // would fail here.
    EXPECT_EQ(list(1), (std::vector<std::string>{"framework.bundle lua", "luamain.bundle lua",
                                                 "package_lobby.bundle lua", "proto.bundle lua", "lobby_ui.bundle",
                                                 "lobby_texture.bundle", "lobby_json.bundle", "lobby_atlas.bundle"}));
    EXPECT_EQ(list(2), (std::vector<std::string>{"package_story.bundle lua", "story_ui.bundle", "story_audio.bundle"}));
    const auto lobby = LoadConfigFiles::GetMoudleFileList(1);
    ASSERT_TRUE(lobby);
    EXPECT_EQ(lobby->luapackage, "package_lobby");
    EXPECT_EQ(lobby->loadscene, "");

    // The atlas table is checked in both directions, from atlas name to bundle and from bundle to
    // the atlases in it.
    EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("common"), "lobby_atlas.bundle");
    EXPECT_EQ(LoadConfigFiles::GetBundleSpriteAtlas("lobby_atlas.bundle"), std::vector<std::string>{"common"});

    std::string error;
    const auto version = VersionRecord::Parse(ReadAll(out / "version.json"), &error);
    ASSERT_TRUE(version) << error;
    EXPECT_EQ(version->resVersion, "1.0.0");
    EXPECT_EQ(version->netVersion, "1");
    EXPECT_EQ(version->clearCache, "1");
}

TEST_F(PackTest, LuaEntriesAreScrambledAndComeBackAsTheirSources) {
    const fs::path out = Scratch("out");
    const PackResult result = Pack(kSample, out);
    ASSERT_EQ(result.exitCode, 0) << result.error;

    // Every source file below lua/, found in its bundle by file name and unscrambled to its bytes.
    std::map<std::string, std::vector<std::string>> entries;  // bundle -> entry names
    for (const auto& e : fs::recursive_directory_iterator(kSample / "lua")) {
        if (!e.is_regular_file()) continue;
        const std::string rel = e.path().lexically_relative(kSample / "lua").generic_string();
        // A file directly below lua/ gets a bundle named after its stem, others one named after
        // their top folder, in lower case: LuaMain.lua goes to luamain.bundle and
        // FrameWork/Util/Strings.lua to framework.bundle.
        const std::string top = rel.find('/') == std::string::npos ? e.path().stem().string() : rel.substr(0, rel.find('/'));
        std::string bundle = top + ".bundle";
        std::transform(bundle.begin(), bundle.end(), bundle.begin(), ::tolower);
        // Entries carry the bare file name without its folders, which is why two scripts of one
        // name below the same top folder are refused in a later test.
        entries[bundle].push_back(e.path().filename().string());
        const auto b = Open(out, bundle);
        ASSERT_TRUE(b);
        const auto bytes = b->ReadBytes(e.path().filename().string());
        ASSERT_TRUE(bytes) << rel;
        // Scrambled entries start with the three marker letters. The next check compares what
        // follows them, so a build that only put the marker before the plain source would not
        // pass.
        EXPECT_TRUE(std::string(bytes->begin(), bytes->end()).starts_with("AKL")) << rel;
        EXPECT_NE(std::string(bytes->begin(), bytes->end()).substr(3), ReadAll(e.path())) << rel;
        ExpectEntryHolds(*bytes, ReadAll(e.path()), rel);
    }
    for (auto& [bundle, names] : entries) {
        // The folder walk has no fixed order, so the names are sorted to match EntryNames. The
        // comparison is of whole lists and also catches an entry that has no source file.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Open(out, bundle)->EntryNames(), names) << bundle;
    }

#ifdef VELORA_PACK_TEST_LOADER
    // The loader's own path: bundles registered by key, names resolved and unscrambled by it.
    const std::u16string key = TextEncoding::Utf8ToUtf16(kKey);
    // The key is 16 UTF-16 units: 3 + 1 + 4 + 1 + 7. Counted in UTF-8 bytes it would be longer, so
    // the conversion has to come before the copy.
    std::copy(key.begin(), key.end(), AppConfig::EncryptKey.begin());
    LuaFileManager& loader = LuaFileManager::Instance();
    for (const char* name : {"framework", "luamain", "package_lobby", "proto"})
        loader.AddBundle(name, Open(out, std::string(name) + ".bundle"));
    // The requests vary in form on purpose: dots or slashes between folders, with and without the
    // extension, and data files besides scripts. Each must lead to the file on its right.
    const std::pair<const char*, const char*> reads[] = {
        {"FrameWork.Base.BaseRequire", "FrameWork/Base/BaseRequire.lua"},
        {"FrameWork/Util/Strings", "FrameWork/Util/Strings.lua"},
        {"LuaMain.lua", "LuaMain.lua"},
        {"package_lobby/mconfig.json", "package_lobby/mconfig.json"},
        {"proto/login.pb", "proto/login.pb"},
    };
    for (const auto& [name, file] : reads) {
        const auto bytes = loader.ReadZipFile(name);
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), ReadAll(kSample / "lua" / file)) << name;
    }
#endif
}

TEST_F(PackTest, ResourceBundlesHoldEntriesAtFullAssetPaths) {
    const fs::path out = Scratch("out");
    ASSERT_EQ(Pack(kSample, out).exitCode, 0);
    // The project and category folders name the bundle and the rest of the path names the entry:
    // res/lobby/texture/ui/bg.png goes to lobby_texture.bundle as
    // Assets/ResProject/lobby/Resources/ui/bg.png.
    const std::pair<const char*, std::vector<std::string>> expected[] = {
        {"lobby_ui.bundle", {"Assets/ResProject/lobby/Resources/ui/LoginDialog.prefab"}},
        {"lobby_texture.bundle", {"Assets/ResProject/lobby/Resources/ui/bg.png"}},
        {"lobby_json.bundle", {"Assets/ResProject/lobby/Resources/config/texts.json"}},
        {"lobby_atlas.bundle",
         {"Assets/ResProject/lobby/Resources/common.png", "Assets/ResProject/lobby/Resources/common.spriteatlas"}},
        {"story_audio.bundle", {"Assets/ResProject/story/Resources/sound/page.wav"}},
    };
    for (const auto& [bundle, names] : expected) {
        const auto b = Open(out, bundle);
        ASSERT_TRUE(b);
        // Compares the complete list, so an additional entry fails as well as a missing one.
        EXPECT_EQ(b->EntryNames(), names) << bundle;
    }
    // Resource bytes are stored unchanged, and found the way the registry asks (lower case).
    const auto b = Open(out, "lobby_texture.bundle");
    // The entry name is stored with its capitals, as the list above shows, yet the lookup in lower
    // case has to find it.
    ASSERT_TRUE(b->Contains("assets/resproject/lobby/resources/ui/bg.png"));
    const auto png = b->ReadBytes("assets/resproject/lobby/resources/ui/bg.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(std::string(png->begin(), png->end()), ReadAll(kSample / "res/lobby/texture/ui/bg.png"));
}

TEST_F(PackTest, PackagedCopyIsWhatTheFirstRunExtracts) {
    const fs::path out = Scratch("out"), package = Scratch("app/StreamingAssets/Android"), builtin = Scratch("builtin");
    options_.packageDir = package.string();
    // Only module 1 goes into the package, while the output folder still receives all modules.
    options_.packageModules = {1};
    options_.builtinDir = builtin.string();
    const PackResult result = Pack(kSample, out);
    ASSERT_EQ(result.exitCode, 0) << result.error;

    // The extraction copies package root + each manifest path without its first character.
    std::map<std::string, std::string> served;
    // Keyed by the path field, so each packaged line can be compared with the server's line for
    // the same bundle. A path the server does not list gives an empty string and fails.
    for (const std::string& line : Lines(ReadAll(out / "files.txt"))) served[Fields(line)[0]] = line;
    std::vector<std::string> names;
    const std::string manifest = ReadAll(package / "files.txt");
    for (const std::string& line : Lines(manifest)) {
        const auto f = Fields(line);
        // The manifest path brings its own Android folder, so a bundle ends up in
        // StreamingAssets/Android/Android. That doubling is intended and follows from the copy
        // rule above.
        const fs::path file = package / f[0].substr(1);
        ASSERT_TRUE(fs::is_regular_file(file)) << line;
        EXPECT_EQ(f[1], Md5::HexOfFile(file.string()));
        EXPECT_EQ(served[f[0]], line);  // the same bytes as the server's copy
        names.push_back(file.filename().string());
    }
    // The manifest is sorted, so the names come in alphabetical order. No story bundle may appear,
    // since module 2 was not chosen.
    EXPECT_EQ(names, (std::vector<std::string>{"framework.bundle", "lobby_atlas.bundle", "lobby_json.bundle",
                                               "lobby_texture.bundle", "lobby_ui.bundle", "luamain.bundle",
                                               "package_lobby.bundle", "proto.bundle"}));
    // Counts what really lies in the folder: 8 files for 8 manifest lines, so no bundle was copied
    // without being listed.
    EXPECT_EQ(std::distance(fs::directory_iterator(package / "Android"), fs::directory_iterator()), 8);

    // The built-in copies for a run without hot update match what the package holds.
    EXPECT_EQ(ReadAll(builtin / "ini/files.txt"), manifest);
    // These two are the full server copies even though only one module is packaged; files.txt
    // alone is cut down to the chosen bundles.
    EXPECT_EQ(ReadAll(builtin / "ini/gamelist.json"), ReadAll(out / "gamelist.json"));
    EXPECT_EQ(ReadAll(builtin / "ini/spriteAtlas.txt"), ReadAll(out / "spriteAtlas.txt"));

    // Without a module list, everything is packaged.
    options_.packageModules.clear();
    // Packs into the same folders again, so the smaller package of the first run has to be
    // replaced by the complete one.
    ASSERT_EQ(Pack(kSample, out).exitCode, 0);
    EXPECT_EQ(ReadAll(package / "files.txt"), ReadAll(out / "files.txt"));
}

// One kind of input the build must refuse. `setup` gets a fresh copy of the sample and may change
// that source, point the output elsewhere or alter the options; each string in `expected` must
// then occur in the error.
struct BadCase {
    const char* name;
    std::function<void(const fs::path& src, fs::path& out, PackOptions& options)> setup;
    std::vector<std::string> expected;  // parts of the error line
};

TEST_F(PackTest, RefusesBadInputWithALineNamingTheProblem) {
    const fs::path out = Scratch("out");
    // A good build first, because most cases aim at its folder and the end of the test checks that
    // none of them touched it.
    ASSERT_EQ(Pack(kSample, out).exitCode, 0);
    const auto before = Snapshot(out);

    const std::string json = "content.json";
    const BadCase cases[] = {
        {"missing source", [](const fs::path& src, fs::path&, PackOptions&) { fs::remove_all(src); },
         {"src: the content source folder does not exist"}},
        {"no content.json", [](const fs::path& src, fs::path&, PackOptions&) { fs::remove(src / "content.json"); },
         {"src/content.json: missing"}},
        {"content.json is not JSON",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "content.json", "{\n  \"modules\": [\n"); },
         {"src/content.json: not valid JSON at line 3, column 1"}},
        {"wrong JSON type",
         [](const fs::path& src, fs::path&, PackOptions&) { ReplaceIn(src / "content.json", "\"id\": 2", "\"id\": \"2\""); },
         {"content.json: modules[1].id: expected a 32-bit integer, found a string"}},
        {"misspelt key",
         [](const fs::path& src, fs::path&, PackOptions&) {
             // The first "loadscene" in the file belongs to module 1, so the error has to name
             // modules[0].
             ReplaceIn(src / "content.json", "\"loadscene\": \"\",", "\"loadscene\": \"\", \"bundle\": [],");
         },
         {"content.json: modules[0]: unknown key \"bundle\""}},
        {"duplicate module id",
         [](const fs::path& src, fs::path&, PackOptions&) { ReplaceIn(src / "content.json", "\"id\": 2", "\"id\": 1"); },
         {"modules[0] and modules[1] have the same id 1"}},
        {"no lobby module",
         [](const fs::path& src, fs::path&, PackOptions&) { ReplaceIn(src / "content.json", "\"id\": 1", "\"id\": 3"); },
         {"no module with id 1"}},
        {"unknown bundle",
         [](const fs::path& src, fs::path&, PackOptions&) {
             // Positions in messages count from 0: story_audio is the third bundle of the second
             // module, hence modules[1].bundles[2].
             ReplaceIn(src / "content.json", "\"story_audio\"", "\"story_sound\"");
         },
         {"modules[1].bundles[2]: no bundle story_sound.bundle"}},
        {"bundle name with a path",
         [](const fs::path& src, fs::path&, PackOptions&) {
             ReplaceIn(src / "content.json", "\"story_audio\"", "\"../story_audio\"");
         },
         {"\"../story_audio\" is not a bundle name"}},
        {"package outside lua/",
         [](const fs::path& src, fs::path&, PackOptions&) {
             // The sample does have a res folder beside lua/, so this must be refused for leading
             // out of lua/ and not because a folder is missing.
             ReplaceIn(src / "content.json", "\"package_story\",", "\"../res\",");
         },
         {"modules[1].luapackage: \"../res\" is not a folder path below"}},
        {"missing package folder",
         [](const fs::path& src, fs::path&, PackOptions&) {
             ReplaceIn(src / "content.json", "\"package_story\",", "\"package_game\",");
         },
         {"the folder", "lua/package_game does not exist"}},
        {"bad resVersion",
         [](const fs::path& src, fs::path&, PackOptions&) { ReplaceIn(src / "content.json", "\"1.0.0\"", "\"1.x\""); },
         {"version.resVersion"}},
        {"two scripts of one name in a top-level folder",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "lua/FrameWork/Util/baserequire.lua", "x=1"); },
         {"lua/FrameWork/Base/BaseRequire.lua and", "lua/FrameWork/Util/baserequire.lua", "framework.bundle"}},
        {"script that is not UTF-8",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "lua/FrameWork/Latin.lua", "s = '\xe9t\xe9'"); },
         {"lua/FrameWork/Latin.lua: not valid UTF-8", "must be UTF-8"}},
        {"JSON data file that does not parse",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "lua/package_lobby/data.json", "{\"a\": }"); },
         {"lua/package_lobby/data.json: not valid JSON"}},
        {"binary file that starts with the marker",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "lua/proto/bad.pb", "AKL\xff\x01"); },
         {"lua/proto/bad.pb", "\"AKL\""}},
        {"dot in a script name",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "lua/FrameWork/ui.login.lua", "x=1"); },
         {"lua/FrameWork/ui.login.lua: a dot"}},
        {"underscore in a project name",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "res/my_story/ui/a.prefab", "{}"); },
         {"res/my_story: a project name cannot hold \"_\""}},
        {"second dot in a texture path",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "res/lobby/texture/ui/bg.hd.png", "x"); },
         {"res/lobby/texture/ui/bg.hd.png: the path of a texture or audio file"}},
        {"file where a project folder belongs",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "res/readme.txt", "x"); },
         {"res/readme.txt: expected a project folder"}},
        {"two atlases of one name",
         [](const fs::path& src, fs::path&, PackOptions&) { WriteText(src / "res/story/ui/common.spriteatlas", "{}"); },
         {"two sprite atlases named \"common\""}},
        {"no script key",
         [](const fs::path&, fs::path&, PackOptions& o) { o.key.reset(); },
         {"no script key", "--key", "\"scriptKey\""}},
        {"script key of the wrong length",
         [](const fs::path&, fs::path&, PackOptions& o) { o.key = "TooShortAKey"; },
         {"the script key must be exactly 16 characters"}},
        {"output folder is the source",
         [](const fs::path& src, fs::path& o, PackOptions&) { o = src; },
         {"the output folder would hold the content source"}},
        {"output folder inside res/",
         [](const fs::path& src, fs::path& o, PackOptions&) { o = src / "res/out"; },
         {"inside the source's res/ folder"}},
        {"output folder that is not a content tree",
         [](const fs::path& src, fs::path& o, PackOptions&) {
             o = src.parent_path() / "documents";
             // A non-empty folder without files.txt does not look like an earlier build. The
             // file's text is compared after the loop to show that it survived.
             WriteText(o / "letter.txt", "keep me");
         },
         {"documents: the output folder is not empty and holds no files.txt"}},
        {"package folder inside the output folder",
         [](const fs::path&, fs::path& o, PackOptions& opt) { opt.packageDir = (o / "pkg").string(); },
         {"must not lie inside each other"}},
        {"unknown packaged module",
         [](const fs::path& src, fs::path& o, PackOptions& opt) {
             // The package folder lies beside the output and not inside it, so the unknown module
             // is the only thing wrong here.
             opt.packageDir = (src.parent_path() / "pkg").string();
             opt.packageModules = {9};
         },
         {"--package-modules: content.json has no module 9"}},
    };
    for (const BadCase& c : cases) {
        // Adds the case name to any failure below, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        const fs::path src = CopyOfSample();
        // Unless the case redirects it, the target is the good tree, so a refused build that wrote
        // anything would show in the snapshot at the end.
        fs::path target = out;
        // Options changed by one case are put back right after its build, so that a removed key,
        // for example, does not make the next cases fail for the wrong reason.
        PackOptions saved = options_;
        c.setup(src, target, options_);
        const PackResult result = Pack(src, target);
        options_ = saved;
        EXPECT_EQ(result.exitCode, PackResult::BadInput) << result.error;
        for (const std::string& part : c.expected) EXPECT_NE(result.error.find(part), std::string::npos) << result.error;
        // The error must stay on one line, whatever the input was.
        EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
        // Checked in every case for simplicity; it matters for the one with the short key, whose
        // message must not repeat the key.
        EXPECT_EQ(result.error.find("TooShortAKey"), std::string::npos);
    }
    // Nothing lost: the tree of the good build is as it was, and no build folder is left behind.
    EXPECT_EQ(Snapshot(out), before);
    EXPECT_EQ(ReadAll(Scratch("documents/letter.txt")), "keep me");
    // A build folder is recognised by a name that starts with a dot, directly below root_. After
    // all the refusals none may remain.
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

// Trees are served by web servers running as another user: folders 0777 and files 0666, less the umask.
TEST_F(PackTest, OutputModesAreTheUsualOnesLessTheUmask) {
    const fs::path package = Scratch("app/StreamingAssets/Android");
    options_.packageDir = package.string();
    // Mask 022 must give folders 0755 and files 0644, mask 027 gives 0750 and 0640. The second
    // round packs over the first tree, so its modes have to come from the new build and not from
    // what was there.
    for (const mode_t mask : {mode_t{022}, mode_t{027}}) {
        // The umask belongs to the whole process. It is put back straight after the build and
        // before the ASSERT, which could otherwise leave the test with the mask still changed.
        const mode_t previous = ::umask(mask);
        const fs::path out = Scratch("out");
        const PackResult result = Pack(kSample, out);
        ::umask(previous);
        ASSERT_EQ(result.exitCode, 0) << result.error;
        for (const fs::path& tree : {out, package}) {
            auto mode = [](const fs::path& p) { return static_cast<mode_t>(fs::status(p).permissions()); };
            // The iterator below does not visit the root folder itself, so that one is checked
            // apart.
            EXPECT_EQ(mode(tree), 0777 & ~mask) << tree;
            for (const auto& e : fs::recursive_directory_iterator(tree))
                EXPECT_EQ(mode(e.path()), (e.is_directory() ? 0777 : 0666) & ~mask) << e.path();
        }
    }
}

TEST_F(PackTest, UnwritableOutputIsAnIoFailure) {
    // No folder can be made below a regular file, whoever runs the test; taking away write
    // permission would not stop root.
    WriteText(Scratch("plain-file"), "x");
    const PackResult result = Pack(kSample, Scratch("plain-file/out"));
    // The source is good and only the writing fails, so the exit code must differ from the one for
    // bad input.
    EXPECT_EQ(result.exitCode, PackResult::IoFailure);
    EXPECT_NE(result.error.find("plain-file"), std::string::npos) << result.error;
}

TEST_F(PackTest, RepackReplacesThePreviousTreeWhole) {
    const fs::path out = Scratch("out");
    ASSERT_EQ(Pack(kSample, out).exitCode, 0);
    // Makes sure the bundle was there, or its absence after the second build would prove nothing.
    ASSERT_TRUE(fs::exists(out / "Android/story_audio.bundle"));

    const fs::path src = CopyOfSample();
    fs::remove_all(src / "res/story/audio");
    // The module's list has to change along with the folder: a listed bundle without files is
    // refused as unknown.
    ReplaceIn(src / "content.json", ", \"story_audio\"", "");
    // Changes the script's bytes as well, so that the check further down can tell a new
    // luamain.bundle from one left over from the first build.
    ReplaceIn(src / "lua/LuaMain.lua", "print", "print(1)\n    print");
    ASSERT_EQ(Pack(src, out).exitCode, 0);
    EXPECT_FALSE(fs::exists(out / "Android/story_audio.bundle"));
    EXPECT_EQ(ReadAll(out / "files.txt").find("story_audio"), std::string::npos);
    const auto entry = Open(out, "luamain.bundle")->ReadBytes("LuaMain.lua");
    ASSERT_TRUE(entry);
    ExpectEntryHolds(*entry, ReadAll(src / "lua/LuaMain.lua"), "LuaMain.lua");
    for (const auto& e : fs::directory_iterator(root_))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
}

TEST_F(PackTest, BinaryDescriptorSetsAreStoredAsTheyAre) {
    const fs::path src = CopyOfSample();
    // The length is given because of the zero byte in the middle: without it the string would end
    // after 4 bytes. The bytes \xff and \xfe cannot occur in UTF-8, so the file cannot pass as
    // text.
    const std::string binary("\x0a\x05\xff\xfe\x00\x01proto", 11);
    WriteText(src / "lua/proto/binary.pb", binary);
    const fs::path out = Scratch("out");
    const PackResult result = Pack(src, out);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const auto entry = Open(out, "proto.bundle")->ReadBytes("binary.pb");
    ASSERT_TRUE(entry);
    // Compared with the source directly, so this holds in builds with and without the loader.
    EXPECT_EQ(std::string(entry->begin(), entry->end()), binary);
    ExpectEntryHolds(*entry, binary, "binary.pb");  // no marker: the loader hands it over unchanged
}

TEST_F(PackTest, WarnsAboutWhatItLeavesOut) {
    const fs::path src = CopyOfSample();
    WriteText(src / "lua/FrameWork/notes.txt", "not a script");
    WriteText(src / "lua/FrameWork/.hidden.lua", "x=1");
    WriteText(src / "res/lobby/ui/README", "no extension");
    WriteText(src / "res/extra/ui/x.prefab", "{}");
    // The folder stays and only its mconfig.json goes, which is a warning; a missing package
    // folder is refused as bad input.
    fs::remove(src / "lua/package_story/mconfig.json");
    const PackResult result = Pack(src, Scratch("out"));
    ASSERT_EQ(result.exitCode, 0) << result.error;
    // Matches a part of any warning, so the texts need not be repeated in full and their order
    // does not matter.
    auto warned = [&](const std::string& part) {
        return std::any_of(result.warnings.begin(), result.warnings.end(),
                           [&](const std::string& w) { return w.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(warned("lua/FrameWork/notes.txt: not a .lua, .json or .pb file; left out"));
    EXPECT_TRUE(warned("res/lobby/ui/README: no file extension"));
    EXPECT_TRUE(warned("extra_ui.bundle: belongs to no module"));
    EXPECT_TRUE(warned("lua/package_story/mconfig.json: missing, so module 2 gets no init object"));
    // Hidden files are passed over without a word, unlike notes.txt, but neither may end up in the
    // bundle.
    EXPECT_FALSE(warned(".hidden"));
    // Exactly the four above, so the build gives no warning beyond the expected ones.
    EXPECT_EQ(result.warnings.size(), 4u);
    const auto framework = Open(Scratch("out"), "framework.bundle");
    EXPECT_FALSE(framework->Contains("notes.txt"));
    EXPECT_FALSE(framework->Contains(".hidden.lua"));
}

TEST_F(PackTest, CommandTakesTheKeyFromTheSettingsAndNeverPrintsIt) {
    // With no key among the options, the command has to fall back on the "scriptKey" setting.
    options_.key.reset();
    Config::SetOverride("scriptKey", kKey);
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand(kSample.string(), Scratch("from-setting").string(), options_, out, err), 0) << err.str();
    EXPECT_NE(out.str().find("velora pack: "), std::string::npos);
    EXPECT_NE(out.str().find("framework.bundle"), std::string::npos);
    // The key must not show up in the normal output, even though the build has just used it.
    EXPECT_EQ(out.str().find(kKey), std::string::npos);
    EXPECT_EQ(err.str(), "");

    options_.key = kKey;
    ASSERT_EQ(Pack(kSample, Scratch("from-option")).exitCode, 0);
    // Equal trees show that the key from the setting was really used, and used the same way as one
    // given as an option.
    EXPECT_EQ(Snapshot(Scratch("from-setting")), Snapshot(Scratch("from-option")));

    // A key of the wrong length is refused without being shown.
    Config::SetOverride("scriptKey", "SecretButShort");
    // The option was set again for the comparison build, so it is cleared once more to let the
    // short setting take effect.
    options_.key.reset();
    std::ostringstream out2, err2;
    EXPECT_EQ(RunPackCommand(kSample.string(), Scratch("bad").string(), options_, out2, err2), PackResult::BadInput);
    EXPECT_TRUE(err2.str().starts_with("velora pack: the script key")) << err2.str();
    // Both streams are searched, so the rejected key may appear neither in the report nor in the
    // error.
    EXPECT_EQ((out2.str() + err2.str()).find("SecretButShort"), std::string::npos);
}

}  // namespace
}  // namespace velora
