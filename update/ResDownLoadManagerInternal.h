// Test seam of the module downloader: shorter time-outs and retry spacing, smaller reads, and a look
// at the counters. Set the tuning before Init; nothing here is for production code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "update/ResDownLoadManager.h"

namespace velora {

struct DownloadTuning {
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds requestTimeout{5000};  // until the first byte of the response
    std::chrono::milliseconds readTimeout{3000};     // between two bytes of the body
    std::chrono::milliseconds waitSleepTime{1000};   // idle poll and retry spacing
    long receiveBufferBytes = 256L << 10;  // the most one read hands over
    std::int64_t parallelHashBytes = 64 << 10;  // from this size on, files are hashed on a worker
    std::int64_t recordPartialBytes = 256 << 10;  // from this size on, a partial file's owner is recorded
};

class ResDownLoadManagerInternal {
public:
    static void SetTuning(ResDownLoadManager& m, const DownloadTuning& t) {
        std::lock_guard<std::mutex> guard(m.lockObject);
        m.connectTimeout_ = t.connectTimeout;
        m.requestTimeout_ = t.requestTimeout;
        m.readTimeout_ = t.readTimeout;
        m.waitSleepTime = t.waitSleepTime;
        m.receiveBufferBytes_ = t.receiveBufferBytes;
        m.parallelHashBytes_ = t.parallelHashBytes;
        m.recordPartialBytes_ = t.recordPartialBytes;
    }
    static int CurRetryCount(ResDownLoadManager& m) {
        std::lock_guard<std::mutex> guard(m.lockObject);
        return m.CurRetryCount;
    }
    static bool Paused(ResDownLoadManager& m) {
        std::lock_guard<std::mutex> guard(m.lockObject);
        return m.PauseDownLoad;
    }
    // downLoaingSize of a held module, or -1.
    static std::int64_t DownLoaingSize(ResDownLoadManager& m, std::int32_t moduleId) {
        std::lock_guard<std::mutex> guard(m.lockObject);
        auto it = m.resDownLoad.find(moduleId);
        return it == m.resDownLoad.end() ? -1 : it->second.downLoaingSize;
    }
    static bool ThreadRunning(ResDownLoadManager& m) { return m.downLoadThread.joinable(); }
    static bool IsDownLoadInit(ResDownLoadManager& m) { return m.isDownLoadInit; }
};

}  // namespace velora
