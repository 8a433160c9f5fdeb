#include "tools/pack/ContentSource.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "engine/Ascii.h"
#include "engine/JsonError.h"
#include "engine/JsonInput.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLuaExtensions[] = {".lua", ".json", ".pb"};

[[noreturn]] void Bad(const std::string& what) { throw PackError(PackError::Kind::BadInput, what); }
[[noreturn]] void Io(const std::string& what) { throw PackError(PackError::Kind::Io, what); }

bool EndsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// A regular file below a folder, by its path relative to that folder ("/" separated).
struct ListedFile {
    std::string rel;
    fs::path path;
};

// Every regular file below `folder`, sorted by relative path. Hidden names (".x") are left out with
// everything below them; links to folders are not followed (a loop would never end), and are reported.
std::vector<ListedFile> ListFiles(const fs::path& folder, const std::string& shown, std::vector<std::string>& warnings) {
    std::vector<ListedFile> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) Io(fmt::format("{}: cannot list the folder: {}", shown, ec.message()));
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) Io(fmt::format("{}: cannot list the folder: {}", shown, ec.message()));
        const fs::path& p = it->path();
        const std::string rel = p.lexically_relative(folder).generic_string();
        if (p.filename().string().starts_with(".")) {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        const bool link = it->is_symlink(ec);
        if (it->is_directory(ec)) {
            if (link) warnings.push_back(fmt::format("{}/{}: a link to a folder is not followed; left out", shown, rel));
            continue;
        }
        if (!it->is_regular_file(ec)) {
            warnings.push_back(fmt::format("{}/{}: not a regular file; left out", shown, rel));
            continue;
        }
        files.push_back({rel, p});
    }
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) { return a.rel < b.rel; });
    return files;
}

// The folders directly below `folder` (sorted, hidden ones left out); a file there is refused.
std::vector<std::string> ListFolders(const fs::path& folder, const std::string& shown, const char* what) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        if (!it->is_directory(ec))
            Bad(fmt::format("{}/{}: expected a {} folder here, found a file", shown, name, what));
        names.push_back(name);
    }
    if (ec) Io(fmt::format("{}: cannot list the folder: {}", shown, ec.message()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const fs::path& file, const std::string& shown) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Io(fmt::format("{}: cannot open the file", shown));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) Io(fmt::format("{}: cannot read the file", shown));
    return text.str();
}

// "line L column C" of a byte offset, for parse errors a person can find.
void ParseJson(rapidjson::Document& doc, std::string_view text, const std::string& shown) {
    if (const JsonParseResult parsed = ParseOutsideJson(doc, text); !parsed)
        Bad(shown + ": " + JsonErrorText(text, parsed.offset, parsed.message));
}

const char* TypeName(const rapidjson::Value& v) {
    if (v.IsNull()) return "null";
    if (v.IsBool()) return "a boolean";
    if (v.IsNumber()) return "a number";
    if (v.IsString()) return "a string";
    if (v.IsArray()) return "an array";
    return "an object";
}

// Checks the keys of a JSON object against the known ones, so a misspelt key is not silently ignored.
void CheckKeys(const rapidjson::Value& obj, std::initializer_list<const char*> known, const std::string& shown,
               const std::string& place) {
    for (auto m = obj.MemberBegin(); m != obj.MemberEnd(); ++m) {
        const std::string key(m->name.GetString(), m->name.GetStringLength());
        bool ok = false;
        std::string expected;
        for (const char* k : known) {
            ok = ok || key == k;
            expected += (expected.empty() ? "" : ", ") + Quoted(k);
        }
        if (!ok)
            Bad(fmt::format("{}: {}unknown key {} (expected {})", shown, place.empty() ? "" : place + ": ",
                            Quoted(key), expected));
    }
}

std::string TypeError(const std::string& shown, const std::string& place, const char* expected,
                      const rapidjson::Value& found) {
    return fmt::format("{}: {}: expected {}, found {}", shown, place, expected, TypeName(found));
}

bool IsVersionText(std::string_view s) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        const std::string_view part = s.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts <= 3;
}

std::string VersionJson(const rapidjson::Value* version, const std::string& shown) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (version) {
        if (!version->IsObject()) Bad(TypeError(shown, "version", "an object", *version));
        CheckKeys(*version, {"resVersion", "netVersion", "clearCache"}, shown, "version");
        // Fixed key order, so the record does not depend on how the source was written.
        for (const char* key : {"resVersion", "netVersion", "clearCache"}) {
            auto m = version->FindMember(key);
            if (m == version->MemberEnd()) continue;
            if (std::string_view(key) == "resVersion" &&
                (!m->value.IsString() || !IsVersionText(m->value.GetString())))
                Bad(fmt::format("{}: version.resVersion: expected a string of one to three dot-separated numbers "
                                "such as \"1.0.0\"",
                                shown));
            writer.Key(key);
            m->value.Accept(writer);
        }
    }
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// ---- Lua bundles -------------------------------------------------------------------------------------

void ReadLua(const fs::path& src, const std::string& srcShown, ContentPlan& plan) {
    const fs::path folder = src / ContentSource::LuaFolder;
    const std::string shown = srcShown + "/" + ContentSource::LuaFolder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    // Entry names as the loader matches them (letter case ignored), per bundle: lower name -> source.
    std::map<std::string, std::map<std::string, std::string>> taken;
    for (const ListedFile& f : ListFiles(folder, shown, plan.warnings)) {
        const std::string fileShown = shown + "/" + f.rel;
        const std::string name = f.path.filename().string();
        std::string_view ext;
        for (std::string_view e : kLuaExtensions)
            if (EndsWith(name, e)) ext = e;
        if (ext.empty()) {
            plan.warnings.push_back(fileShown + ": not a .lua, .json or .pb file; left out");
            continue;
        }
        const std::string stem = name.substr(0, name.size() - ext.size());
        if (stem.find('.') != std::string::npos)
            Bad(fileShown + ": a dot in a Lua file's name cannot be required (dots in script names stand for \"/\"); "
                            "rename the file");
        std::string key;
        const std::size_t slash = f.rel.find('/');
        if (slash == std::string::npos) {
            key = AsciiLower(stem);
        } else {
            const std::string top = f.rel.substr(0, slash);
            if (top.find('.') != std::string::npos)
                Bad(shown + "/" + top + ": a dot in a top-level Lua folder's name cannot be required (dots in script "
                                        "names stand for \"/\"); rename the folder");
            key = AsciiLower(top);
        }
        auto [it, fresh] = taken[key].emplace(AsciiLower(name), fileShown);
        if (!fresh)
            Bad(fmt::format("{} and {}: two files named {} in the Lua bundle {}.bundle; scripts are found by file name "
                            "within a top-level folder, so the names must differ (letter case is ignored)",
                            it->second, fileShown, Quoted(name), key));
        BundlePlan& bundle = plan.bundles[key + ".bundle"];
        bundle.fileName = key + ".bundle";
        bundle.isLua = true;
        bundle.entries.push_back({name, f.path, fileShown});
    }
}

// ---- resource bundles --------------------------------------------------------------------------------

void ReadRes(const fs::path& src, const std::string& srcShown, ContentPlan& plan) {
    const fs::path folder = src / ContentSource::ResFolder;
    const std::string shown = srcShown + "/" + ContentSource::ResFolder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    std::map<std::string, std::string> atlasSource;  // atlas name -> file, for the duplicate message
    for (const std::string& project : ListFolders(folder, shown, "project")) {
        const std::string projectShown = shown + "/" + project;
        if (project.find('_') != std::string::npos || project.find('.') != std::string::npos)
            Bad(projectShown + ": a project name cannot hold \"_\" or \".\" (a bundle name <project>_<kind> is split "
                               "at its first \"_\" and its kind ends at the first \".\")");
        for (const std::string& kind : ListFolders(folder / project, projectShown, "bundle")) {
            const std::string kindShown = projectShown + "/" + kind;
            if (kind.find('.') != std::string::npos)
                Bad(kindShown + ": a bundle folder's name cannot hold \".\" (the bundle's kind ends at the first \".\")");
            const std::string lowerKind = AsciiLower(kind);
            const bool media = lowerKind.find("texture") != std::string::npos ||
                               lowerKind.find("audio") != std::string::npos;
            const std::string fileName = AsciiLower(project + "_" + kind) + ".bundle";
            if (auto clash = plan.bundles.find(fileName); clash != plan.bundles.end())
                Bad(fmt::format("{}: gives the bundle {}, which {} already gives", kindShown, fileName,
                                clash->second.entries.empty() ? "another folder" : clash->second.entries[0].shownPath));
            BundlePlan bundle;
            bundle.fileName = fileName;
            std::map<std::string, std::string> taken;  // lower-cased entry -> source
            for (const ListedFile& f : ListFiles(folder / project / kind, kindShown, plan.warnings)) {
                const std::string fileShown = kindShown + "/" + f.rel;
                const std::string name = f.path.filename().string();
                if (name.find('.') == std::string::npos) {
                    plan.warnings.push_back(fileShown + ": no file extension (assets are found by path and "
                                                        "extension); left out");
                    continue;
                }
                if (media && std::count(f.rel.begin(), f.rel.end(), '.') > 1)
                    Bad(fileShown + ": the path of a texture or audio file may hold only the one \".\" of its "
                                    "extension (requests are split at the first \".\")");
                const std::string entry = "Assets/ResProject/" + project + "/Resources/" + f.rel;
                auto [it, fresh] = taken.emplace(AsciiLower(entry), fileShown);
                if (!fresh)
                    Bad(fmt::format("{} and {}: the same asset path in {} (letter case is ignored)", it->second,
                                    fileShown, fileName));
                if (EndsWith(AsciiLower(name), ContentSource::AtlasExtension)) {
                    const std::string atlas = name.substr(0, name.size() - std::string_view(ContentSource::AtlasExtension).size());
                    if (atlas.empty() || atlas.find('|') != std::string::npos)
                        Bad(fileShown + ": an atlas name must not be empty or hold \"|\"");
                    auto [a, newAtlas] = atlasSource.emplace(atlas, fileShown);
                    if (!newAtlas)
                        Bad(fmt::format("{} and {}: two sprite atlases named {}; atlas names are unique", a->second,
                                        fileShown, Quoted(atlas)));
                    plan.atlases[atlas] = fileName;
                }
                bundle.entries.push_back({entry, f.path, fileShown});
            }
            if (!bundle.entries.empty()) plan.bundles[fileName] = std::move(bundle);
        }
    }
}

// ---- modules -----------------------------------------------------------------------------------------

std::string BundleFileName(std::string_view name) {
    std::string out = AsciiLower(name);
    if (!EndsWith(out, ".bundle")) out += ".bundle";
    return out;
}

// The Lua bundle key and entry the loader uses for `require("<package>/<init>")`.
std::pair<std::string, std::string> InitScript(const std::string& package, std::string init) {
    if (EndsWith(init, ".lua")) init.resize(init.size() - 4);
    std::replace(init.begin(), init.end(), '.', '/');
    const std::string full = package + "/" + init;
    return {AsciiLower(full.substr(0, full.find('/'))), full.substr(full.rfind('/') + 1) + ".lua"};
}

bool HasEntry(const BundlePlan& bundle, const std::string& entry) {
    const std::string lower = AsciiLower(entry);
    return std::any_of(bundle.entries.begin(), bundle.entries.end(),
                       [&](const SourceEntry& e) { return AsciiLower(e.entryName) == lower; });
}

void CheckPackage(const fs::path& src, const std::string& srcShown, const ModulePlan& module,
                  const std::string& place, const std::string& contentShown, ContentPlan& plan) {
    const std::string& package = module.luapackage;
    bool bad = package.front() == '/' || package.back() == '/' || package.find('\\') != std::string::npos;
    for (std::size_t start = 0; !bad && start <= package.size();) {
        std::size_t end = package.find('/', start);
        if (end == std::string::npos) end = package.size();
        const std::string_view part = std::string_view(package).substr(start, end - start);
        bad = part.empty() || part == "." || part == "..";
        start = end + 1;
    }
    if (bad)
        Bad(fmt::format("{}: {}.luapackage: {} is not a folder path below {}/{}", contentShown, place, Quoted(package),
                        srcShown, ContentSource::LuaFolder));
    const fs::path folder = src / ContentSource::LuaFolder / package;
    const std::string folderShown = srcShown + "/" + ContentSource::LuaFolder + "/" + package;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        Bad(fmt::format("{}: {}.luapackage: the folder {} does not exist", contentShown, place, folderShown));

    const std::string key = AsciiLower(package.substr(0, package.find('/')));
    const std::string bundleName = key + ".bundle";
    auto listed = [&](const ModulePlan& m) {
        return std::find(m.bundles.begin(), m.bundles.end(), bundleName) != m.bundles.end();
    };
    const bool inLobby = std::any_of(plan.modules.begin(), plan.modules.end(),
                                     [&](const ModulePlan& m) { return m.id == 1 && listed(m); });
    if (!listed(module) && !inLobby)
        plan.warnings.push_back(fmt::format("{}: {}: the package's Lua bundle {} is listed neither by this module "
                                            "nor by module 1, so its scripts are not loaded",
                                            contentShown, place, bundleName));

    const fs::path mconfig = folder / "mconfig.json";
    const std::string mconfigShown = folderShown + "/mconfig.json";
    if (!fs::is_regular_file(mconfig, ec)) {
        plan.warnings.push_back(mconfigShown + ": missing, so module " + std::to_string(module.id) +
                                " gets no init object");
        return;
    }
    rapidjson::Document doc;
    const std::string text = ReadText(mconfig, mconfigShown);
    ParseJson(doc, text, mconfigShown);
    auto init = doc.IsObject() ? doc.FindMember("init") : rapidjson::Value::MemberIterator();
    if (!doc.IsObject() || init == doc.MemberEnd() || !init->value.IsString() || init->value.GetStringLength() == 0) {
        plan.warnings.push_back(mconfigShown + ": no \"init\" text naming the init script, so module " +
                                std::to_string(module.id) + " gets no init object");
        return;
    }
    const auto [initKey, initEntry] = InitScript(package, init->value.GetString());
    auto bundle = plan.bundles.find(initKey + ".bundle");
    if (bundle == plan.bundles.end() || !HasEntry(bundle->second, initEntry))
        plan.warnings.push_back(fmt::format("{}: the init script {} is not in the Lua bundle {}.bundle", mconfigShown,
                                            Quoted(initEntry), initKey));
}

void ReadModules(const rapidjson::Value& modules, const fs::path& src, const std::string& srcShown,
                 const std::string& shown, ContentPlan& plan) {
    if (!modules.IsArray()) Bad(TypeError(shown, "modules", "an array", modules));
    if (modules.Empty()) Bad(shown + ": modules: the list is empty (module 1, the lobby, is loaded at start)");
    std::map<std::int32_t, std::string> ids;
    std::vector<std::string> places;
    for (rapidjson::SizeType i = 0; i < modules.Size(); ++i) {
        const std::string place = fmt::format("modules[{}]", i);
        const rapidjson::Value& m = modules[i];
        if (!m.IsObject()) Bad(TypeError(shown, place, "an object", m));
        CheckKeys(m, {"id", "luapackage", "loadscene", "bundles"}, shown, place);
        ModulePlan module;
        auto id = m.FindMember("id");
        if (id == m.MemberEnd()) Bad(fmt::format("{}: {}: \"id\" is missing", shown, place));
        if (!id->value.IsInt()) Bad(TypeError(shown, place + ".id", "a 32-bit integer", id->value));
        module.id = id->value.GetInt();
        if (auto [dup, fresh] = ids.emplace(module.id, place); !fresh)
            Bad(fmt::format("{}: {} and {} have the same id {}", shown, dup->second, place, module.id));
        for (auto [key, field] : {std::pair{"luapackage", &module.luapackage}, std::pair{"loadscene", &module.loadscene}}) {
            auto v = m.FindMember(key);
            if (v == m.MemberEnd()) continue;
            if (!v->value.IsString()) Bad(TypeError(shown, place + "." + key, "a string", v->value));
            *field = v->value.GetString();
        }
        auto bundles = m.FindMember("bundles");
        if (bundles == m.MemberEnd()) Bad(fmt::format("{}: {}: \"bundles\" is missing", shown, place));
        if (!bundles->value.IsArray()) Bad(TypeError(shown, place + ".bundles", "an array", bundles->value));
        for (rapidjson::SizeType b = 0; b < bundles->value.Size(); ++b) {
            const std::string bplace = fmt::format("{}.bundles[{}]", place, b);
            const rapidjson::Value& v = bundles->value[b];
            if (!v.IsString()) Bad(TypeError(shown, bplace, "a string", v));
            const std::string_view raw(v.GetString(), v.GetStringLength());
            if (raw.empty() || raw.find('/') != std::string_view::npos || raw.find('\\') != std::string_view::npos ||
                raw.find('\0') != std::string_view::npos || raw == "." || raw == "..")
                Bad(fmt::format("{}: {}: {} is not a bundle name", shown, bplace, Quoted(raw)));
            const std::string name = BundleFileName(raw);
            if (!plan.bundles.count(name)) {
                std::string known;
                for (const auto& [n, _] : plan.bundles) known += (known.empty() ? "" : ", ") + n;
                Bad(fmt::format("{}: {}: no bundle {} in the source (bundles: {})", shown, bplace, name,
                                known.empty() ? "none" : known));
            }
            if (std::find(module.bundles.begin(), module.bundles.end(), name) != module.bundles.end())
                Bad(fmt::format("{}: {}: {} is listed twice", shown, bplace, name));
            module.bundles.push_back(name);
        }
        plan.modules.push_back(std::move(module));
        places.push_back(place);
    }
    if (!ids.count(1)) Bad(shown + ": modules: no module with id 1 (the lobby, loaded at start)");
    for (std::size_t i = 0; i < plan.modules.size(); ++i)
        if (!plan.modules[i].luapackage.empty()) CheckPackage(src, srcShown, plan.modules[i], places[i], shown, plan);

    std::set<std::string> used;
    for (const ModulePlan& m : plan.modules) used.insert(m.bundles.begin(), m.bundles.end());
    for (const auto& [name, bundle] : plan.bundles)
        if (!used.count(name))
            plan.warnings.push_back(name + ": belongs to no module, so it is listed in files.txt but never "
                                           "downloaded or loaded");
}

}  // namespace

ContentPlan ContentSource::Read(const fs::path& src) {
    const std::string srcShown = src.generic_string();
    std::error_code ec;
    if (!fs::exists(src, ec)) Bad(srcShown + ": the content source folder does not exist");
    if (!fs::is_directory(src, ec)) Bad(srcShown + ": the content source is not a folder");
    const fs::path contentFile = src / ContentFile;
    const std::string shown = srcShown + "/" + ContentFile;
    if (!fs::is_regular_file(contentFile, ec))
        Bad(shown + ": missing (it lists the modules and the version record; see the content source layout)");

    ContentPlan plan;
    ReadLua(src, srcShown, plan);
    ReadRes(src, srcShown, plan);

    const std::string text = ReadText(contentFile, shown);
    rapidjson::Document doc;
    ParseJson(doc, text, shown);
    if (!doc.IsObject()) Bad(fmt::format("{}: expected a JSON object, found {}", shown, TypeName(doc)));
    CheckKeys(doc, {"version", "modules"}, shown, "");
    auto version = doc.FindMember("version");
    plan.versionJson = VersionJson(version == doc.MemberEnd() ? nullptr : &version->value, shown);
    auto modules = doc.FindMember("modules");
    if (modules == doc.MemberEnd()) Bad(shown + ": \"modules\" is missing");
    ReadModules(modules->value, src, srcShown, shown, plan);

    for (auto& [name, bundle] : plan.bundles)
        std::sort(bundle.entries.begin(), bundle.entries.end(),
                  [](const SourceEntry& a, const SourceEntry& b) { return a.entryName < b.entryName; });
    return plan;
}

}  // namespace velora
