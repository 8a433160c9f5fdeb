/*
 * Shows a passing message on the system canvas. A show reuses the object recorded in sysObj or
 * loads the template, then sets the text and zeroes the counter; Update adds frame time to that
 * counter and destroys the object once it exceeds the timeout. Start does the recording, so reuse
 * begins after the first run.
 */
#include "ui/SysPrompt.h"

#include "assets/ResouseManager.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"
#include "ui/CSUIManager.h"

namespace velora {

void SysPrompt::Deserialize(const Fields& fields) { text = fields.GetComponentRef<Text>("text"); }

void SysPrompt::ShowSysPrompt(const std::string& message) {
    SceneObject* obj = sysObj.Get();
    const bool fresh = obj == nullptr;
    if (fresh) obj = ResouseManager::LoadGameObject("Prefab/SysPrompt", "");
    if (obj == nullptr) return;  // LoadGameObject has said why
    auto* prompt = obj->GetComponent<SysPrompt>();
    if (prompt == nullptr) {
        Log::Error("SysPrompt: the template \"Prefab/SysPrompt\" has no SysPrompt component; nothing shown");
        // Removes just what this call loaded; a tracked object stays in place.
        if (fresh) Object::DestroyImmediate(obj);
        return;
    }
    CSUIManager::AttachToSystemCanvas(obj);
    if (prompt->text) prompt->text->SetText(message);
    prompt->destroyCounter = 0;
}

void SysPrompt::HideSysPrompt() {
    if (SceneObject* obj = sysObj.Get()) Object::DestroyImmediate(obj);
}

void SysPrompt::Start() { sysObj = &Owner(); }

void SysPrompt::Update() {
    destroyCounter += static_cast<float>(Time::DeltaTime());
    if (destroyCounter > timeout) Object::DestroyImmediate(&Owner());
}

}  // namespace velora
