// The reachability checker: before login the scripts ask whether the game's two services answer, the
// content host ("/check/ping.txt" below the "hotfixCdn" origin) and the login service
// ("/fil/open/running" below GameConfig::DefultOfficalURL). Probes run in that order; each gets
// `maxAttempts` tries, `retryDelaySeconds` apart, with `timeoutSeconds` per request. When a probe has
// used its tries, the message dialog says so ("Network_error", "Network_errorTitle", "Network_try")
// and its button runs the whole check again; the callback hears only of the check that succeeds.
// Nothing in the host starts it. One component on the manager host; main loop only.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Task.h"

namespace velora {

class NetWorkCheckMgr : public Component {
public:
    using Done = std::function<void()>;
    // Text keys of the message, the title and the button, and what the button does.
    using MessageDialog = std::function<void(const std::string& textKey, const std::string& titleKey,
                                             const std::string& buttonKey, std::function<void()> retry)>;

    static NetWorkCheckMgr* Instance() { return instance_; }
    // How the failure is shown (the UI manager's message dialog, wired at start-up).
    static void SetMessageDialog(MessageDialog dialog);

    int maxAttempts = 3;
    double retryDelaySeconds = 1.0;
    int timeoutSeconds = 5;

    // Starts a check; `done` runs once both services answered. A check already running is replaced.
    void StartCheck(Done done);
    bool IsChecking() const { return checking_; }
    // The two probe addresses, from the configuration as it is now.
    static std::string ContentProbeUrl();
    static std::string LoginProbeUrl();

protected:
    void Awake() override { instance_ = this; }
    void OnDestroy() override {
        if (instance_ == this) instance_ = nullptr;
    }

private:
    Task Itor_Check(Done done);
    Task Itor_Probe(std::string url, bool* ok);

    static inline NetWorkCheckMgr* instance_ = nullptr;
    bool checking_ = false;
};

void RegisterNetWorkCheckMgr();

}  // namespace velora
