// Deployment settings from "app.json" in the application folder, overridable by environment variables
// (VELORA_<KEY> with the key upper-cased, '.' and '-' as '_') and by command-line options, in that order of
// strength: option > environment > file > built-in default. Values are text; callers parse.
// Secrets (keys marked with MarkSecret, and keys whose name says so: containing "secret", "password" or
// "token", or ending in "key", any case) are never printed by Dump() and never logged. Safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velora {

class Config {
public:
    // Reads the file: a JSON object whose values are texts, numbers, true/false or lists of those
    // (numbers and true/false are kept as their JSON text). A missing file is fine (defaults apply); an
    // unreadable or malformed one fails with a one-line message naming the file and the problem (logged
    // as an error when error is null), and the values of the previous Load stay.
    static bool Load(const std::string& path, std::string* error);
    static void SetDefault(const std::string& key, std::string value);
    static void SetOverride(const std::string& key, std::string value);  // command-line options
    static std::optional<std::string> Find(const std::string& key);
    static std::string Get(const std::string& key, const std::string& fallback = {});  // a list: its lines
    // A JSON array in the file (e.g. loading tips); any other source gives one string per line.
    static std::vector<std::string> GetList(const std::string& key);
    static void MarkSecret(const std::string& key);
    static bool IsSecret(const std::string& key);
    static std::map<std::string, std::string> Dump();  // every known key's value, secrets shown as "***"
    static void Clear();  // forgets defaults, file values, overrides and secret marks
};

}  // namespace velora
