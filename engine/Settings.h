// Persistent key/value settings (text, integer, float) in an SQLite file in the persistent data folder,
// outside the content cache that cache resets wipe. Every write is its own committed transaction, so a
// value set before a crash is there after restart. Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velora {

class Settings {
public:
    // Opens (creating when needed) the store; default file: PersistentDataFolder() + "/settings.db".
    static bool Open(const std::string& path = {});
    static void Close();
    static bool IsOpen();
    static const std::string& Path();

    static void SetString(const std::string& key, const std::string& value);
    static void SetInt(const std::string& key, std::int64_t value);
    static void SetFloat(const std::string& key, double value);
    // A stored value of another kind is converted (as a SQLite column would be).
    static std::string GetString(const std::string& key, const std::string& fallback = {});
    static std::int64_t GetInt(const std::string& key, std::int64_t fallback = 0);
    static double GetFloat(const std::string& key, double fallback = 0.0);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static void Save();  // writes are already durable; kept for callers that expect an explicit save
};

}  // namespace velora
