// The network-error popup of the template "prefab/networkerror": a message and one button on the
// system canvas. Each show adds its action; one press runs every action added, in order, and then
// hides the popup. At most one is tracked, as with the system prompt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace velora {

class Button;
class Text;

class NetWorkError : public Component {
public:
    static inline ObjectHandle sysObj;

    Handle<Text> text;
    Handle<Button> button;

    static void ShowNetWorkError(const std::string& text, std::function<void()> action);
    static void HideNetWorkError();

    void Deserialize(const Fields& fields) override;

protected:
    void Start() override;

private:
    void AddAction(std::function<void()> action);
    void Pressed();

    std::vector<std::function<void()>> actions_;
    int listener_ = 0;
};

}  // namespace velora
