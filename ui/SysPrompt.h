// The system prompt of the template "Prefab/SysPrompt": one line of text on the system canvas that
// goes away by itself about five seconds after the last ShowSysPrompt. At most one is tracked: a
// prompt records itself as sysObj when it first runs (so two shows within one frame make two).
#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Object.h"

namespace velora {

class Text;

class SysPrompt : public Component {
public:
    static constexpr float timeout = 5.0f;
    static inline ObjectHandle sysObj;  // reads as none once its object is gone

    Handle<Text> text;
    float destroyCounter = 0;  // seconds shown since the last show

    static void ShowSysPrompt(const std::string& text);
    static void HideSysPrompt();

    void Deserialize(const Fields& fields) override;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace velora
