// Bundles on real zip archives written with libzip: listing, case-insensitive lookups by path and by
// file name, damaged and foreign files, assets whose handles empty on unload, and the asynchronous
// load that opens on a worker and completes on the main loop.
#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Bundle.h"
#include "engine_fixture.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string data;  // a name ending in "/" is a folder entry
    bool compress = true;
};

// Adds entries in vector order, the order the listing test later expects back from the bundle.
// ZIP_TRUNCATE discards an archive already at the path, so a second call starts from nothing and
// does not extend the old one. The ASSERT macros need a void function and return from this helper
// alone: after a failure the calling test is marked failed but runs on, so callers still check the
// bundle they load.
void WriteZip(const fs::path& path, const std::vector<Entry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << "zip_open " << err;
    for (const Entry& e : entries) {
        if (!e.name.empty() && e.name.back() == '/') {
            ASSERT_GE(zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        // With 0 as the last argument libzip borrows the buffer and reads it in zip_close. The
        // strings must outlive the close; they do here, because callers pass a temporary vector
        // that lives until the WriteZip call has ended.
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        const zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(z);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), e.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The data is read, compressed and written here and not by the add calls, so a full disk or a
    // bad source shows up in this result.
    ASSERT_EQ(zip_close(z), 0);
}

class BundleTest : public test::EngineTest {
protected:
    BundleTest() : dir(scratch_.Path()) {}

    // Rewrites the same file on each call and returns its path. The entries mix a folder, the
    // spellings UI and ui, deflated text and a stored binary. The binary is given an explicit
    // length of 6, since a string built from the bare literal would stop at the NUL and keep four
    // bytes.
    std::string Lobby() {
        const fs::path p = dir / "Lobby_UI.bundle";
        WriteZip(p, {{"Assets/ResProject/lobby/Resources/", ""},
                     {"Assets/ResProject/lobby/Resources/UI/Dialog.prefab", R"({"name":"Dialog"})"},
                     {"Assets/ResProject/lobby/Resources/ui/bg.png", std::string("\x89PNG\0\1", 6), false},
                     {"BaseRequire.lua", "return 42"}});
        return p.string();
    }

    // Must stay declared before dir: members are initialised in declaration order, and the
    // constructor fills dir from scratch_.Path().
    test::TempFolder scratch_{"bundle"};
    fs::path dir;
};

TEST_F(BundleTest, ListsEntriesAndFindsThemByPathOrFileNameInAnyCase) {
    auto bundle = Bundle::LoadFromFile(Lobby());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->Name(), "Lobby_UI.bundle");
    EXPECT_TRUE(bundle->IsLoaded());
    // Asset names come back in lower case and archive order, without the folder entry, so four zip
    // entries give three names. EntryNames below keeps the spelling stored in the archive.
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"assets/resproject/lobby/resources/ui/dialog.prefab",
                                        "assets/resproject/lobby/resources/ui/bg.png", "baserequire.lua"}));
    EXPECT_EQ(bundle->EntryNames().front(), "Assets/ResProject/lobby/Resources/UI/Dialog.prefab");

    // A lookup may be asked in any case but answers with the stored spelling, so found holds the
    // name exactly as the archive has it.
    struct Case {
        const char* ask;
        const char* found;  // nullptr: absent
    } cases[] = {
        {"assets/resproject/lobby/resources/ui/dialog.prefab", "Assets/ResProject/lobby/Resources/UI/Dialog.prefab"},
        {"ASSETS/RESPROJECT/LOBBY/RESOURCES/UI/BG.PNG", "Assets/ResProject/lobby/Resources/ui/bg.png"},
        {"baserequire.LUA", "BaseRequire.lua"},
        {"dialog.prefab", "Assets/ResProject/lobby/Resources/UI/Dialog.prefab"},  // file name alone
        {"ui/dialog.prefab", nullptr},  // a partial path is neither a full path nor a file name
        {"Assets/ResProject/lobby/Resources/", nullptr},  // folders are not entries
        {"", nullptr},
    };
    for (const Case& c : cases) {
        auto found = bundle->FindEntry(c.ask);
        if (c.found == nullptr) {
            EXPECT_FALSE(found) << c.ask;
            EXPECT_FALSE(bundle->Contains(c.ask)) << c.ask;
        } else {
            // The fallback text makes a missing entry fail as a readable mismatch; reading an
            // empty optional would be undefined.
            EXPECT_EQ(found.value_or("<none>"), c.found) << c.ask;
        }
    }
    // Paths are not normalised: this name has a slash, so it is not taken for the bare file name
    // bg.png, and it matches no full path either.
    EXPECT_EQ(bundle->ReadBytes("UI/../bg.png"), std::nullopt);
    auto png = bundle->ReadBytes("bg.png");  // stored, not deflated, with a NUL inside
    ASSERT_TRUE(png);
    EXPECT_EQ(std::string(png->begin(), png->end()), std::string("\x89PNG\0\1", 6));
    auto lua = bundle->ReadBytes("BASEREQUIRE.lua");
    ASSERT_TRUE(lua);
    EXPECT_EQ(std::string(lua->begin(), lua->end()), "return 42");
    EXPECT_TRUE(errors.empty());
}

TEST_F(BundleTest, AFileThatIsNotAZipOrIsMissingIsLoggedByNameAndGivesNoBundle) {
    const fs::path text = dir / "notes.bundle";
    std::ofstream(text) << "these are not the bytes of a zip archive";
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {{text.string(), "not a zip archive"}, {(dir / "gone.bundle").string(), "file not found"}};
    for (const Case& c : cases) {
        // Cleared on every turn, so that the count of 1 and errors[0] below belong to this case
        // and not to the one before.
        errors.clear();
        EXPECT_EQ(Bundle::LoadFromFile(c.path), nullptr);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "cannot load bundle " + c.path + ": " + c.reason);
    }
    // A bundle from memory has no path, so the name passed in stands in the message where the path
    // stood above.
    EXPECT_EQ(Bundle::LoadFromMemory(Bytes{'n', 'o'}, "memory.bundle"), nullptr);
    EXPECT_TRUE(Logged("cannot load bundle memory.bundle"));
}

TEST_F(BundleTest, ADamagedEntryIsLoggedAndReadsAsNothing) {
    const fs::path p = dir / "damaged.bundle";
    // a.txt is stored uncompressed so that its text can be found and altered in the raw bytes of
    // the archive.
    WriteZip(p, {{"a.txt", "the quick brown fox jumps over the lazy dog", false}, {"b.txt", "fine"}});
    std::string raw;
    {
        std::ifstream in(p, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = raw.find("quick");
    ASSERT_NE(at, std::string::npos);
    // One byte replaces one byte, so sizes and offsets in the archive stay valid and it still
    // opens; the mismatch comes out when the entry is read.
    raw[at] = 'Q';  // the stored CRC no longer matches
    // The temporary stream is flushed and closed at the end of this statement, before the bundle
    // opens the file.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << raw;

    auto bundle = Bundle::LoadFromFile(p.string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->ReadBytes("a.txt"), std::nullopt);
    EXPECT_TRUE(Logged("cannot read a.txt from bundle " + p.string()));
    EXPECT_EQ(bundle->LoadAsset("a.txt"), nullptr);
    auto b = bundle->ReadBytes("b.txt");
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(b->begin(), b->end()), "fine");
}

TEST_F(BundleTest, UnloadWithObjectsEmptiesTheirHandlesWithoutKeepsThem) {
    auto bundle = Bundle::LoadFromFile(Lobby());
    ASSERT_NE(bundle, nullptr);
    TextAsset* dialog = bundle->LoadAsset<TextAsset>("Dialog.prefab");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), R"({"name":"Dialog"})");
    // The second request differs in case and by type argument yet returns the same pointer, so the
    // object is kept per entry and not per spelling.
    EXPECT_EQ(bundle->LoadAsset("DIALOG.PREFAB"), dialog);  // made once
    EXPECT_EQ(bundle->LoadAsset("missing.txt"), nullptr);
    Handle<TextAsset> handle(dialog);

    // A second bundle object on the same path has its own assets: unloading one must leave the
    // other's handle alone.
    auto other = Bundle::LoadFromFile(Lobby());
    ASSERT_NE(other, nullptr);
    Handle<TextAsset> kept(other->LoadAsset<TextAsset>("BaseRequire.lua"));

    // With true the loaded assets are destroyed at once and handle empties. With false the archive
    // closes but the asset stays readable, still owned by the bundle object.
    bundle->Unload(true);
    other->Unload(false);
    EXPECT_FALSE(handle);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->text(), "return 42");
    for (auto* b : {bundle.get(), other.get()}) {
        EXPECT_FALSE(b->IsLoaded());
        EXPECT_TRUE(b->GetAllAssetNames().empty());
        EXPECT_FALSE(b->ReadBytes("BaseRequire.lua"));
        EXPECT_EQ(b->LoadAsset("BaseRequire.lua"), nullptr);
    }
    other.reset();  // the bundle object goes, and with it what Unload(false) kept
    EXPECT_FALSE(kept);
    bundle->Unload(true);  // twice is harmless
}

TEST_F(BundleTest, RegisteredAssetTypesMakeTheirExtensionAndReportBadData) {
    struct Picture final : BundleAsset {
        Picture(std::string name, std::size_t n) : BundleAsset(std::move(name)), size(n) {}
        std::size_t size;
    };
    // The extension is given in upper case but applies to a.png, so it is matched without regard
    // to case. A maker reports failure by returning null and filling error, whose text ends the
    // logged message.
    Bundle::RegisterAssetType(".PNG", [](const std::string& name, Bytes data, std::string* error)
                                          -> std::unique_ptr<BundleAsset> {
        // The size test comes first, so data[1] is not read from a shorter entry. a.png has 6
        // bytes with 'P' second and passes; b.png has 4 bytes, but its second is 'F'.
        if (data.size() < 4 || data[1] != 'P') {
            *error = "no PNG signature";
            return nullptr;
        }
        return std::make_unique<Picture>(name, data.size());
    });
    const fs::path p = dir / "pics.bundle";
    WriteZip(p, {{"a.png", "\x89PNG.."}, {"b.png", "JFIF"}, {"c.txt", "text"}});
    auto bundle = Bundle::LoadFromFile(p.string());
    ASSERT_NE(bundle, nullptr);
    auto* a = bundle->LoadAsset<Picture>("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, 6u);
    EXPECT_EQ(bundle->LoadAsset("b.png"), nullptr);
    EXPECT_TRUE(Logged("cannot load b.png from bundle pics.bundle: no PNG signature"));
    EXPECT_NE(bundle->LoadAsset<TextAsset>("c.txt"), nullptr);
    // A null maker withdraws the registration. b.png then loads as plain text, which also shows
    // that the failed attempt above was not remembered.
    Bundle::RegisterAssetType(".png", nullptr);
    EXPECT_NE(bundle->LoadAsset<TextAsset>("b.png"), nullptr);
}

TEST_F(BundleTest, AsyncLoadOpensOffTheMainLoopAndCompletesOnIt) {
    const std::string path = Lobby();
    auto op = Bundle::LoadFromFileAsync(path);
    auto failing = Bundle::LoadFromFileAsync((dir / "gone.bundle").string());
    EXPECT_FALSE(op->IsDone());  // completion waits for a frame, whatever the worker did meanwhile
    std::thread::id completedOn;
    // Added before the first frame, so it is in place when the load completes; the thread id tells
    // which thread ran it.
    op->AddCompletionCallback([&](AsyncOperation&) { completedOn = std::this_thread::get_id(); });

    std::shared_ptr<Bundle> fromTask;
    SceneObject* o = SceneObject::Create("Loader");
    auto* owner = Record(o, "loader");
    // The lambda captures nothing and takes its values as parameters, which the coroutine keeps
    // across co_await. Captures would live in the lambda object, a temporary destroyed after this
    // statement. fromTask is passed by reference and must outlive the task.
    owner->StartTask([](std::shared_ptr<BundleLoadOperation> load, std::shared_ptr<Bundle>& out) -> Task {
        co_await load;
        out = load->GetBundle();
    }(op, fromTask));

    // The worker is a real thread: frames go on until it has handed both results over.
    for (int i = 0; i < 200000 && !(op->IsDone() && failing->IsDone() && fromTask); ++i) {
        // Yielding gives the worker time between frames. The limit of 200000 turns lets a lost
        // completion fail in the checks below and not hang the run.
        std::this_thread::yield();
        Frame();
    }
    ASSERT_TRUE(op->Succeeded());
    EXPECT_EQ(completedOn, std::this_thread::get_id());
    ASSERT_NE(op->GetBundle(), nullptr);
    // The awaiting task and the operation share one bundle; the file is not opened again for the
    // second reader.
    EXPECT_EQ(fromTask, op->GetBundle());
    EXPECT_TRUE(op->GetBundle()->Contains("baserequire.lua"));

    ASSERT_TRUE(failing->IsDone());
    EXPECT_FALSE(failing->Succeeded());
    EXPECT_EQ(failing->GetBundle(), nullptr);
    EXPECT_EQ(failing->Error(), "cannot load bundle " + (dir / "gone.bundle").string() + ": file not found");
    EXPECT_TRUE(Logged(failing->Error()));  // logged on the main loop, where subscribers see it
}

TEST_F(BundleTest, LoadFromMemoryReadsTheSameArchive) {
    const std::string path = Lobby();
    std::ifstream in(path, std::ios::binary);
    Bytes raw((std::istreambuf_iterator<char>(in)), {});
    // The bytes are moved in, so raw must not be used afterwards. The name is passed separately,
    // and Path stays empty because no file backs the bundle.
    auto bundle = Bundle::LoadFromMemory(std::move(raw), "Lobby_UI.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->Path(), "");
    auto lua = bundle->ReadBytes("baserequire.lua");
    ASSERT_TRUE(lua);
    EXPECT_EQ(std::string(lua->begin(), lua->end()), "return 42");
}

}  // namespace
}  // namespace velora
