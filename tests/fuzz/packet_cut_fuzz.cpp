// libFuzzer target: a received byte stream cut into packets. The first byte picks the ring size and
// how the stream is split into receives; every packet cut out must carry exactly the body its header
// announced, and the ring must keep its invariants after every step.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "net/CycleBuf.h"
#include "net/NetPacket.h"
#include "net/NetPacketHeader.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    if (size < 2) return 0;
    const std::int32_t capacity = 32 + (data[0] % 8) * 64;  // 32 .. 480: packets near and past the ring size
    const std::size_t step = 1 + data[1] % 97;
    std::span<const std::uint8_t> stream(data + 2, size - 2);
    CycleBuf cb(capacity);
    std::optional<NetPacket> pending;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t n = std::min({step, stream.size() - at, static_cast<std::size_t>(cb.getFree())});
        if (n == 0) return 0;  // full ring that no cut drains: the caller drops the connection here
        Check(cb.addBuf(stream.subspan(at, n)));
        at += n;
        while (true) {
            NetPacket out;
            const CutStatus status = CutPacket(cb, pending, out);
            Check(cb.getLength() >= 0 && cb.getLength() <= cb.getCapacity());
            Check(cb.getReadPos() >= 0 && cb.getReadPos() < std::max(capacity, 1));
            if (status == CutStatus::Complete) {
                Check(out.header.packetlen >= 0);
                Check(out.dataBytes.size() == static_cast<std::size_t>(out.header.packetlen));
                continue;
            }
            if (status != CutStatus::NeedMoreData) return 0;  // a framing error ends the stream
            break;
        }
    }
    return 0;
}
