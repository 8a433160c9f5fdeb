// Server and content-delivery addresses, update-pipeline switches and slots the scripts fill at run time.
// The two service origins are deployment settings (app.json "hotfixCdn" and "loginUrl"); the content
// tree addresses are derived from the CDN origin when the settings are loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/NetType.h"

namespace velora {

// The login URL configuration the scripts receive from the login service. The host only stores it.
struct LoginUrlData {
    std::string loginUrl;               // the address in use
    std::vector<std::string> urlList;   // candidate addresses, in the server's order
};

// A maintenance notice. Times are milliseconds since 1970-01-01 UTC; the dialog shows them as local time.
// maintainMsg is a format text ({0} start, {1} end, {2} unused); empty means the built-in default text.
struct Maintain {
    int maintainOpen = 0;  // 1 while the server announces maintenance
    std::int64_t maintainStartTime = 0;
    std::int64_t maintainEndTime = 0;
    std::string maintainMsg;
};

class GameConfig {
public:
    static inline std::string LoginURL;
    static inline std::string HotfixURL;
    static inline int HotfixVersion = 0;
    static inline std::string HotfixAsk = "1";
    static inline std::string updateUrl;
    static inline std::string CdnConfigUrl;
    static inline std::string CdnAssetUrl;
    static inline std::string DefultOfficalURL;  // from "loginUrl"
    static inline int configVersion = 0;
    static inline int reviewConfigVersion = 0;
    static inline int assetVersion = 0;
    static inline std::string configPath = "/config/";
    static inline std::string assetPath = "/upload/book-app/";
    static inline std::string ClientHotFixVersionKey = "ClientHotFixVersionKey";
    static inline std::string ClientHotFixVersion;
    static inline std::string webAddress;       // CDN origin + "/Hotfix/" + OsDir + "/"
    static inline std::string webAddress_test;  // CDN origin + "/TestHotFix/" + OsDir + "/"
    static inline int Firstskipnetloading = 1;
    static inline int AlwaysIPConnection = 1;
    static inline MainGameTypes::NetType serverNetType = MainGameTypes::net_Test_In;
    static inline std::string dir;
    static inline std::string adir;
    static inline bool NetWorkCheck = false;
    static inline std::shared_ptr<LoginUrlData> loginUrlData;  // none until the scripts set it
    static inline std::shared_ptr<Maintain> maintain;          // none until the scripts set it
    static inline std::string GtClientId;

    static std::string requstUrl() { return {}; }
    // The content root of the update pipeline and the module downloader; ends with "/". Not cached:
    // follows AppConfig::isDev at every call.
    static std::string GetWebAddress();

    // Reads "hotfixCdn" and "loginUrl" once at boot (after Config::Load) and derives the content tree
    // addresses. Trailing "/" of an origin is dropped so the derived paths hold a single separator.
    // A missing setting leaves its origin empty (fine while hot update is off).
    static void LoadFromConfig();
    static void ResetForTests();
};

}  // namespace velora
