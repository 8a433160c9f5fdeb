#include "shell/GameConfig.h"

#include "engine/Config.h"
#include "shell/AppConfig.h"
#include "shell/ConfigKeys.h"

namespace velora {
namespace {

std::string Origin(const char* key) {
    std::string value = Config::Get(key);
    while (!value.empty() && value.back() == '/') value.pop_back();
    return value;
}

}  // namespace

std::string GameConfig::GetWebAddress() { return AppConfig::isDev ? webAddress_test : webAddress; }

void GameConfig::LoadFromConfig() {
    std::string cdn = Origin(ConfigKey::HotfixCdn);
    webAddress = cdn + "/Hotfix/" + AppConfig::OsDir() + "/";
    webAddress_test = cdn + "/TestHotFix/" + AppConfig::OsDir() + "/";
    DefultOfficalURL = Origin(ConfigKey::LoginUrl);
}

void GameConfig::ResetForTests() {
    LoginURL.clear();
    HotfixURL.clear();
    HotfixVersion = 0;
    HotfixAsk = "1";
    updateUrl.clear();
    CdnConfigUrl.clear();
    CdnAssetUrl.clear();
    DefultOfficalURL.clear();
    configVersion = 0;
    reviewConfigVersion = 0;
    assetVersion = 0;
    configPath = "/config/";
    assetPath = "/upload/book-app/";
    ClientHotFixVersionKey = "ClientHotFixVersionKey";
    ClientHotFixVersion.clear();
    webAddress.clear();
    webAddress_test.clear();
    Firstskipnetloading = 1;
    AlwaysIPConnection = 1;
    serverNetType = MainGameTypes::net_Test_In;
    dir.clear();
    adir.clear();
    NetWorkCheck = false;
    loginUrlData.reset();
    maintain.reset();
    GtClientId.clear();
}

}  // namespace velora
