// Names of the deployment settings in app.json (and VELORA_<KEY> in the environment). The two keys are
// secrets: they are marked as such when the configuration records load, so Config::Dump never shows them.
#pragma once

namespace velora {

struct ConfigKey {
    static constexpr const char* HotfixCdn = "hotfixCdn";     // content server origin, no trailing "/"
    static constexpr const char* LoginUrl = "loginUrl";       // login / load-balancer service origin
    static constexpr const char* ScriptKey = "scriptKey";     // 16-character script scramble key (secret)
    static constexpr const char* PacketKey = "packetKey";     // 26-character packet signing key (secret)
    static constexpr const char* SocialUrl = "socialUrl";     // the product's social page
    static constexpr const char* LoadingTips = "loadingTips"; // list of loading-screen tips
};

}  // namespace velora
