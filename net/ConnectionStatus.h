// Connection states of the game-server client and the notice that carries a change of state to the main
// loop. The numeric values are seen by the scripts (they travel in the network status event), so they
// are fixed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velora {

enum class ConnectionStatus : std::int32_t {
    NONE = 0,
    TRY_CONNECTING = 1,
    CONNECTED = 2,
    CONNECT_FAILED = 3,
    RECONNECTION = 4,  // never raised by the host; the scripts' own
    CLOSED = 5,
    NONET = 6,
    CHANGENET = 7,
    RECPACKERROR = 8,
    HEARTBEATLOST = 9,  // never raised by the host; the scripts' own
    TIMEOUT = 10,
};

// The enumerator's name ("CONNECTED"), or the number for a value outside the list.
std::string ToString(ConnectionStatus status);

struct NetNotify {
    ConnectionStatus status = ConnectionStatus::NONE;
    std::string notifyMsg;  // never filled by the host
};

}  // namespace velora
