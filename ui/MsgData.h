// What a message or maintenance dialog shows: localized-text keys for the title and the button labels,
// the message itself (shown as given, never looked up), the button layout and the two actions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velora {

struct MsgData {
    std::string titleKey;
    std::string msgKey;  // the message text, not a key
    std::string OkKey;
    std::string ConfireKey;
    std::string CancleKey;
    std::int32_t MsgType = 1;  // 1: one OK button; anything else: confirm and cancel
    std::function<void()> action;        // OK or confirm
    std::function<void()> cancleAction;  // cancel
};

}  // namespace velora
