/*
 * Maps a connection state to its name with a switch that has no default, so a compiler that warns
 * about unhandled enumerators can point out a state added without a name.
 */
#include "net/ConnectionStatus.h"

namespace velora {

std::string ToString(ConnectionStatus status) {
    switch (status) {
        case ConnectionStatus::NONE: return "NONE";
        case ConnectionStatus::TRY_CONNECTING: return "TRY_CONNECTING";
        case ConnectionStatus::CONNECTED: return "CONNECTED";
        case ConnectionStatus::CONNECT_FAILED: return "CONNECT_FAILED";
        case ConnectionStatus::RECONNECTION: return "RECONNECTION";
        case ConnectionStatus::CLOSED: return "CLOSED";
        case ConnectionStatus::NONET: return "NONET";
        case ConnectionStatus::CHANGENET: return "CHANGENET";
        case ConnectionStatus::RECPACKERROR: return "RECPACKERROR";
        case ConnectionStatus::HEARTBEATLOST: return "HEARTBEATLOST";
        case ConnectionStatus::TIMEOUT: return "TIMEOUT";
    }
    // Reached only by a value cast from outside the list: 11 comes back as "11".
    return std::to_string(static_cast<std::int32_t>(status));
}

}  // namespace velora
