// libFuzzer target: the catalogue ("gamelist.json") reader. Whatever it accepts must survive a round
// trip through its own writer unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/GameList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GameList list;
    try {
        list = GameList::ToObject(text);
    } catch (const GameListError&) {
        return 0;
    }
    const std::string written = list.ToString();
    if (GameList::ToObject(written).ToString() != written) std::abort();
    return 0;
}
