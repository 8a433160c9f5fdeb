/*
 * Asks two web addresses in turn whether they answer, running as tasks of the component.
 * StartCheck launches Itor_Check, which awaits Itor_Probe for one address at a time and continues
 * only on success. The first address that fails ends the run, and the dialog receives a closure
 * that takes the same callback back into StartCheck.
 */
#include "net/NetWorkCheckMgr.h"

#include "engine/ComponentRegistry.h"
#include "engine/Config.h"
#include "engine/HttpRequest.h"
#include "engine/Log.h"
#include "shell/ConfigKeys.h"
#include "shell/GameConfig.h"
#include "shell/GameManager.h"

namespace velora {

namespace {

NetWorkCheckMgr::MessageDialog& Dialog() {
    static NetWorkCheckMgr::MessageDialog d;
    return d;
}

// Strips every slash at the end, so "host//" and "host" both lead to "host/check/ping.txt"; an
// empty string stays empty.
std::string WithoutTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

void NetWorkCheckMgr::SetMessageDialog(MessageDialog dialog) { Dialog() = std::move(dialog); }

std::string NetWorkCheckMgr::ContentProbeUrl() {
    return WithoutTrailingSlash(Config::Get(ConfigKey::HotfixCdn)) + "/check/ping.txt";
}

std::string NetWorkCheckMgr::LoginProbeUrl() { return WithoutTrailingSlash(GameConfig::DefultOfficalURL) + "/fil/open/running"; }

void NetWorkCheckMgr::StartCheck(Done done) {
    // Without this, an earlier run could go on beside the new one, clear checking_ and call its
    // own callback.
    StopAllTasks();
    checking_ = true;
    StartTask(Itor_Check(std::move(done)));
}

Task NetWorkCheckMgr::Itor_Check(Done done) {
    // Both addresses are built before the first probe, so a configuration change during a run
    // counts only from the next one.
    for (const std::string& url : {ContentProbeUrl(), LoginProbeUrl()}) {
        bool ok = false;
        co_await Itor_Probe(url, &ok);
        if (ok) continue;
        checking_ = false;
        Log::Warning("network check: " + url + " does not answer");
        // Text keys: the dialog shows their localized texts.
        if (Dialog()) Dialog()("Network_error", "Network_errorTitle", "Network_try", [this, done] { StartCheck(done); });
        co_return;
    }
    checking_ = false;
    Log::Info("network check: both services answer");
    if (done) done();
}

Task NetWorkCheckMgr::Itor_Probe(std::string url, bool* ok) {
    for (int attempt = 1; attempt <= maxAttempts; ++attempt) {
        auto request = HttpRequest::Get(url);
        request->SetTimeoutSeconds(timeoutSeconds);
        request->Send();
        co_await request;
        if (request->Result() == HttpResult::Success) {
            *ok = true;
            co_return;
        }
        Log::Info("network check: " + url + " attempt " + std::to_string(attempt) + " failed: " + request->Error());
        // No wait follows the last try: with the defaults, three timed-out requests and two pauses
        // take about 3 * 5 + 2 * 1 = 17 seconds per address.
        if (attempt < maxAttempts) co_await WaitRealSeconds(retryDelaySeconds);
    }
}

void RegisterNetWorkCheckMgr() {
    ComponentRegistry::Global().Register<NetWorkCheckMgr>("NetWorkCheckMgr");
    GameManager::RegisterManager(ManagerSlot::NetWorkCheckMgr, [](GameManager& gm, SceneObject&) {
        gm.AddOnecComponent<NetWorkCheckMgr>();
    });
}

}  // namespace velora
