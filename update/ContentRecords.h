// The records the update subsystem keeps in the persistent settings store (engine/Settings.h), all text.
// The catalogue files are stored under their own file names; each downloaded or extracted file's MD5 is
// stored under the file's name. Main loop only, like the store itself.
#pragma once

#include <string>

namespace velora {

class ContentRecords {
public:
    // Catalogue texts, written by the fetch stage or from the built-in copies.
    static constexpr const char* VersionJson = "version.json";
    static constexpr const char* GameListJson = "gamelist.json";
    static constexpr const char* FilesTxt = "files.txt";
    static constexpr const char* SpriteAtlasTxt = "spriteAtlas.txt";
    // Last cache generation seen in the version record.
    static constexpr const char* ClearCache = "clearCache";
    // Application version whose packaged content was last extracted.
    static constexpr const char* ExtractFileVersion = "extractFile_version";
    // Index of the next loading tip (an integer record).
    static constexpr const char* LoadingTip = "LoadingTip";
    // (The content version record's key is GameConfig::ClientHotFixVersionKey.)

    // Built-in copies used instead of the server files when hot update is off.
    static constexpr const char* BuiltinGameList = "ini/gamelist";
    static constexpr const char* BuiltinFiles = "ini/files";
    static constexpr const char* BuiltinSpriteAtlas = "ini/spriteAtlas";

    // Per-file MD5 records share the store with the records above, under the file's own name. A file
    // named like one of them would overwrite it (a bundle called "files.txt" would replace the
    // manifest), so such names are refused: the manifest reader skips the entry, and the calls below
    // neither write nor delete under them.
    static bool IsReservedName(const std::string& fileName);

    // The MD5 recorded for the local copy of a file; empty when none (always for a reserved name).
    static std::string FileMd5(const std::string& fileName);
    static void SetFileMd5(const std::string& fileName, const std::string& md5);
    static void DeleteFileMd5(const std::string& fileName);
};

}  // namespace velora
