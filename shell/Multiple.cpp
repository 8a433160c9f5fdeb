/*
 * Fills an in-memory table from built-in pairs and answers lookups by key. InitValueDic has to run
 * first; until the table is filled, GetTextByKey returns the empty text. Each text is stored twice
 * around a "|", and the lookup cuts out the part after the first bar. The map and its flag are
 * static and have no lock, so filling and reading must not overlap across threads.
 */
#include "shell/Multiple.h"

#include <string_view>
#include <utility>

namespace velora {
namespace {

// Shown text per key, in table order. Both stored variants are this same English text.
constexpr std::pair<std::string_view, std::string_view> kTexts[] = {
    {"connect", "Connecting..."},
    {"disconnect", "Connection Error"},
    {"disconnect_check", "Connection error, please check your local network."},
    {"loadfail", "Failed to download..."},
    {"notice", "Infomation"},
    {"confirm", "Confirm"},
    {"continue", "Continue"},
    {"Cancel", "Cancel"},
    {"try", "Try again"},
    {"quit", "Quit"},
    {"Network_try", "Try again."},
    {"Network_error", "Network error. Check your connection and try again."},
    {"Network_errorTitle", "Network error"},
    {"loaded", "Loading"},
    {"loadedres", "Loading Resources"},
    {"loadedcom", "Loading Complete"},
    {"download", "Downloading"},
    {"downloadres", "Download Resource"},
    {"downloadcom", "Download Complete"},
    {"download_ask", "For better reading experience we are updating the APP. <color=#800080>{0}</color> resources on load..."},
    {"load_inside", "The game is loading and do not consume any data usage"},
    {"forceUpdateMsg_android", "Your version is low. Please download the latest version from google play."},
    {"forceUpdateMsg_ios", "Your version is low. Please download the latest version from APP store."},
    {"notonnet_before_into_game", "Please check your network connection"},
    {"waitLoad", "No load consumption..."},
    {"Res_LoadFiles", "Now loading Config..."},
    {"Res_Check", "Now loading Config..."},
    {"Res_Loading", "Now loading Config..."},
    {"Res_DownLoadError", "DownLoading Error..."},
    {"weihu_title", "Notification"},
    {"weihu_cancle", "FaceBook"},
    {"weihu_confire", "Refresh"},
    {"UpdateNotice", "Update Notice"},
    {"weihu_defult", "To players: \n There will be a system Updates in our game. Our team will try our best to reboot the service timely.  Please pay attention when you'll be available to log in again. please check the mailbox to see if they come through. \n《VLR》 Team"},
    {"updatenotice_skip", "Skip"},
    {"loginurl_dec", "The network is abnormal. Please try again later."},
    {"loginurl_title", "Notice"},
};

}  // namespace

void Multiple::InitValueDic() {
    if (Inited) return;
    Inited = true;
    for (const auto& [key, text] : kTexts) {
        std::string stored;
        // Reserves the exact final length: "Quit" has 4 characters and needs 4 * 2 + 1 = 9.
        stored.reserve(text.size() * 2 + 1);
        // "Quit" is stored as "Quit|Quit". A text must not contain a bar itself: "a|b" would be
        // stored as "a|b|a|b" and read back as "b".
        stored.append(text).append("|").append(text);
        // emplace keeps an entry that is already there, so for a duplicate key the first text
        // stays.
        valueDic.emplace(std::string(key), std::move(stored));
    }
}

std::string Multiple::GetTextByKey(const std::string& key) {
    auto it = valueDic.find(key);
    // find leaves the map unchanged for an unknown key, where operator[] would insert an empty
    // entry.
    if (it == valueDic.end()) return {};
    const std::string& value = it->second;
    std::size_t first = value.find('|');
    if (first == std::string::npos) return value;
    std::size_t second = value.find('|', first + 1);
    // For "Quit|Quit" the first bar is at 4 and there is no second, so the rest from 5 is
    // returned. For "a|b|c" the bars are at 1 and 3, giving length 3 - 1 - 1 = 1 and the result
    // "b".
    return value.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void Multiple::ResetForTests() {
    valueDic.clear();
    // Has to be reset along with the map; if it stayed true, the next InitValueDic would return
    // early and leave the table empty.
    Inited = false;
}

}  // namespace velora
