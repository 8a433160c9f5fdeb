// A fresh engine on a manual clock for every test, a recorder component that writes its hooks into a
// journal, and a capture of the error and exception lines logged meanwhile.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace velora::test {

using Journal = std::vector<std::string>;

// Writes "<tag>.<Hook>" for every hook it sees; Update/LateUpdate and FixedUpdate only when asked, so that lifecycle
// tables stay short. `on` runs after the line is written, with the hook's name.
class Recorder : public Component {
public:
    Recorder() = default;
    Recorder(Journal* journal, std::string tag, bool frameHooks = false)
        : journal(journal), tag(std::move(tag)), frameHooks(frameHooks) {}

    // Borrowed, not owned: the journal must outlive the recorder. With null nothing is written,
    // but `on` still runs.
    Journal* journal = nullptr;
    std::string tag;
    bool frameHooks = false;
    bool fixedHooks = false;
    std::function<void(Recorder&, const std::string&)> on;
    std::vector<std::string> messages;

    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    // With the flag off, `on` is not called for this hook either.
    void Update() override { if (frameHooks) Note("Update"); }
    void LateUpdate() override { if (frameHooks) Note("LateUpdate"); }
    void FixedUpdate() override { if (fixedHooks) Note("FixedUpdate"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationPause(bool p) override { Note(p ? "Pause(true)" : "Pause(false)"); }
    void OnApplicationFocus(bool f) override { Note(f ? "Focus(true)" : "Focus(false)"); }
    bool OnMessage(std::string_view name, const Value& arg) override {
        // A string argument is appended after a colon, so "Hit" with "x" is kept as "Hit:x"; other
        // arguments leave just the name. Sending "Unhandled" lets a test see a receiver that
        // answers false.
        messages.push_back(std::string(name) + (arg.IsString() ? ":" + arg.AsString() : ""));
        return name != "Unhandled";
    }

    void Note(const std::string& hook) {
        if (journal) journal->push_back(tag + "." + hook);
        if (on) on(*this, hook);
    }
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        // The application state is reset before the engine is built, so settings from an earlier
        // test do not reach it.
        Application::ResetForTests();
        engine = std::make_unique<Engine>(clock);
        logId = Log::Subscribe([this](const LogEntry& e) {
            if (e.level == LogLevel::Error || e.level == LogLevel::Exception)
                errors.push_back(e.message + (e.stackTrace.empty() ? "" : " | " + e.stackTrace));
            if (e.level == LogLevel::Warning) warnings.push_back(e.message);
        });
    }
    ~EngineTest() override {
        // The engine goes first, while the log subscription and the journal still exist for hooks
        // that run during teardown. Left to member destruction, which runs in reverse order of
        // declaration, the journal would be gone before the engine.
        engine.reset();
        Log::Unsubscribe(logId);
        Application::ResetForTests();
    }

    void Frame(double seconds = 1.0 / 30) {
        // Time moves before the step, so the step sees the new time. At the default length,
        // Frames(3) covers a tenth of a second.
        clock->Advance(seconds);
        engine->Step();
    }
    void Frames(int count, double seconds = 1.0 / 30) {
        for (int i = 0; i < count; ++i) Frame(seconds);
    }
    // Recorders made here share one journal, so the order of hooks across different objects can be
    // checked.
    Recorder* Record(SceneObject* o, const std::string& tag, bool frameHooks = false) {
        return o->AddComponent<Recorder>(&journal, tag, frameHooks);
    }
    SceneObject* Inactive(const std::string& name, SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent);
        // Switched off before it is returned, so components added by the test start out on an
        // inactive object.
        o->SetActive(false);
        return o;
    }
    // The journal so far, emptied.
    Journal Take() { return std::exchange(journal, {}); }
    // Looks for a part of the text, stack trace included, among errors and exceptions; warnings
    // are kept apart and not searched.
    bool Logged(const std::string& part) const {
        for (auto& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
    Journal journal;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    int logId = 0;
};

}  // namespace velora::test
