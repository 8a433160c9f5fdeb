// libFuzzer target: the script loader's unscrambling of bundle entries. Any bytes must unscramble
// without fault; and text the content build scrambles must come back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include "lua/LuaFileManager.h"
#include "tools/pack/Scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    if (size < 16) return 0;
    // The first 16 bytes make the key (units across the whole 16-bit range), the rest is the entry.
    char16_t key[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<char16_t>(data[i] * 257u ^ (i * 0x1111u));
    const std::span<const std::uint8_t> entry(data + 16, size - 16);
    (void)LuaFileManager::Unscramble(entry, key);

    const std::string plain(entry.begin(), entry.end());
    std::string scrambled;
    try {
        scrambled = Scrambler::Scramble(plain, key);
    } catch (const std::invalid_argument&) {
        return 0;  // not UTF-8: the content build refuses it
    }
    const Bytes back = LuaFileManager::Unscramble(
        std::span(reinterpret_cast<const std::uint8_t*>(scrambled.data()), scrambled.size()), key);
    if (std::string(back.begin(), back.end()) != plain) std::abort();
    return 0;
}
