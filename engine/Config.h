// Deployment settings from "app.json" in the application folder, overridable by environment variables
// (VELORA_<KEY> with the key upper-cased, '.' and '-' as '_') and by command-line options, in that order of
// strength: option > environment > file > built-in default. Values are text; callers parse.
// Keys named as secrets are never printed by Dump().
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velora {

class Config {
public:
    // Reads the file. A missing file is fine (defaults apply); an unreadable or malformed one fails with
    // a one-line message naming the file and the problem.
    static bool Load(const std::string& path, std::string* error);
    static void SetDefault(const std::string& key, std::string value);
    static void SetOverride(const std::string& key, std::string value);  // command-line options
    static std::optional<std::string> Find(const std::string& key);
    static std::string Get(const std::string& key, const std::string& fallback = {});
    // A JSON array of strings in the file (e.g. loading tips); the environment gives one string per line.
    static std::vector<std::string> GetList(const std::string& key);
    static void MarkSecret(const std::string& key);
    static std::map<std::string, std::string> Dump();  // secrets shown as "***"
    static void Clear();
};

}  // namespace velora
