// The content source that `velora pack` reads, checked and turned into a plan of bundles, modules and
// catalogue texts. Nothing is written here; ContentBuild.h writes the plan.
//
// Source layout (SRC):
//
//   content.json                      version record values and the modules (see below)
//   lua/<Top>/.../<Name>.lua|.json|.pb
//                                     one Lua bundle per top-level folder: "<top>.bundle" (lower case),
//                                     entries by file name only, so file names are unique within <Top>
//                                     (ignoring letter case, as the loader does)
//   lua/<Name>.lua|.json|.pb          a file directly below lua/ is a bundle of its own, keyed by its
//                                     lower-cased name ("LuaMain.lua" -> "luamain.bundle")
//   res/<project>/<kind>/<path>.<ext> one resource bundle per folder: "<project>_<kind>.bundle" (lower
//                                     case), entries at "Assets/ResProject/<project>/Resources/<path>.<ext>"
//
// content.json:
//   {
//     "version": {"resVersion": "1.0.0", "netVersion": 1, "clearCache": "1"},   // all optional
//     "modules": [
//       {"id": 1, "luapackage": "package_lobby", "loadscene": "Lobby",
//        "bundles": ["framework", "package_lobby", "lobby_ui"]}
//     ]
//   }
// "resVersion" is one to three dot-separated decimal numbers; "netVersion" and "clearCache" may be any
// JSON value and are copied as they are. Module 1 (the lobby, loaded at start) must exist. "bundles"
// names bundles by key or file name ("lobby_ui" or "lobby_ui.bundle"); whether each is a Lua bundle
// follows from where it came from. "luapackage" names a folder below lua/ (its mconfig.json names the
// module's init script); "loadscene" may be empty.
//
// Scripts and data files in Lua bundles (.lua, .json) must be UTF-8 text: they are scrambled, and the
// scramble works on text. A .pb file is scrambled when it is UTF-8 text too; a binary one (a descriptor
// set) is stored as it is, which the loader returns unchanged. JSON files must parse.
//
// Sprite atlases are ".spriteatlas" files in resource bundles; the atlas map ("spriteAtlas.txt") maps
// each atlas name (the file name without ".spriteatlas") to its bundle. Atlas names are unique.
//
// Names that cannot be looked up at run time are refused rather than packed: a dot inside a Lua file's
// name or top-level folder (dots in script names stand for "/"), "_" or "." in a resource project name
// (bundle names are split at the first "_"), "." in a bundle kind, more than one "." in the path of a
// texture or audio file (media requests are split at the first "."). Hidden files (".name") are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace velora {

// Why the build stopped: bad input (exit code 2) or a file that could not be read or written (1).
class PackError : public std::runtime_error {
public:
    enum class Kind { BadInput, Io };
    PackError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct SourceEntry {
    std::string entryName;        // the name inside the bundle
    std::filesystem::path file;   // the source file
    std::string shownPath;        // the file as named in messages (SRC/...)
};

struct BundlePlan {
    std::string fileName;              // "<key>.bundle", lower case
    bool isLua = false;
    std::vector<SourceEntry> entries;  // sorted by entry name
};

struct ModulePlan {
    std::int32_t id = 0;
    std::string luapackage;
    std::string loadscene;
    std::vector<std::string> bundles;  // bundle file names, in content.json order
};

struct ContentPlan {
    std::string versionJson;                       // the text of version.json
    std::vector<ModulePlan> modules;               // in content.json order
    std::map<std::string, BundlePlan> bundles;     // by file name
    std::map<std::string, std::string> atlases;    // atlas name -> bundle file name
    std::vector<std::string> warnings;             // one line each
};

class ContentSource {
public:
    static constexpr const char* ContentFile = "content.json";
    static constexpr const char* LuaFolder = "lua";
    static constexpr const char* ResFolder = "res";
    static constexpr const char* AtlasExtension = ".spriteatlas";

    // Reads and checks the whole source; throws PackError naming the file (and the place in it) and the
    // problem. Source files are only listed here; their bytes are read when the bundles are written.
    static ContentPlan Read(const std::filesystem::path& src);
};

}  // namespace velora
