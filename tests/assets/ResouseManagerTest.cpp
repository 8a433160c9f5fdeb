// The asset bundle registry on real zip bundles: keys and tables, asset resolution against both
// tables and the built-in resources, the release operations and their sweep, the template cache,
// sprites from textures and atlases, scenes from loaded bundles, and bad input from outside.
#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <functional>

#include "assets/ResouseManager.h"
#include "engine/AssetTypes.h"
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/Sprite.h"
#include "engine/TemplateAsset.h"
#include "engine/Texture.h"
#include "engine/asset_fixture.h"
#include "engine/engine_fixture.h"
#include "shell/AppConfig.h"
#include "update/LoadConfigFiles.h"

namespace velora {
namespace {

// Turns a rectangle into x, y, width, height in an array that EXPECT_EQ can compare and print.
std::array<float, 4> Box(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

namespace fs = std::filesystem;
using test::ZipFile;

// Entries must be stored under this prefix to be found, since the lookup derives the "lobby"
// folder from bundle names that begin with "lobby_".
const std::string kLobby = "Assets/ResProject/lobby/Resources/";

// Writes real bundles and built-in files into a temporary folder and gives each test an empty
// registry in bundle mode. Several assets share a relative path on purpose, so that a template's
// name or a picture's size shows which source answered.
class RegistryTest : public test::EngineTest {
protected:
    RegistryTest() {
        RegisterEngineAssetTypes();
        AppConfig::ResetForTests();
        // Bundle mode is the default for these tests; those about built-in resources switch it off
        // themselves.
        AppConfig::ResBundleMode = true;
        LoadConfigFiles::ResetForTests();
        ResouseManager::ResetForTests();
        Resources::ResetForTests();
        Application::SetDataFolder((dir / "app").string());
        // Counts each run of the resource sweep, which lets the release tests check that one took
        // place.
        collector = Resources::AddCollector([this] { ++sweeps; });

        // The template's own name already ends in "(Clone)", to show that copies lose that suffix
        // too. The second template has a component type nobody registers, and the text file is an
        // entry that is no template.
        test::WriteBundle(Bundle("lobby_ui.bundle"),
                          {{kLobby + "ui/dialog.prefab", R"j({"name":"Dialog(Clone)","children":[{"name":"Title"}]})j"},
                           {kLobby + "ui/odd.prefab",
                            R"({"name":"Odd","components":[{"type":"NoSuchWidget"}],"children":[{"name":"Kept"}]})"},
                           {kLobby + "ui/readme.txt", "not a template"}});
        // This bg.png is 4 by 2 pixels, the built-in one at the same path is 2 by 2.
        test::WriteBundle(Bundle("lobby_texture.bundle"), {{kLobby + "ui/bg.png", test::Png(4, 2, test::Quad)},
                                                            {kLobby + "ui/photo.jpg", test::Jpg(8, 8, test::Gradient)}});
        test::WriteBundle(Bundle("lobby_audio.bundle"),
                          {{kLobby + "sfx/click.wav", test::Wav(1, 16, 1, 8000, test::Pcm16({16384, -16384}))},
                           {kLobby + "music/tone.ogg", test::ToneOgg()}});
        test::WriteBundle(Bundle("lobby_json.bundle"), {{kLobby + "cfg/items.json", R"({"items":[1,2]})"}});
        // Both atlases cut from the same sheet and both define "shared", at x 2 in lobby_common
        // and at x 4 in lobby_extra. The rectangle therefore tells which atlas supplied the
        // sprite.
        test::WriteBundle(Bundle("lobby_atlas.bundle"),
                          {{kLobby + "atlas/sheet.png", test::Png(8, 4, test::Gradient)},
                           {kLobby + "atlas/lobby_common.spriteatlas",
                            R"({"texture":"sheet.png","sprites":[{"name":"ok","rect":[0,0,2,2]},
                                                                 {"name":"shared","rect":[2,0,2,2]}]})"},
                           {kLobby + "atlas/lobby_extra.spriteatlas",
                            R"({"texture":"sheet.png","sprites":[{"name":"shared","rect":[4,0,4,4]},
                                                                 {"name":"extra","rect":[0,2,2,2]}]})"}});
        // Has ui/dialog at the same relative path as the lobby bundle but under another name,
        // "GameDialog".
        test::WriteBundle(Bundle("game2_ui.bundle"),
                          {{"Assets/ResProject/game2/Resources/ui/dialog.prefab", R"({"name":"GameDialog"})"},
                           {"Assets/ResProject/game2/Resources/Scenes/Game2.scene",
                            R"({"name":"Game2","children":[{"name":"GameRoot"}]})"}});
        // Built-in resources are read from "builtin" below the data folder set above.
        test::WriteFile(dir / "app/builtin/ui/dialog.prefab", R"({"name":"BuiltinDialog"})");
        test::WriteFile(dir / "app/builtin/ui/bg.png", test::Png(2, 2, test::Gradient));
    }
    ~RegistryTest() override {
        ResouseManager::ResetForTests();
        test::UnregisterEngineAssetTypesForTests();
        // The collector captures this fixture, so it has to be removed before the fixture is gone.
        Resources::RemoveCollector(collector);
        Resources::ResetForTests();
        AppConfig::ResetForTests();
        LoadConfigFiles::ResetForTests();
    }

    // Path of a bundle file in the temporary folder. Inside the fixture this name hides the
    // engine's class, so the type is spelled velora::Bundle. Before "::" the language ignores
    // functions, which is why Bundle::LoadFromFile still works.
    fs::path Bundle(const std::string& file) const { return dir / "data" / "Android" / file; }
    // Registers a file by path: module 1 goes to the shared table, any other module to the scene
    // table. A separate key lets one file answer under another bundle's name.
    void Add(const std::string& file, int module, std::string key = {}) {
        ResouseManager::AddBundle(key.empty() ? file : key, Bundle(file).string(), module == 1, module);
    }
    // Keys in the map's own iteration order. Expected lists are written alphabetically and
    // compared as they are, so the order matters.
    static std::vector<std::string> Keys(const ResObjectMap& map) {
        std::vector<std::string> keys;
        for (const auto& [key, entry] : map) keys.push_back(key);
        return keys;
    }
    // Matches any part of a warning, so callers can give just the telling piece of the message.
    bool Warned(const std::string& part) const {
        return std::any_of(warnings.begin(), warnings.end(), [&](auto& w) { return w.find(part) != std::string::npos; });
    }

    test::TempFolder dir;
    int collector = 0;
    // Only differences between two readings are meaningful, because setup may sweep as well.
    int sweeps = 0;
};

TEST_F(RegistryTest, KeysAreLowerCasedAndLookupsIgnoreTheNamesCase) {
    // Only the key is folded to lower case; the file path is passed on as written.
    ResouseManager::AddBundle("Lobby_UI.Bundle", Bundle("lobby_ui.bundle").string(), true, 1);
    EXPECT_EQ(Keys(ResouseManager::GetShareObjs()), (std::vector<std::string>{"lobby_ui.bundle"}));
    // The last argument picks the table, true for shared and false for scene. The middle one has
    // no influence on the answer.
    EXPECT_TRUE(ResouseManager::ContainsBundle("LOBBY_UI.bundle", "ignored", true));
    EXPECT_FALSE(ResouseManager::ContainsBundle("lobby_ui.bundle", "", false));  // the other table
    // Starts as true so that the false expected below proves the call wrote it.
    bool res = true;
    Object* dialog = ResouseManager::LoadAsset("ui/dialog", "lObBy_Ui.bundle", res);
    ASSERT_NE(dynamic_cast<TemplateAsset*>(dialog), nullptr);
    EXPECT_FALSE(res);
    EXPECT_EQ(ResouseManager::_share.GetBUndle("LOBBY_UI.BUNDLE"), ResouseManager::LoadBundle("lobby_ui.bundle"));
    EXPECT_EQ(ResouseManager::_share._res.at("lobby_ui.bundle")->moduleId, 1);
}

TEST_F(RegistryTest, TheBundlesOwnNameSaysWhereAnAssetLies) {
    struct Case {
        const char* bundle;
        const char* path;
        bool text;
        const char* full;  // nullptr: nothing
    } cases[] = {
        {"lobby_texture.bundle", "ui/bg.png", false, "Assets/ResProject/lobby/Resources/ui/bg.png"},
        {"lobby_audio.bundle", "sfx/click.wav", false, "Assets/ResProject/lobby/Resources/sfx/click.wav"},
        {"lobby_ui.bundle", "ui/dialog", false, "Assets/ResProject/lobby/Resources/ui/dialog.prefab"},
        {"lobby_ui.bundle", "ui/bg.png", false, "Assets/ResProject/lobby/Resources/ui/bg.png.prefab"},
        {"lobby_json.bundle", "cfg/items", true, "Assets/ResProject/lobby/Resources/cfg/items.json"},
        {"lobby_texture_hd.bundle", "a.b.png", false, "Assets/ResProject/lobby/Resources/a.b"},
        {"lobby_texture.bundle", "ui/bg", false, nullptr},  // media needs its extension
        {"lobbyui.bundle", "ui/dialog", false, nullptr},    // no "_": no project
        {"lobbyjson", "cfg/items", true, nullptr},
    };
    // The project folder is the part of the bundle name before the "_". Texture and audio bundles
    // keep the extension given, ui bundles append ".prefab" even after ".png", and a text request
    // appends ".json". For lobby_texture_hd the last extension is dropped, so "a.b.png" becomes
    // "a.b".
    for (const Case& c : cases) {
        // An empty optional means that no path can be formed, which is decided from the names
        // alone without opening a bundle.
        const auto full = ResObject::FullPathFor(c.bundle, c.path, c.text);
        if (c.full == nullptr) {
            EXPECT_FALSE(full) << c.bundle << " " << c.path << " -> " << full.value_or("");
        } else {
            EXPECT_EQ(full.value_or("<nothing>"), c.full) << c.bundle << " " << c.path;
        }
    }
    Add("lobby_texture.bundle", 1);
    Add("lobby_audio.bundle", 1);
    Add("lobby_json.bundle", 1);
    Texture* bg = ResouseManager::LoadTexture2D("ui/bg.png", "lobby_texture.bundle");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->GetPixel(0, 1), (Color{1, 0, 0, 1}));
    EXPECT_NE(ResouseManager::LoadTexture2D("ui/photo.jpg", "lobby_texture.bundle"), nullptr);
    // The entry exists as ui/bg.png, but a texture request without an extension does not try any.
    EXPECT_EQ(ResouseManager::LoadTexture2D("ui/bg", "lobby_texture.bundle"), nullptr);
    AudioClip* click = ResouseManager::LoadAudioClipFromRes("sfx/click.wav", "lobby_audio.bundle");
    ASSERT_NE(click, nullptr);
    // 16-bit samples are divided by 32768, so 16384 becomes 0.5 and -16384 becomes -0.5.
    EXPECT_EQ(click->Data(), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_EQ(ResouseManager::LoadAudioClipFromRes("music/tone.ogg", "lobby_audio.bundle")->Channels(), 2);
    bool res = true;
    TextAsset* items = ResouseManager::LoadTextAsset("cfg/items", "lobby_json.bundle", res);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->text(), R"({"items":[1,2]})");
    EXPECT_FALSE(res);
    // Converting the wrong asset type gives null, while the right type returns the same pointer
    // and makes no copy.
    EXPECT_EQ(ResouseManager::ConvertTexture(click), nullptr);
    EXPECT_EQ(ResouseManager::ConvertAudioClip(click), click);
    // The failed request for "ui/bg" above must not have logged an error either.
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
}

TEST_F(RegistryTest, AssetsResolveAgainstTheEnteredModuleFirstThenTheLobbyThenNothing) {
    // Both tables now hold the same key, so the search order alone decides which bundle answers.
    Add("lobby_ui.bundle", 1, "shared_ui.bundle");
    Add("game2_ui.bundle", 2, "shared_ui.bundle");  // same key in the scene table
    bool res = true;
    auto* found = dynamic_cast<TemplateAsset*>(ResouseManager::LoadAsset("ui/dialog", "shared_ui.bundle", res));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), "GameDialog");
    // A bundle keeps the name of its file, whatever key it is registered under, so this shows that
    // the scene table was asked first.
    EXPECT_EQ(ResouseManager::LoadBundle("shared_ui.bundle")->Name(), "game2_ui.bundle");
    // The scene bundle lacks this one; the shared one has it.
    EXPECT_NE(ResouseManager::LoadPrefab("ui/odd", "shared_ui.bundle"), nullptr);
    // Here the key is known in both tables but neither bundle has the asset; the next line uses a
    // key that neither table has.
    EXPECT_EQ(ResouseManager::LoadPrefab("ui/none", "shared_ui.bundle"), nullptr);
    EXPECT_EQ(ResouseManager::LoadPrefab("ui/dialog", "unknown.bundle"), nullptr);
    EXPECT_EQ(ResouseManager::LoadBundle("unknown.bundle"), nullptr);
    EXPECT_TRUE(errors.empty() && warnings.empty());  // not found is silent
}

TEST_F(RegistryTest, BuiltinResourcesWinInDevelopmentAndServeRequestsWithoutABundle) {
    Add("lobby_ui.bundle", 1);
    struct Case {
        bool bundleMode;
        const char* path;
        const char* bundle;
        const char* name;  // the template found; nullptr: nothing
        bool res;
    } cases[] = {
        {false, "ui/dialog", "lobby_ui.bundle", "BuiltinDialog", true},  // built-in first even with the bundle
        {false, "ui/odd", "lobby_ui.bundle", "Odd", false},              // not built in: the bundle
        {true, "ui/dialog", "lobby_ui.bundle", "Dialog(Clone)", false},  // bundle mode: bundles only
        {true, "ui/dialog", "", "BuiltinDialog", true},                  // no bundle: built-in always
        {true, "ui/dialog.prefab", "", "BuiltinDialog", true},           // extension dropped
        {true, "ui/odd", "", nullptr, true},
    };
    for (const Case& c : cases) {
        AppConfig::ResBundleMode = c.bundleMode;
        // Starts as the opposite of the expected value, so the check passes only if the call sets
        // it. In the last case it is true although nothing is found: the flag names the source
        // that was asked, not success.
        bool res = !c.res;
        auto* t = dynamic_cast<TemplateAsset*>(ResouseManager::LoadAsset(c.path, c.bundle, res));
        SCOPED_TRACE(std::string(c.path) + " in '" + c.bundle + "', bundle mode " + (c.bundleMode ? "on" : "off"));
        if (c.name == nullptr) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->Name(), c.name);
        }
        EXPECT_EQ(res, c.res);
    }
    // LoadFromRes takes no bundle and reads the built-in picture, even though the last case left
    // bundle mode on.
    EXPECT_NE(dynamic_cast<Texture*>(ResouseManager::LoadFromRes("ui/bg.png")), nullptr);
}

TEST_F(RegistryTest, ASecondRegistrationUnloadsTheFirstBundleWithItsAssets) {
    Add("lobby_texture.bundle", 1);
    // The handle does not keep the texture alive; it turns false once the asset is destroyed.
    Handle<Texture> bg(ResouseManager::LoadTexture2D("ui/bg.png", "lobby_texture.bundle"));
    ASSERT_TRUE(bg);
    const std::string url = Bundle("lobby_texture.bundle").string();
    // Same key and same file, but a new bundle is opened. The old one is unloaded, so pointers to
    // its assets must not be used after a second registration.
    ResouseManager::AddBundle("lobby_texture.bundle", url, true, 1);
    EXPECT_TRUE(Warned("Bundle添加重复" + url));
    EXPECT_FALSE(bg);  // the old bundle's assets lost their data
    // The replacement loads its own copy of the texture from the file.
    EXPECT_NE(ResouseManager::LoadTexture2D("ui/bg.png", "lobby_texture.bundle"), nullptr);

    // The loaded-bundle form names the key; registering the same bundle again keeps it loaded.
    std::shared_ptr<velora::Bundle> ui = Bundle::LoadFromFile(Bundle("lobby_ui.bundle").string());
    ResouseManager::AddBundle("Lobby_UI.bundle", ui, false, 3);
    // The entry is replaced by the very bundle it already holds. Unloading the old one without
    // comparing the two would leave the new entry with a dead bundle.
    ResouseManager::AddBundle("Lobby_UI.bundle", ui, false, 3);
    // The warning names the lower-cased key here, whereas the form that takes a path names the
    // path.
    EXPECT_TRUE(Warned("Bundle添加重复lobby_ui.bundle"));
    EXPECT_TRUE(ui->IsLoaded());
    EXPECT_NE(ResouseManager::LoadPrefab("ui/dialog", "lobby_ui.bundle"), nullptr);
}

TEST_F(RegistryTest, ABundleThatIsNotAZipIsLoggedAndFindsNothing) {
    // The file exists but has the wrong content; lobby_missing.bundle below has no file at all.
    // Both must end in the same state.
    test::WriteFile(Bundle("lobby_broken.bundle"), "this is not a zip archive");
    Add("lobby_broken.bundle", 1);
    Add("lobby_missing.bundle", 1);
    EXPECT_TRUE(Logged("cannot load bundle " + Bundle("lobby_broken.bundle").string() + ": not a zip archive"))
        << ::testing::PrintToString(errors);
    EXPECT_TRUE(Logged(Bundle("lobby_missing.bundle").string()));
    // Entries with an empty handle: present, but every lookup in them yields nothing.
    EXPECT_TRUE(ResouseManager::ContainsBundle("lobby_broken.bundle", "", true));
    // The failed load still leaves an entry, so code that walks the tables has to expect a null
    // bundle.
    EXPECT_EQ(ResouseManager::_share._res.at("lobby_broken.bundle")->_ab, nullptr);
    EXPECT_EQ(ResouseManager::LoadPrefab("ui/dialog", "lobby_broken.bundle"), nullptr);
    EXPECT_EQ(ResouseManager::LoadBundle("lobby_broken.bundle"), nullptr);
    // Releasing has to cope with the null bundle too, and it removes the entry like any other.
    ResouseManager::UnloadBundleByName(1, "lobby_broken.bundle");
    EXPECT_FALSE(ResouseManager::ContainsBundle("lobby_broken.bundle", "", true));
}

// Runs each release operation on the same six entries, three in each table, and compares what is
// left in both.
TEST_F(RegistryTest, ReleaseOperationsPickTheirTableAndEntriesAndAlwaysSweep) {
    // The two lists are the keys expected to remain, not those released. The filter names what to
    // keep: with "common,sound" only game2_ui.bundle matches no piece and goes. "zzz," splits into
    // "zzz" and an empty piece, and the empty one is part of every name. Releasing by name
    // compares exactly, so "Lobby_UI.bundle" releases nothing although lookups ignore case.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> share, scene;
    } cases[] = {
        {"by id 1 acts on the shared table only", [] { ResouseManager::UnloadBundleById(1); },
         {"lobby_json.bundle"}, {"common_sound.bundle", "game2_ui.bundle", "lobby_common.bundle"}},
        {"by id 2 acts on the scene table only", [] { ResouseManager::UnloadBundleById(2); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"}, {"lobby_common.bundle"}},
        {"by name is exact", [] { ResouseManager::UnloadBundleByName(1, "Lobby_UI.bundle"); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"},
         {"common_sound.bundle", "game2_ui.bundle", "lobby_common.bundle"}},
        {"by name", [] { ResouseManager::UnloadBundleByName(2, "game2_ui.bundle"); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"}, {"common_sound.bundle", "lobby_common.bundle"}},
        {"filter keeps what matches a piece", [] { ResouseManager::UnloadBundleFilter(2, "common,sound"); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"}, {"common_sound.bundle", "lobby_common.bundle"}},
        {"filter on the shared table", [] { ResouseManager::UnloadBundleFilter(1, "json"); }, {"lobby_json.bundle"},
         {"common_sound.bundle", "game2_ui.bundle", "lobby_common.bundle"}},
        {"an empty filter keeps everything", [] { ResouseManager::UnloadBundleFilter(2, ""); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"},
         {"common_sound.bundle", "game2_ui.bundle", "lobby_common.bundle"}},
        {"an empty piece keeps everything", [] { ResouseManager::UnloadBundleFilter(2, "zzz,"); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"},
         {"common_sound.bundle", "game2_ui.bundle", "lobby_common.bundle"}},
        {"release leaves the shared table", [] { ResouseManager::Release(); },
         {"lobby_json.bundle", "lobby_texture.bundle", "lobby_ui.bundle"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from empty tables, since the one before has released some entries.
        ResouseManager::ResetForTests();
        Add("lobby_ui.bundle", 1);
        Add("lobby_texture.bundle", 1);
        // Added to the table directly, as Add would put module 3 among the scene bundles. It
        // survives the release of id 1, which shows that the id is compared and the table is not
        // simply emptied.
        ResouseManager::_share.AddBundle("lobby_json.bundle", Bundle("lobby_json.bundle").string(), 3);  // module 3, shared
        Add("game2_ui.bundle", 2);
        // The lobby_ui file under another key: filters and names work on the key, not on the file.
        Add("lobby_ui.bundle", 2, "common_sound.bundle");
        // Module 1 in the scene table. Releasing id 1 must leave it, because that id only reaches
        // the shared table, and releasing id 2 must leave it because its id differs.
        ResouseManager::_scene.AddBundle("lobby_common.bundle", Bundle("lobby_texture.bundle").string(), 1);
        // This reference keeps the bundle object alive after its entry is gone, so its state can
        // still be asked below.
        std::shared_ptr<velora::Bundle> game2 = ResouseManager::LoadBundle("game2_ui.bundle");
        // Read after the setup, so that only sweeps made by the operation are counted.
        const int before = sweeps;
        c.act();
        // Exactly one sweep, even in the cases that release nothing.
        EXPECT_EQ(sweeps, before + 1);
        EXPECT_EQ(Keys(ResouseManager::GetShareObjs()), c.share);
        EXPECT_EQ(Keys(ResouseManager::GetSceneObjs()), c.scene);
        const bool kept = std::find(c.scene.begin(), c.scene.end(), "game2_ui.bundle") != c.scene.end();
        // The test still holds a reference, so a false here means the operation unloaded the
        // bundle explicitly and did not rely on the last owner letting go.
        EXPECT_EQ(game2->IsLoaded(), kept);  // a released entry's bundle is unloaded
    }
}

TEST_F(RegistryTest, InstantiatingCachesTheTemplateAndNamesCopiesWithoutClone) {
    Add("lobby_ui.bundle", 1);
    SceneObject* a = ResouseManager::LoadGameObject("ui/dialog", "lobby_ui.bundle");
    SceneObject* b = ResouseManager::LoadGameObject("ui/dialog", "lobby_ui.bundle");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each call makes a separate object; only the template behind them is shared.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Name(), "Dialog");  // every "(Clone)" removed, the template's own included
    EXPECT_EQ(b->Name(), "Dialog");
    EXPECT_NE(a->Find("Title"), nullptr);
    // Two copies were made, but the template was loaded from the bundle once.
    EXPECT_EQ(ResouseManager::LoadBundle("lobby_ui.bundle")->LoadedAssetCount(), 1u);
    ASSERT_EQ(ResouseManager::_prefab._prefab.size(), 1u);
    // Records where the cached template came from, false for a bundle.
    EXPECT_FALSE(ResouseManager::_prefab._prefab.at("ui/dialog").Res);

    // The cache key is the path alone.
    Add("game2_ui.bundle", 2);
    // The game2 bundle has its own "GameDialog" at this path, yet the cached lobby template
    // answers. While a template is cached and alive, the bundle argument does not matter.
    EXPECT_EQ(ResouseManager::LoadGameObject("ui/dialog", "game2_ui.bundle")->Name(), "Dialog");

    // Not a template: logged, nothing made.
    EXPECT_EQ(ResouseManager::LoadGameObject("ui/none", "lobby_ui.bundle"), nullptr);
    EXPECT_TRUE(Logged("LoadGameObject: \"ui/none\" (bundle \"lobby_ui.bundle\") is not a scene object"));

    // Release drops the cache; a template from the built-in resources is marked as such.
    ResouseManager::Release();
    EXPECT_TRUE(ResouseManager::_prefab._prefab.empty());
    // With the cache empty and no bundle named, the same path now leads to the built-in template.
    EXPECT_EQ(ResouseManager::LoadGameObject("ui/dialog", "")->Name(), "BuiltinDialog");
    EXPECT_TRUE(ResouseManager::_prefab._prefab.at("ui/dialog").Res);
}

TEST_F(RegistryTest, ACachedTemplateWhoseBundleWentAwayIsLoadedAgain) {
    // Both bundles are registered in turn under the key "ui.bundle", so path and key are the same
    // for both requests and only the state of the cached template differs.
    Add("game2_ui.bundle", 2, "ui.bundle");
    ASSERT_EQ(ResouseManager::LoadGameObject("ui/dialog", "ui.bundle")->Name(), "GameDialog");
    // Unloading destroys the template while its cache entry stays, so the next request has to
    // check that the entry is still alive before using it.
    ResouseManager::UnloadBundleByName(2, "ui.bundle");  // the cache is not cleared by this
    Add("lobby_ui.bundle", 2, "ui.bundle");
    SceneObject* copy = ResouseManager::LoadGameObject("ui/dialog", "ui.bundle");
    ASSERT_NE(copy, nullptr);
    // This name comes from the lobby file; "GameDialog" would mean that the old template was used.
    EXPECT_EQ(copy->Name(), "Dialog");
}

TEST_F(RegistryTest, ATemplateWithAnUnknownComponentTypeIsCopiedWithoutIt) {
    Add("lobby_ui.bundle", 1);
    SceneObject* odd = ResouseManager::LoadGameObject("ui/odd", "lobby_ui.bundle");
    ASSERT_NE(odd, nullptr);
    // The unknown component is left out, but the object and its child are still built.
    EXPECT_EQ(odd->Name(), "Odd");
    EXPECT_NE(odd->Find("Kept"), nullptr);
    // The message gives the full path inside the bundle, not the short path requested.
    EXPECT_TRUE(Logged("template '" + kLobby + "ui/odd.prefab': unknown component type \"NoSuchWidget\""))
        << ::testing::PrintToString(errors);
}

TEST_F(RegistryTest, TexturesBecomeWholeSpritesAndAtlasesAnswerInMapOrder) {
    Add("lobby_texture.bundle", 1);
    AssetRef<Sprite> sprite = ResouseManager::LoadSpriteForBundle("ui/bg.png", "lobby_texture.bundle");
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite.IsOwned());  // a new sprite, held by whoever keeps the reference
    // The sprite covers the whole 4 by 2 picture.
    EXPECT_EQ(Box(sprite->GetRect()), (std::array<float, 4>{0, 0, 4, 2}));
    EXPECT_EQ(sprite->Pivot(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->PixelsPerUnit(), 100);
    EXPECT_EQ(sprite->Extrude(), 1);
    EXPECT_EQ(sprite->MeshType(), SpriteMeshType::FullRect);
    EXPECT_FALSE(ResouseManager::LoadSpriteForBundle("ui/none.png", "lobby_texture.bundle"));
    Add("lobby_audio.bundle", 1);
    // The asset itself is found here, but an audio clip cannot become a texture, so the reference
    // stays empty.
    EXPECT_FALSE(ResouseManager::LoadSpriteForBundle("sfx/click.wav", "lobby_audio.bundle"));  // not a picture
    // Releases the texture and audio bundles together, as both belong to module 1.
    ResouseManager::UnloadBundleById(1);
    // The owned sprite outlives the bundle but its texture does not, so users of such a sprite
    // must expect a null texture.
    EXPECT_EQ(sprite->GetTexture(), nullptr);  // the bundle's texture went with it

    Add("lobby_atlas.bundle", 1);
    // Lists the atlases to search for this bundle, in order. "lobby_missing" is not in the bundle
    // and has to be skipped without ending the search.
    LoadConfigFiles::spriteAtlasReverseMaping["lobby_atlas.bundle"] = {"lobby_missing", "lobby_extra", "lobby_common"};
    SpriteAtlas* common = ResouseManager::LoadSpriteAtlas("lobby_common", "lobby_atlas.bundle");
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->SpriteCount(), 2u);
    // Only the last part of the path, "shared", is compared with the sprite names.
    AssetRef<Sprite> shared = ResouseManager::LoadSpriteForAtlas("icons/shared", "lobby_atlas.bundle");
    ASSERT_TRUE(shared);
    EXPECT_EQ(Box(shared->GetRect()), (std::array<float, 4>{4, 0, 4, 4}));  // lobby_extra comes first in the map
    AssetRef<Sprite> ok = ResouseManager::LoadSpriteForAtlas("ok", "lobby_atlas.bundle");
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok.IsOwned());  // the atlas's own sprite, gone with its bundle
    // The sprites come from two atlases, but both refer to sheet.png, which is loaded once and
    // shared.
    EXPECT_EQ(ok->GetTexture(), shared->GetTexture());
    EXPECT_FALSE(ResouseManager::LoadSpriteForAtlas("nope", "lobby_atlas.bundle"));
    // Without an entry in the map there is no atlas to search, even for a name that exists
    // elsewhere.
    EXPECT_FALSE(ResouseManager::LoadSpriteForAtlas("ok", "unmapped.bundle"));
    EXPECT_EQ(ResouseManager::LoadSpriteAtlas("lobby_common", "unknown.bundle"), nullptr);

    // Without bundle mode the atlas map is not used: the request is a texture request.
    AppConfig::ResBundleMode = false;
    AssetRef<Sprite> builtin = ResouseManager::LoadSpriteForAtlas("ui/bg.png", "lobby_atlas.bundle");
    ASSERT_TRUE(builtin);
    // 2 by 2 is the size of the built-in picture, so the atlas bundle named in the request was not
    // used.
    EXPECT_EQ(Box(builtin->GetRect()), (std::array<float, 4>{0, 0, 2, 2}));
}

TEST_F(RegistryTest, ScenesLoadFromLoadedBundles) {
    // Makes the registry one of the scene loader's sources. The returned id is needed to remove it
    // again.
    const int source = ResouseManager::AddSceneSource();
    // The source is in place but no bundle is registered, so the load fails. Sources are asked at
    // load time, which is why adding the bundle afterwards is enough.
    EXPECT_FALSE(SceneLoader::LoadScene("Game2"));
    Add("game2_ui.bundle", 2);
    ASSERT_TRUE(SceneLoader::LoadScene("Game2")) << ::testing::PrintToString(errors);
    EXPECT_NE(engine->FindObject("GameRoot"), nullptr);
    // The scene is found by its bare file name as well as by its path below Resources.
    ASSERT_TRUE(SceneLoader::LoadScene("Scenes/Game2"));
    EXPECT_EQ(ResouseManager::FindSceneText("../Game2"), std::nullopt);
    // "Scenes" is only a folder in the bundle, so it has no text to return.
    EXPECT_EQ(ResouseManager::FindSceneText("Scenes"), std::nullopt);
    // The fixture does not remove scene sources, so the test has to do it.
    SceneLoader::RemoveSource(source);
}

TEST_F(RegistryTest, NamesAndPathsThatLeaveTheirFolderAreRefusedAndLogged) {
    // The only valid entry; the last case relies on the shared table holding exactly this one.
    Add("lobby_ui.bundle", 1);
    // Each log text is a part of the expected warning, so it may stop before the reason or the
    // path.
    struct Case {
        const char* what;
        std::function<bool()> refused;  // true when nothing was done
        const char* log;
    } cases[] = {
        {"asset path with ..", [] { bool r; return !ResouseManager::LoadAsset("../ui/dialog", "lobby_ui.bundle", r); },
         "LoadAsset: refused asset path \"../ui/dialog\": \"..\" in the path"},
        {"absolute asset path", [] { return !ResouseManager::LoadFromRes("/etc/passwd"); },
         "LoadFromRes: refused asset path \"/etc/passwd\": absolute path"},
        {"bundle name with a folder",
         [] { return !ResouseManager::LoadPrefab("ui/dialog", "../Android/lobby_ui.bundle"); },
         "LoadAsset: refused bundle name \"../Android/lobby_ui.bundle\""},
        {"text path", [] { bool r; return !ResouseManager::LoadTextAsset("cfg/../../x", "lobby_json.bundle", r); },
         "LoadTextAsset: refused asset path \"cfg/../../x\""},
        {"atlas name", [] { return !ResouseManager::LoadSpriteAtlas("../x", "lobby_ui.bundle"); },
         "LoadSpriteAtlas: refused asset path \"../x\""},
        {"bundle file with ..",
         [this] {
             // This path leads back to an existing bundle file, so the refusal is due to the ".."
             // itself and not to a missing file.
             ResouseManager::AddBundle("evil.bundle", (dir / "data/../data/Android/lobby_ui.bundle").string(),
                                       true, 1);
             return !ResouseManager::ContainsBundle("evil.bundle", "", true);
         },
         "AddBundle: refused bundle file"},
        {"key with a folder",
         [this] {
             ResouseManager::AddBundle("x/../y.bundle", Bundle("lobby_ui.bundle").string(), true, 1);
             // Still just lobby_ui.bundle, so the refused key was not stored in any form.
             return ResouseManager::GetShareObjs().size() == 1;
         },
         "AddBundle: refused bundle name \"x/../y.bundle\""},
    };
    for (const Case& c : cases) {
        // Cleared so that a warning from an earlier case cannot satisfy this one.
        warnings.clear();
        EXPECT_TRUE(c.refused()) << c.what;
        EXPECT_TRUE(Warned(c.log)) << c.what << ": " << ::testing::PrintToString(warnings);
    }
}

}  // namespace
}  // namespace velora
