/*
 * Runs the sample server as a command: with a packet key in place it starts a GameServer and
 * blocks the calling thread in a private event loop until a stop signal arrives, while the server
 * works on its own thread.
 */
#include <csignal>
#include <ostream>
#include <string>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include "engine/Config.h"
#include "net/NetPacketHeader.h"
#include "tools/gameserver/GameServer.h"

namespace velora {

int RunGameServerCommand(int port, std::ostream& out, std::ostream& err, GameServerMode mode) {
    if (!NetPacketHeader::LoadPacketKey() && Config::Get("packetKey").empty()) {
        err << "gameserver: no packetKey is configured; set it in app.json or in VELORA_PACKETKEY\n";
        return 2;
    }
    // Registered before serving so that an early signal is queued rather than killing the process.
    asio::io_context signalsIo;
    asio::signal_set signals(signalsIo, SIGINT, SIGTERM);

    GameServer server(mode);
    std::string why;
    if (!server.Start(port, why)) {
        err << "gameserver: " << why << "\n";
        return 1;
    }
    out << "gameserver listening on 127.0.0.1:" << server.Port() << std::endl;
    signals.async_wait([](const std::error_code&, int) {});
    // Returns after the one wait completes, as nothing else is queued here; a signal caught
    // earlier completes it at once.
    signalsIo.run();
    server.Stop();
    return 0;
}

}  // namespace velora
