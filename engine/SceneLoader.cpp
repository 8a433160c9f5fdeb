/*
 * Turns scene names into parsed templates and has the engine replace the loaded scenes with them.
 * Read asks the sources in list order, and the first one that returns text decides the result.
 * LoadScene reads and switches at once; LoadSceneAsync only queues an operation, which
 * ProcessPending later reads and activates in queue order.
 */
#include "engine/SceneLoader.h"

#include <fstream>
#include <sstream>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Template.h"

namespace velora {

namespace {
// nullopt sends Read on to the next source, while an empty file gives empty text, which goes to
// the parser.
std::optional<std::string> ReadBuiltin(const std::string& name) {
    std::ifstream in(Application::DataFolder() + "/builtin/" + name + ".scene", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

SceneLoader& SceneLoader::Current() { return *Engine::Instance().sceneLoader_; }

SceneLoader::SceneLoader(Engine& engine) : engine_(engine) {
    // Being in the list from the start, this source is asked after those added with `first` and
    // before the others, so only the former can take over a built-in scene's name.
    sources_.push_back({nextId_++, "built-in resources", ReadBuiltin});
}

int SceneLoader::AddSource(std::string label, Source source, bool first) {
    SceneLoader& self = Current();
    int id = self.nextId_++;
    Entry entry{id, std::move(label), std::move(source)};
    if (first)
        self.sources_.insert(self.sources_.begin(), std::move(entry));
    else
        self.sources_.push_back(std::move(entry));
    return id;
}

void SceneLoader::RemoveSource(int id) {
    auto& sources = Current().sources_;
    std::erase_if(sources, [id](const Entry& e) { return e.id == id; });
}

bool SceneLoader::IsValidSceneName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// `error` must not be null; it is written whenever the result is null.
std::shared_ptr<const Template> SceneLoader::Read(const std::string& name, std::string* error) const {
    if (!IsValidSceneName(name)) {
        *error = "scene name \"" + name + "\" is not a relative path inside the resources; refused";
        return nullptr;
    }
    std::string looked;
    for (auto& source : sources_) {
        std::optional<std::string> text;
        // A source that throws is logged and then treated like one that doesn't have the scene.
        try {
            text = source.read(name);
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in scene source " + source.label);
        }
        if (!text) {
            looked += (looked.empty() ? "" : ", ") + source.label;
            continue;
        }
        std::string parseError;
        auto scene = Template::Parse(*text, name, &parseError);
        // Malformed text ends the search, so a broken scene is reported and not hidden by a later
        // source's scene of the same name.
        if (!scene) *error = "scene \"" + name + "\" from " + source.label + " is malformed: " + parseError;
        return scene;
    }
    *error = "scene \"" + name + "\" was not found (looked in: " + looked + ")";
    return nullptr;
}

bool SceneLoader::LoadScene(const std::string& name) {
    SceneLoader& self = Current();
    std::string error;
    // Reading comes before replacing, so a failed load leaves the current scenes as they were.
    auto scene = self.Read(name, &error);
    if (!scene) {
        Log::Error("LoadScene: " + error);
        return false;
    }
    self.engine_.ReplaceScenes(name, *scene);
    return true;
}

std::shared_ptr<SceneLoadOperation> SceneLoader::LoadSceneAsync(const std::string& name) {
    auto op = std::make_shared<SceneLoadOperation>(name);
    // Nothing is read yet; even a bad name shows up only when ProcessPending reaches the
    // operation.
    Current().pending_.push_back(op);
    return op;
}

std::string SceneLoader::ActiveSceneName() { return Engine::Instance().ActiveScene().Name(); }

void SceneLoader::ProcessPending() {
    while (!pending_.empty()) {
        auto op = pending_.front();
        // The parsed template stays in the operation, so one whose activation is held is not read
        // again on each call.
        if (!op->scene_) {
            std::string error;
            op->scene_ = Read(op->sceneName_, &error);
            if (!op->scene_) {
                // A failure switches no scene, so the loop goes on to the next operation in the
                // same call.
                pending_.pop_front();
                Log::Error("LoadSceneAsync: " + error);
                op->Complete(error);
                continue;
            }
            op->SetProgress(0.9f);
        }
        if (!op->allowSceneActivation_) return;  // held; later loads queue behind it
        pending_.pop_front();
        auto scene = std::move(op->scene_);
        engine_.ReplaceScenes(op->sceneName_, *scene);
        // Completed only after the switch, so whoever waits on the operation finds the new scene
        // in place.
        op->Complete();
        return;  // one scene switch per frame
    }
}

}  // namespace velora
