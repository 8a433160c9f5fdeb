// A number no other client object of this process had: handles remember it next to the address, so a
// client created where a freed one lived does not answer for the old one's handles.
#pragma once

#include <atomic>
#include <cstdint>

namespace velora {

inline std::uint64_t NextClientGeneration() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace velora
