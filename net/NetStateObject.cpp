/*
 * Sizes a connection's receive ring from the socket's own receive buffer when the caller gives no
 * size; the ring gets twice the size recorded in maxpacksize.
 */
#include "net/NetStateObject.h"

#include <algorithm>
#include <limits>

#include <asio/socket_base.hpp>

namespace velora {

NetStateObject::NetStateObject(asio::ip::tcp::socket& socket) : NetStateObject(socket, ReceiveSize(socket)) {}

NetStateObject::NetStateObject(asio::ip::tcp::socket& socket, std::int32_t size)
    : workSocket(socket), cb(2 * size), maxpacksize(size) {}

std::int32_t NetStateObject::ReceiveSize(asio::ip::tcp::socket& socket) {
    asio::socket_base::receive_buffer_size option;
    asio::error_code ec;
    socket.get_option(option, ec);
    // Capped so that twice the size still fits the ring's 32-bit capacity.
    constexpr int kMax = std::numeric_limits<std::int32_t>::max() / 2;
    // The error is tested first, so a failed query falls back to the minimum without consulting
    // the option.
    if (ec || option.value() <= kMinReceiveSize) return kMinReceiveSize;
    return std::min(option.value(), kMax);
}

}  // namespace velora
