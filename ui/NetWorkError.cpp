#include "ui/NetWorkError.h"

#include <exception>

#include "assets/ResouseManager.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/CSUIManager.h"

namespace velora {

void NetWorkError::Deserialize(const Fields& fields) {
    text = fields.GetComponentRef<Text>("text");
    button = fields.GetComponentRef<Button>("button");
}

void NetWorkError::ShowNetWorkError(const std::string& message, std::function<void()> action) {
    SceneObject* obj = sysObj.Get();
    const bool fresh = obj == nullptr;
    if (fresh) obj = ResouseManager::LoadGameObject("prefab/networkerror", "");
    if (obj == nullptr) return;  // LoadGameObject has said why
    auto* popup = obj->GetComponent<NetWorkError>();
    if (popup == nullptr) {
        Log::Error("NetWorkError: the template \"prefab/networkerror\" has no NetWorkError component; nothing shown");
        if (fresh) Object::DestroyImmediate(obj);
        return;
    }
    CSUIManager::AttachToSystemCanvas(obj);
    if (popup->text) popup->text->SetText(message);
    popup->AddAction(std::move(action));
}

void NetWorkError::HideNetWorkError() {
    if (SceneObject* obj = sysObj.Get()) Object::DestroyImmediate(obj);
}

void NetWorkError::Start() { sysObj = &Owner(); }

void NetWorkError::AddAction(std::function<void()> action) {
    actions_.push_back(std::move(action));
    // One handler for all the actions, so that every one of them runs before the popup goes.
    if (button && listener_ == 0) listener_ = button->AddListener([this] { Pressed(); });
}

void NetWorkError::Pressed() {
    // An action may destroy the popup; outside a frame its memory goes at once, so only handles from here.
    const ObjectHandle owner = &Owner();
    const std::vector<std::function<void()>> actions = std::move(actions_);
    actions_.clear();
    for (const auto& action : actions) {
        if (!action) continue;
        try {
            action();
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in an action of the network-error popup");
        }
    }
    HideNetWorkError();
    // Pressed before it first ran, it is not tracked yet; it goes all the same.
    if (SceneObject* o = owner.Get()) Object::DestroyImmediate(o);
}

}  // namespace velora
