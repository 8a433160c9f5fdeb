// A fresh engine on a manual clock, the emulated phone's native layer with the package's own answer
// table, no device facade yet, an empty event bus, and the main-loop log lines of the test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/DeviceInteract.h"
#include "device/DeviceUtil.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/NativeBridge.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "support/LogCapture.h"

namespace velora::test {

inline const std::string kPackageAnswers = std::string(VELORA_SOURCE_DIR) + "/content/native/answers.json";

class DeviceTest : public ::testing::Test {
protected:
    DeviceTest() {
        Application::ResetForTests();
        NativeBridge::Reset();
        std::string error;
        EXPECT_TRUE(NativeBridge::LoadAnswers(kPackageAnswers, &error)) << error;
        DeviceUtil::ResetForTests();
        GameEvent::RemoveEvent();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        engine = std::make_unique<Engine>(clock);
    }
    ~DeviceTest() override {
        GameEvent::RemoveEvent();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        engine.reset();
        DeviceUtil::ResetForTests();
        NativeBridge::Reset();
        Application::ResetForTests();
    }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(1.0 / 30);
            engine->Step();
        }
    }

    // The receiver on the host object, as the manager host attaches it.
    DeviceInteract& Receiver() {
        SceneObject* host = engine->CreateObject(GameManager::gameMarName);
        return *host->AddComponent<DeviceInteract>();
    }

    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    test::LogCapture log;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
};

}  // namespace velora::test
