// `velora pack SRC OUT`: the content build. Turns a content source (layout in ContentSource.h) into a
// content tree the content server serves and the update pipeline reads:
//
//   OUT/files.txt          "/Android/<bundle>|<md5>|<size>" per bundle, sorted by name
//   OUT/version.json       the version record from content.json
//   OUT/gamelist.json      the module catalogue
//   OUT/spriteAtlas.txt    "<atlas>|<bundle>" per sprite atlas, sorted by atlas name
//   OUT/Android/*.bundle   Lua bundles (entries scrambled with the script key) and resource bundles
//
// and, with a package folder, the packaged copy the first run extracts: DIR/files.txt and
// DIR/Android/*.bundle, where DIR becomes <app>/StreamingAssets/Android/ (AppConfig::AppContentPath() +
// OsDir + "/"; each manifest path without its leading "/" is found below DIR). MD5s are of the bundle
// bytes, lower case. The same source and key always give byte-identical files.
//
// OUT and the package folder are built beside their final place and swapped in whole, so a failed build
// leaves the previous tree as it was. A folder that is not empty and holds no files.txt is not taken
// for a previous tree and is refused, as is any output folder that overlaps the source.
//
// The script key is never printed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace velora {

struct PackOptions {
    // The packaged copy's folder (becomes <app>/StreamingAssets/Android/); empty for none.
    std::string packageDir;
    // Only the bundles of these modules go into the packaged copy (the others are downloaded when the
    // module is entered); empty for every bundle. Needs packageDir.
    std::vector<std::int32_t> packageModules;
    // A built-in resources folder to receive the copies used when hot update is off: ini/files.txt (the
    // packaged manifest, or the full one without a package), ini/gamelist.json, ini/spriteAtlas.txt.
    // Only these three files are replaced. Empty for none.
    std::string builtinDir;
    // The 16-character script scramble key; when absent, the deployment setting "scriptKey" (Config).
    std::optional<std::string> key;
};

struct PackedBundle {
    std::string fileName;
    bool isLua = false;
    std::size_t entries = 0;
    std::int64_t size = 0;
    std::string md5;
    bool packaged = false;  // also in the packaged copy
};

struct PackResult {
    static constexpr int Ok = 0;
    static constexpr int IoFailure = 1;
    static constexpr int BadInput = 2;

    int exitCode = Ok;
    std::string error;                  // one line naming the file or option and the problem
    std::vector<std::string> warnings;  // one line each; the build went on
    std::vector<PackedBundle> bundles;  // sorted by file name
    std::size_t atlases = 0;
};

// Builds the content tree; never throws.
PackResult PackContent(const std::string& src, const std::string& out, const PackOptions& options);

// The subcommand: PackContent, then a summary on `out` and warnings and the error on `err`, each line
// starting with "velora pack: ". Returns the exit code (0 ok, 2 bad input, 1 I/O failure).
int RunPackCommand(const std::string& src, const std::string& out, const PackOptions& options, std::ostream& stdOut,
                   std::ostream& stdErr);

}  // namespace velora
