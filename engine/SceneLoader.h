// Loading scenes by name. A scene name is a path without extension ("Scenes/Login"); each source is
// asked in turn for the scene's text, the built-in resources first:
// Application::DataFolder() + "/builtin/" + name + ".scene". Loading replaces every loaded scene:
// their objects are destroyed (persistent ones stay), then the new scene's objects are built and
// woken in tree order. Names with "..", a leading "/" or a backslash are refused.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AsyncOperation.h"

namespace velora {

class Engine;
class Template;

// Held back, a load reads and parses its scene in the frame after it was asked for and then waits at
// progress 0.9 until activation is allowed; the switch happens in the messages phase of a later
// frame. Loads run one after the other in the order they were asked for.
class SceneLoadOperation final : public AsyncOperation {
public:
    explicit SceneLoadOperation(std::string sceneName) : sceneName_(std::move(sceneName)) {}
    const std::string& SceneName() const { return sceneName_; }
    bool AllowSceneActivation() const { return allowSceneActivation_; }
    void SetAllowSceneActivation(bool allow) { allowSceneActivation_ = allow; }

private:
    friend class SceneLoader;
    std::string sceneName_;
    bool allowSceneActivation_ = true;
    std::shared_ptr<const Template> scene_;
};

class SceneLoader {
public:
    // Returns the scene's text, or nothing when the source does not have it.
    using Source = std::function<std::optional<std::string>(const std::string& name)>;

    // The built-in source is always first; added sources follow in order (or come first when asked).
    static int AddSource(std::string label, Source source, bool first = false);
    static void RemoveSource(int id);

    // Blocking: the new scene is active and awake when this returns. False (logged) when no source
    // has the scene or it is malformed; the loaded scenes are then left alone.
    static bool LoadScene(const std::string& name);
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
    static std::string ActiveSceneName();
    static bool IsValidSceneName(const std::string& name);

private:
    friend class Engine;
    struct Entry {
        int id;
        std::string label;
        Source read;
    };

    explicit SceneLoader(Engine& engine);
    static SceneLoader& Current();
    std::shared_ptr<const Template> Read(const std::string& name, std::string* error) const;
    void ProcessPending();  // once per frame, in the messages phase

    Engine& engine_;
    std::vector<Entry> sources_;
    std::deque<std::shared_ptr<SceneLoadOperation>> pending_;
    int nextId_ = 1;
};

}  // namespace velora
