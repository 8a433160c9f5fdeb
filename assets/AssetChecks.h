// Checks for names and paths that reach the registry from outside (scripts, catalogue). A refused
// value is logged as a warning naming the operation.
#pragma once

#include <string>
#include <string_view>

namespace velora::assetcheck {

// A path relative to the resources or a bundle's project folder (may be empty).
bool AssetPath(std::string_view op, std::string_view path);
// A bundle name or key: a plain file name (may be empty).
bool BundleName(std::string_view op, std::string_view name);
// A bundle file: any location, but no ".." part and no NUL.
bool BundleFile(std::string_view op, std::string_view url);

}  // namespace velora::assetcheck
