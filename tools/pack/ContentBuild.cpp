/*
 * Packs a content source into a tree of bundles and index files, with an optional packaged copy
 * and built-in copies of the indexes. Options, key and folders are checked before anything is
 * written. Bundles are then built on several threads in a hidden folder beside the target, and the
 * sizes and MD5s measured there feed the manifests. Finished trees are moved into place by
 * renaming. Helpers report trouble by throwing PackError, which PackContent turns into an exit
 * code and a message.
 */
#include "tools/pack/ContentBuild.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <rapidjson/document.h>

#include "engine/Config.h"
#include "engine/JsonError.h"
#include "shell/AppConfig.h"
#include "shell/ConfigKeys.h"
#include "tools/pack/BundleWriter.h"
#include "tools/pack/ContentSource.h"
#include "tools/pack/Scrambler.h"
#include "update/GameList.h"
#include "util/Md5.h"
#include "util/TextEncoding.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

// Doubles as the mark by which CheckTarget knows an earlier tree, so a new name would make
// existing output folders be refused. WriteBuiltin spells three of these names out itself and has
// to be changed along with them.
constexpr const char* kManifest = "files.txt";
constexpr const char* kVersion = "version.json";
constexpr const char* kGameList = "gamelist.json";
constexpr const char* kAtlasMap = "spriteAtlas.txt";

// The kind chosen here decides the exit code: BadInput ends as 2, Io as 1.
[[noreturn]] void Bad(const std::string& what) { throw PackError(PackError::Kind::BadInput, what); }
[[noreturn]] void Io(const std::string& what) { throw PackError(PackError::Kind::Io, what); }

// A key in the options wins over the configured one even when it is empty: that stops the build
// instead of falling back to the setting.
std::u16string ScriptKey(const PackOptions& options) {
    std::optional<std::string> key = options.key;
    if (!key) key = Config::Find(ConfigKey::ScriptKey);
    if (!key || key->empty())
        Bad(std::string("no script key: give --key or set the deployment setting \"") + ConfigKey::ScriptKey +
            "\" (the key the host unscrambles scripts with)");
    // Converting to UTF-16 and back must give the same bytes, which refuses keys that are not
    // proper UTF-8. The length is counted in UTF-16 units, so a character above U+FFFF takes two
    // of the sixteen places.
    std::u16string units = TextEncoding::Utf8ToUtf16(*key);
    if (TextEncoding::Utf16ToUtf8(units) != *key || units.size() != AppConfig::EncryptKey.size())
        Bad(std::string("the script key must be exactly 16 characters of UTF-8 text, like the host's \"") +
            ConfigKey::ScriptKey + "\" setting");
    return units;
}

// `shown` is the path as the messages print it; `file` is the one opened.
std::string ReadFile(const fs::path& file, const std::string& shown) {
    std::ifstream in(file, std::ios::binary);
    if (!in) Io(shown + ": cannot open the file");
    std::ostringstream bytes;
    // For an empty file this sets the fail bit on `bytes`, not on `in`, so the check below still
    // passes and an empty string comes back.
    bytes << in.rdbuf();
    if (in.bad()) Io(shown + ": cannot read the file");
    return bytes.str();
}

void WriteFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails only now, on a full disk for example,
    // still shows in the state tested next.
    out.close();
    if (!out) Io(file.generic_string() + ": cannot write the file");
}

void CreateFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) Io(folder.generic_string() + ": cannot create the folder: " + ec.message());
}

// The bytes a Lua bundle entry holds. The loader unscrambles whatever starts with the marker, so a plain
// entry must not start with it.
std::string LuaEntryBytes(const SourceEntry& entry, const std::u16string& key) {
    std::string bytes = ReadFile(entry.file, entry.shownPath);
    const bool binaryAllowed = entry.entryName.ends_with(".pb");
    if (entry.entryName.ends_with(".json")) {
        rapidjson::Document doc;
        // Parsed only to stop the build on broken JSON; the document is dropped and the original
        // text goes on to be scrambled. The iterative flag keeps deep nesting from using up the
        // call stack.
        doc.Parse<rapidjson::kParseIterativeFlag>(bytes.data(), bytes.size());
        if (doc.HasParseError())
            Bad(entry.shownPath + ": " + JsonErrorText(bytes, doc));
    }
    // A .pb entry that Scramble accepts is stored scrambled like any script. Only one it rejects
    // with invalid_argument falls through to the raw path below.
    try {
        return Scrambler::Scramble(bytes, key);
    } catch (const std::invalid_argument& e) {
        if (!binaryAllowed)
            Bad(fmt::format("{}: {}; scripts and JSON files are scrambled as text and must be UTF-8", entry.shownPath,
                            e.what()));
    }
    // A binary descriptor set cannot pass through the text scramble; it is stored as it is.
    if (bytes.starts_with(Scrambler::Marker))
        Bad(entry.shownPath + ": a binary file that starts with \"AKL\" would be taken for a scrambled one");
    return bytes;
}

// `inner` is `outer` or lies below it (both absolute and normal).
bool Contains(const fs::path& outer, const fs::path& inner) {
    // Compares whole path components, not characters: /a/out contains /a/out/x but not /a/output.
    // Equal paths contain each other.
    return std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

// Follows symbolic links in the part of the path that exists, so the overlap checks compare real
// locations; the part still to be created is only normalised as text.
fs::path Resolved(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path), ec);
    if (ec) p = fs::absolute(path).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // "out/" names the folder "out"
    return p;
}

// A folder a build replaces: missing, empty, or one a previous build wrote (it holds files.txt).
void CheckTarget(const fs::path& target, const std::string& shown, const char* what) {
    std::error_code ec;
    if (!fs::exists(target, ec)) return;
    if (!fs::is_directory(target, ec)) Bad(fmt::format("{}: the {} exists and is not a folder", shown, what));
    if (fs::is_empty(target, ec)) return;
    if (!fs::is_regular_file(target / kManifest, ec))
        Bad(fmt::format("{}: the {} is not empty and holds no {}, so it is not one a previous pack wrote; it would "
                        "be replaced as a whole, so name an empty or new folder",
                        shown, what, kManifest));
}

// Swapping in a target that holds the source would delete the source with the old tree. A target
// inside one of the two content folders would become input of the next build; one elsewhere under
// the source is accepted.
void CheckApart(const fs::path& src, const fs::path& target, const std::string& shown, const char* what) {
    if (Contains(target, src))
        Bad(fmt::format("{}: the {} would hold the content source; name a folder outside it", shown, what));
    for (const char* folder : {ContentSource::LuaFolder, ContentSource::ResFolder})
        if (Contains(src / folder, target))
            Bad(fmt::format("{}: the {} lies inside the source's {}/ folder and would be packed next time", shown, what,
                            folder));
}

// A fresh folder beside `target`, on the same file system so the swap is a rename. It becomes the
// tree itself, so it gets the usual 0777 less the umask (mkdtemp's 0700 would make a web server running
// as another user answer 403).
fs::path StagingFolder(const fs::path& target) {
    CreateFolders(target.parent_path());
    std::random_device random;
    // Starts as EEXIST so that the loop runs at all. Only a name already taken earns another try;
    // other errors, such as a missing permission, end the loop at once.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        // For the target /srv/out this gives a name like /srv/.out.pack-0012abcd.
        const fs::path folder =
            target.parent_path() / fmt::format(".{}.pack-{:08x}", target.filename().string(), random());
        // mkdir either creates the folder or fails, so two builds running side by side cannot end
        // up with the same one.
        if (::mkdir(folder.c_str(), 0777) == 0) return folder;
        error = errno;
    }
    Io(target.parent_path().generic_string() + ": cannot create a folder to build in: " + std::strerror(error));
}

// Swaps the staged folder in for `target`; the previous tree is removed only once the new one is in place.
void SwapIn(const fs::path& staged, const fs::path& target, std::vector<std::string>& warnings) {
    std::error_code ec;
    if (!fs::exists(target, ec)) {
        fs::rename(staged, target, ec);
        if (ec) Io(target.generic_string() + ": cannot move the new tree into place: " + ec.message());
        return;
    }
    const fs::path old = StagingFolder(target);  // an empty folder a rename may replace
    fs::rename(target, old, ec);
    if (ec) Io(target.generic_string() + ": cannot move the previous tree aside: " + ec.message());
    fs::rename(staged, target, ec);
    if (ec) {
        // Tries to put the previous tree back before reporting. The separate error code keeps the
        // reason of the failed move in `ec` for the message.
        std::error_code back;
        fs::rename(old, target, back);
        Io(target.generic_string() + ": cannot move the new tree into place: " + ec.message());
    }
    // The new tree is already in place, so a leftover of the old one is worth a warning, not a
    // failed build.
    fs::remove_all(old, ec);
    if (ec) warnings.push_back(old.generic_string() + ": the previous tree could not be removed: " + ec.message());
}

// Removes a staging folder when the build does not get to swap it in.
struct Staging {
    // Empty means there is nothing to remove. Pack clears it after each successful swap, which
    // disarms the destructor.
    fs::path path;
    ~Staging() {
        // The destructor may run while a PackError unwinds, so a file system error must not throw
        // here; it is dropped.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// A bundle ui.bundle of 2048 bytes with digest M gives "/Android/ui.bundle|M|2048" when OsDir() is
// "Android".
std::string ManifestLine(const PackedBundle& b) {
    return fmt::format("/{}/{}|{}|{}\n", AppConfig::OsDir(), b.fileName, b.md5, b.size);
}

std::string GameListJson(const ContentPlan& plan) {
    GameList list;
    for (const ModulePlan& m : plan.modules) {
        GameList::GameItem item;
        item.id = m.id;
        item.loadscene = m.loadscene;
        item.luapackage = m.luapackage;
        // Each bundle a module names must be a key of plan.bundles, or at() throws. The leading
        // number is 1 for a Lua bundle and 0 for a resource bundle.
        for (const std::string& name : m.bundles) item.file.push_back({plan.bundles.at(name).isLua ? 1 : 0, name});
        list.gameitem.push_back(std::move(item));
    }
    return list.ToString();
}

std::set<std::string> PackagedBundles(const ContentPlan& plan, const PackOptions& options) {
    std::set<std::string> names;
    if (options.packageModules.empty()) {
        for (const auto& [name, _] : plan.bundles) names.insert(name);
        return names;
    }
    // A bundle shared by several chosen modules enters the set once. An unknown id fails here,
    // before any folder is created.
    for (std::int32_t id : options.packageModules) {
        auto m = std::find_if(plan.modules.begin(), plan.modules.end(), [&](const ModulePlan& p) { return p.id == id; });
        if (m == plan.modules.end()) Bad(fmt::format("--package-modules: content.json has no module {}", id));
        names.insert(m->bundles.begin(), m->bundles.end());
    }
    return names;
}

// The folder may hold files of others, so these three are replaced one at a time rather than by
// swapping the whole folder.
void WriteBuiltin(const fs::path& dir, const std::string& manifest, const std::string& gamelist,
                  const std::string& atlasMap) {
    const fs::path ini = dir / "ini";
    CreateFolders(ini);
    for (const auto& [name, text] : {std::pair{"files.txt", &manifest}, std::pair{"gamelist.json", &gamelist},
                                     std::pair{"spriteAtlas.txt", &atlasMap}}) {
        // Written beside and renamed, so a reader never sees half a file.
        const fs::path target = ini / name;
        const fs::path part = ini / (std::string(".") + name + ".part");
        WriteFile(part, *text);
        std::error_code ec;
        fs::rename(part, target, ec);
        if (ec) Io(target.generic_string() + ": cannot write the file: " + ec.message());
    }
}

// Writes one bundle and measures it.
PackedBundle WriteBundle(const fs::path& bundleFolder, const std::string& name, const BundlePlan& bundle,
                         const std::u16string& key) {
    std::vector<BundleWriter::Entry> entries;
    entries.reserve(bundle.entries.size());
    for (const SourceEntry& e : bundle.entries) {
        // Lua entries carry their scrambled bytes; resource entries carry only a path, and
        // BundleWriter reads the file as it closes the archive, so big media is not all held here.
        // The order of the plan is kept because it shapes the archive's bytes.
        if (bundle.isLua)
            entries.push_back({e.entryName, LuaEntryBytes(e, key), {}});
        else
            entries.push_back({e.entryName, {}, e.file});
    }
    const fs::path file = bundleFolder / name;
    BundleWriter::Write(file, entries);
    PackedBundle packed;
    packed.fileName = name;
    packed.isLua = bundle.isLua;
    packed.entries = bundle.entries.size();
    std::error_code ec;
    packed.size = static_cast<std::int64_t>(fs::file_size(file, ec));
    if (ec) Io(file.generic_string() + ": " + ec.message());
    // Turned into a PackError so that PackContent reports it like other file errors and not as an
    // "unexpected failure".
    try {
        packed.md5 = Md5::HexOfFile(file.string());
    } catch (const std::runtime_error& e) {
        Io(e.what());
    }
    return packed;
}

// Bundles do not depend on each other: they are built on a few threads, each taking the next one in
// name order. Results keep that order, and when several fail the error of the first in order is
// thrown, so the outcome is the same whatever the timing.
std::vector<PackedBundle> WriteBundles(const ContentPlan& plan, const fs::path& bundleFolder, const std::u16string& key) {
    // Pointers into the map give the threads access by index. They stay valid because the plan is
    // not changed while the bundles are built.
    std::vector<const std::pair<const std::string, BundlePlan>*> work;
    for (const auto& entry : plan.bundles) work.push_back(&entry);
    // Both vectors get their full size up front: each thread writes only the slots of the indexes
    // it drew, so no lock is needed.
    std::vector<PackedBundle> packed(work.size());
    std::vector<std::exception_ptr> errors(work.size());
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        // fetch_add hands each index to exactly one thread. A thread stops when it draws an index
        // past the end.
        for (std::size_t i; (i = next.fetch_add(1)) < work.size();) {
            try {
                packed[i] = WriteBundle(bundleFolder, work[i]->first, work[i]->second, key);
            } catch (...) {
                // An exception leaving a thread's function would end the process. The others keep
                // working, which is what lets the first error in name order be found afterwards.
                errors[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency() may return 0, hence the floor of 1. With 3 bundles on 8 cores this
    // gives 3: two new threads and the calling one, which is why the loop below starts at 1.
    const std::size_t threads = std::min<std::size_t>(work.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    // Results and errors may be read only after every thread has finished.
    for (std::thread& t : pool) t.join();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return packed;
}

PackResult Pack(const std::string& srcText, const std::string& outText, const PackOptions& options) {
    PackResult result;
    ContentPlan plan = ContentSource::Read(fs::path(srcText));
    result.warnings = std::move(plan.warnings);
    const std::u16string key = ScriptKey(options);
    if (!options.packageModules.empty() && options.packageDir.empty())
        Bad("--package-modules needs --package (the packaged copy's folder)");
    const std::set<std::string> packaged = PackagedBundles(plan, options);

    const fs::path src = Resolved(srcText);
    const fs::path out = Resolved(outText);
    CheckApart(src, out, outText, "output folder");
    CheckTarget(out, outText, "output folder");
    fs::path package;
    if (!options.packageDir.empty()) {
        package = Resolved(options.packageDir);
        CheckApart(src, package, options.packageDir, "package folder");
        // Swapping one of two nested folders would carry the other away with the old tree.
        if (Contains(out, package) || Contains(package, out))
            Bad(options.packageDir + ": the package folder and the output folder must not lie inside each other");
        CheckTarget(package, options.packageDir, "package folder");
    }
    if (!options.builtinDir.empty()) {
        const fs::path builtin = Resolved(options.builtinDir);
        CheckApart(src, builtin, options.builtinDir, "built-in resources folder");
        // Only this direction is refused: a built-in folder inside a swapped tree would vanish
        // with it, while a tree below the built-in folder is not touched by replacing three files
        // there.
        if (Contains(out, builtin) || (!package.empty() && Contains(package, builtin)))
            Bad(options.builtinDir + ": the built-in resources folder must lie outside the output and package folders");
    }

    // From here on the disk is written to. The guard deletes the half-built tree if a later step
    // throws.
    Staging tree{StagingFolder(out)};
    const fs::path bundleFolder = tree.path / AppConfig::OsDir();
    CreateFolders(bundleFolder);
    result.bundles = WriteBundles(plan, bundleFolder, key);
    // PackagedBundles returns every name when no modules are chosen, even without a package
    // folder, so the folder has to be tested too.
    for (PackedBundle& b : result.bundles) b.packaged = !package.empty() && packaged.count(b.fileName);

    std::string manifest, packagedManifest, atlasMap;
    // Both manifests follow the order of result.bundles, and the packaged one is a subset of the
    // full one.
    for (const PackedBundle& b : result.bundles) {
        manifest += ManifestLine(b);
        if (b.packaged) packagedManifest += ManifestLine(b);
    }
    for (const auto& [atlas, bundle] : plan.atlases) atlasMap += atlas + "|" + bundle + "\n";
    result.atlases = plan.atlases.size();
    const std::string gamelist = GameListJson(plan);
    WriteFile(tree.path / kManifest, manifest);
    WriteFile(tree.path / kVersion, plan.versionJson);
    WriteFile(tree.path / kGameList, gamelist);
    WriteFile(tree.path / kAtlasMap, atlasMap);

    // Declared outside the block so that it guards the copy until its own swap below; with an
    // empty path it does nothing.
    Staging copy;
    if (!package.empty()) {
        copy.path = StagingFolder(package);
        const fs::path copyBundles = copy.path / AppConfig::OsDir();
        CreateFolders(copyBundles);
        for (const PackedBundle& b : result.bundles) {
            if (!b.packaged) continue;
            std::error_code ec;
            // Copied rather than built again, so the size and MD5 already measured hold for both
            // trees.
            fs::copy_file(bundleFolder / b.fileName, copyBundles / b.fileName, ec);
            if (ec) Io((copyBundles / b.fileName).generic_string() + ": cannot copy the bundle: " + ec.message());
        }
        WriteFile(copy.path / kManifest, packagedManifest);
    }

    // Swapping starts only when both trees are complete, so a failure while building either one
    // leaves both previous trees alone.
    SwapIn(tree.path, out, result.warnings);
    tree.path.clear();
    if (!package.empty()) {
        SwapIn(copy.path, package, result.warnings);
        copy.path.clear();
    }
    // Comes last, so a failed swap leaves the built-in copies as they were.
    if (!options.builtinDir.empty())
        WriteBuiltin(Resolved(options.builtinDir), package.empty() ? manifest : packagedManifest, gamelist, atlasMap);
    return result;
}

// A comma goes before each digit that has a multiple of three digits from itself to the end:
// 1234567 has 7 digits, so positions 1 and 4 get one, giving "1,234,567". Expects n >= 0, since a
// minus sign would count as a digit.
std::string Grouped(std::int64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

// The handlers run from the most specific type to the most general; std::exception placed first
// would also take the file system errors. Each failure returns a fresh result holding only the
// exit code and the message.
PackResult PackContent(const std::string& src, const std::string& out, const PackOptions& options) {
    try {
        return Pack(src, out, options);
    } catch (const PackError& e) {
        PackResult result;
        result.exitCode = e.kind() == PackError::Kind::BadInput ? PackResult::BadInput : PackResult::IoFailure;
        result.error = e.what();
        return result;
    } catch (const std::filesystem::filesystem_error& e) {
        PackResult result;
        result.exitCode = PackResult::IoFailure;
        result.error = e.what();
        return result;
    } catch (const std::exception& e) {
        PackResult result;
        result.exitCode = PackResult::IoFailure;
        result.error = std::string("unexpected failure: ") + e.what();
        return result;
    }
}

int RunPackCommand(const std::string& src, const std::string& out, const PackOptions& options, std::ostream& stdOut,
                   std::ostream& stdErr) {
    const PackResult result = PackContent(src, out, options);
    for (const std::string& w : result.warnings) stdErr << "velora pack: warning: " << w << "\n";
    if (result.exitCode != PackResult::Ok) {
        stdErr << "velora pack: " << result.error << "\n";
        return result.exitCode;
    }
    stdOut << "velora pack: " << src << " -> " << out << "\n";
    std::size_t width = 0;
    // The longest name sets the width of the first column; the nested braces in the format below
    // take it as an argument.
    for (const PackedBundle& b : result.bundles) width = std::max(width, b.fileName.size());
    std::int64_t total = 0;
    std::size_t packagedCount = 0;
    for (const PackedBundle& b : result.bundles) {
        stdOut << fmt::format("  {:<{}}  {}  {:>5} {:<7}  {:>12} bytes\n", b.fileName, width, b.isLua ? "lua" : "res",
                              b.entries, b.entries == 1 ? "entry" : "entries", Grouped(b.size));
        total += b.size;
        packagedCount += b.packaged ? 1 : 0;
    }
    stdOut << fmt::format("  {} bundles, {} bytes; {}, {}, {}, {} ({} {})\n", result.bundles.size(), Grouped(total),
                          kManifest, kVersion, kGameList, kAtlasMap, result.atlases,
                          result.atlases == 1 ? "atlas" : "atlases");
    // Shows the folder as the user typed it, not the resolved path.
    if (!options.packageDir.empty())
        stdOut << fmt::format("  packaged copy: {} ({} bundles)\n", options.packageDir, packagedCount);
    if (!options.builtinDir.empty()) stdOut << fmt::format("  built-in copies: {}/ini\n", options.builtinDir);
    stdOut.flush();
    return result.exitCode;
}

}  // namespace velora
