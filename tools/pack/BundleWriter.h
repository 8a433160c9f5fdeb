// Writes a bundle (a zip archive) so that the same entries always give the same bytes: entries in the
// order given (callers sort them), one fixed time stamp, fixed permissions, fixed compression per kind.
// Nothing of the machine or the moment goes into the archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velora {

class BundleWriter {
public:
    struct Entry {
        std::string name;
        // Exactly one of the two: bytes held in memory (scrambled scripts) or a file streamed at Finish.
        std::string bytes;
        std::filesystem::path file;
    };

    // Already-compressed media is stored as is; everything else is deflated at one fixed level.
    static bool IsStored(const std::string& entryName);

    // Writes the archive at `path` (replacing a file there). Throws PackError (I/O) naming the path and
    // the reason when it cannot be written.
    static void Write(const std::filesystem::path& path, const std::vector<Entry>& entries);
};

}  // namespace velora
