// Receive state of one connection, made when its connect completes and used only by that connection's
// receive path on the socket thread. Bytes are received straight into the free space of `cb`, so the
// ring's free space is the receive array: each byte is copied once, from the ring into its packet body,
// and any body up to the ring's capacity arrives however the stream happens to be chunked.
#pragma once

#include <cstdint>
#include <optional>

#include <asio/ip/tcp.hpp>

#include "net/CycleBuf.h"
#include "net/NetPacket.h"

namespace velora {

struct NetStateObject {
    static constexpr std::int32_t kMinReceiveSize = 51200;

    // Sized from the socket's receive-buffer option, at least kMinReceiveSize; the ring holds twice that.
    explicit NetStateObject(asio::ip::tcp::socket& socket);
    NetStateObject(asio::ip::tcp::socket& socket, std::int32_t size);

    // The socket's receive-buffer option when it exceeds kMinReceiveSize, else kMinReceiveSize.
    static std::int32_t ReceiveSize(asio::ip::tcp::socket& socket);

    asio::ip::tcp::socket& workSocket;
    std::optional<NetPacket> packet;  // header read, body still incomplete
    CycleBuf cb;
    std::int32_t maxpacksize;  // informational: bodies up to the ring's capacity are accepted
};

}  // namespace velora
