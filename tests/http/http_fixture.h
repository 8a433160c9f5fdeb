// A fresh engine on a manual clock with the manager host carrying WebRequestManager, a loopback fault
// server, and the log lines written meanwhile. Frames run whenever an answer is waiting, so tests wait
// for the network without sleeping for time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "http/WebRequestManager.h"
#include "shell/GameManager.h"
#include "support/HttpFaultServer.h"

namespace velora::test {

class HttpFixture : public ::testing::Test {
protected:
    HttpFixture() {
        Application::ResetForTests();
        Log::SetMainThread();
        engine = std::make_unique<Engine>(clock);
        logId = Log::Subscribe([this](const LogEntry& e) {
            (e.level == LogLevel::Log ? infos : errors).push_back(e.message + (e.stackTrace.empty() ? "" : " | " + e.stackTrace));
        });
        GameManager::ClearRegistrations();
        GameManager::ResetForTests();
        RegisterHttpComponents();
        GameManager::Instance().Init();
        manager = WebRequestManager::Instance();
    }
    ~HttpFixture() override {
        engine.reset();
        GameManager::ClearRegistrations();
        GameManager::ResetForTests();
        Log::Unsubscribe(logId);
        Application::ResetForTests();
    }

    void Frame() {
        clock->Advance(1.0 / 30);
        engine->Step();
    }
    // Runs frames (each as soon as an answer waits, at least every 50 ms) until done() holds or 20 s
    // of real time have passed; false then.
    bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            HttpClient::Instance().WaitForCompletion(std::chrono::milliseconds(50));
            Frame();
        }
        return true;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
    WebRequestManager* manager = nullptr;
    HttpFaultServer server;
    std::vector<std::string> infos;
    std::vector<std::string> errors;
    int logId = 0;
};

}  // namespace velora::test
