// Pieces shared by Util and GameHelpUtil; not part of their public surface.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velora {

// Calls onFile for every file below `folder`: a folder's files sorted by name, then its subfolders
// sorted by name, depth first. Symbolic links to folders are not followed (no cycles). Throws
// std::filesystem::filesystem_error when a folder cannot be listed; files already visited stay visited.
void ListFilesSorted(const std::filesystem::path& folder,
                     const std::function<void(const std::filesystem::path&)>& onFile);

}  // namespace velora
