// The update pipeline's stage ids, the argument of event 7000. The pipeline inherits this holder so
// that its nested name is `ResUpdateManager::UpdateType`, while the loading screen, which sits below
// the pipeline, can name the stages too.
#pragma once

namespace velora {

struct ResUpdateManagerTypes {
    // Unscoped on purpose: the scripts see these as plain integers.
    enum UpdateType : int {
        none = 0,
        skipFilesOperation = 1,
        loadFiles = 2,
        extractFiles = 3,
        checkUpdate = 4,
        downLoad = 5,
        loadSucess = 6,
        loadingWait = 7,
        Hotfix = 8,
        LoginServer = 9,
        CdnConfig = 10,
        LoadingSuc = 11,
        max = 12,
    };
    static const char* UpdateTypeName(int stage) {
        static const char* names[] = {"none",     "skipFilesOperation", "loadFiles",   "extractFiles", "checkUpdate",
                                      "downLoad", "loadSucess",         "loadingWait", "Hotfix",       "LoginServer",
                                      "CdnConfig", "LoadingSuc",        "max"};
        return stage >= 0 && stage <= max ? names[stage] : "unknown";
    }
};

}  // namespace velora
