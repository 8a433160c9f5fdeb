// The host's own small text table: what it shows before and besides the scripts' localization (download
// question, dialog titles and buttons, the default maintenance message, network errors). Each stored
// value holds two language variants joined by "|"; the host shows the second.
#pragma once

#include <string>
#include <unordered_map>

namespace velora {

class Multiple {
public:
    static inline std::unordered_map<std::string, std::string> valueDic;
    static inline bool Inited = false;

    // Fills the table once; later calls do nothing. Main loop only.
    static void InitValueDic();
    // The second variant of the key's value; the empty text for an unknown key. A value without "|"
    // has a single variant, which is returned whole.
    static std::string GetTextByKey(const std::string& key);

    static void ResetForTests();
};

}  // namespace velora
