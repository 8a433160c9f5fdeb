// Persistent key/value settings (text, integer, float) in an SQLite file in the persistent data folder,
// outside the content cache that cache resets wipe. Every write is its own committed transaction, so a
// value set before a crash is there after restart. Main loop only (calls are serialised all the same).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velora {

class Settings {
public:
    // Opens (creating the file and its folder when needed) the store; default file:
    // PersistentDataFolder() + "/settings.db". A file that cannot be opened or is not a sound database
    // is left untouched, the problem is logged as an error and the store goes on in memory for the run
    // (Open returns false). Before the first Open, and after Close, values live in memory only.
    static bool Open(const std::string& path = {});
    static void Close();
    static bool IsOpen();    // a file is open
    static const std::string& Path();  // the open file, empty when in memory

    // A value keeps the kind it was stored with.
    static void SetString(const std::string& key, const std::string& value);
    static void SetInt(const std::string& key, std::int64_t value);
    static void SetFloat(const std::string& key, double value);
    // A stored value of another kind is converted (as a SQLite column would be: an integer reads as its
    // decimal text, a text as its leading number or 0). A missing key gives the fallback.
    static std::string GetString(const std::string& key, const std::string& fallback = {});
    static std::int64_t GetInt(const std::string& key, std::int64_t fallback = 0);
    static double GetFloat(const std::string& key, double fallback = 0.0);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();  // writes are already durable; kept for callers that expect an explicit save
};

}  // namespace velora
