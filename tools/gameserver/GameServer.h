// The sample game server: speaks the signed packet format on loopback, for the demo and for tests that
// need a real peer. It verifies every packet's signature with the configured packet key (a bad one is
// logged and ends that connection) and answers these message ids:
//
//   1     echo     the same body back, para 0
//   1001  login    body = a user name; reply 1001 "ok:<name>" (para 0), then push 2001 "welcome <name>"
//   1002  pushes   body = a decimal count N (0..100000); N pushes 2001 "push <i>" with para i = 1..N
//   2000  greeting sent by the server on accept in GreetOnAccept mode, body "hello"
//
// On request it misbehaves, so a client's every receive path can be driven over a real socket:
//
//   9001  close the connection at once
//   9002  send a header announcing a negative body length (-1)
//   9003  echo as 9003 with the header split 10 + 22 bytes over two writes, 50 ms apart
//   9004  two echoes (9004, para 1 and 2) in one write
//   9005  echo as 9005, then the first 20 bytes of another header, then stall
//   9006  stall: stop reading and answering; the connection stays open
//   9007  write the request body as raw bytes (256 fixed pseudo-random bytes when it is empty)
//   9008  send a header announcing 2147483647 body bytes, followed by 1024 of them
//   9009  body = a decimal size N (0..64 MiB); one packet 9009 with an N-byte body, byte i = (i*31+7) % 256
//   9010  flood: body = a decimal number of seconds S (0..3600, 0 or empty: until the connection ends);
//         pushes 2001 "flood" are written as fast as the socket takes them for S seconds
//
// Unknown ids are logged and ignored. A header announcing a negative length or more than 64 MiB ends
// the connection. A mode applies to every connection the server accepts.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace velora {

namespace gameserver {
inline constexpr std::uint32_t kEcho = 1;
inline constexpr std::uint32_t kLogin = 1001;
inline constexpr std::uint32_t kPushRequest = 1002;
inline constexpr std::uint32_t kGreeting = 2000;
inline constexpr std::uint32_t kPush = 2001;
inline constexpr std::uint32_t kCloseNow = 9001;
inline constexpr std::uint32_t kNegativeLength = 9002;
inline constexpr std::uint32_t kSplitHeader = 9003;
inline constexpr std::uint32_t kTwoInOne = 9004;
inline constexpr std::uint32_t kPartialHeader = 9005;
inline constexpr std::uint32_t kStall = 9006;
inline constexpr std::uint32_t kGarbage = 9007;
inline constexpr std::uint32_t kEnormousLength = 9008;
inline constexpr std::uint32_t kBigBody = 9009;
inline constexpr std::uint32_t kFlood = 9010;
inline constexpr int kMaxFloodSeconds = 3600;
inline constexpr std::int32_t kMaxBody = 64 << 20;
}  // namespace gameserver

enum class GameServerMode {
    Normal,
    CloseOnAccept,   // accept, then close at once
    SilentOnAccept,  // accept, then never read or answer
    GreetOnAccept,   // send the greeting at once, then serve normally
};

class GameServer {
public:
    explicit GameServer(GameServerMode mode = GameServerMode::Normal);
    ~GameServer();  // Stop()
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port) and serves on a thread of its own. On failure err
    // says why and nothing runs. A server starts once.
    bool Start(int port, std::string& err);
    int Port() const { return port_.load(); }
    // Closes the listener and every connection and joins the thread. Idempotent.
    void Stop();

    // Counters for tests: connections accepted, packets with a good signature, packets with a bad one.
    std::size_t AcceptedCount() const { return accepted_.load(); }
    std::size_t PacketCount() const { return packets_.load(); }
    std::size_t BadSignatureCount() const { return badSignatures_.load(); }

private:
    class Session;
    struct Impl;
    friend class Session;

    const GameServerMode mode_;
    std::atomic<int> port_{0};
    std::atomic<std::size_t> accepted_{0};
    std::atomic<std::size_t> packets_{0};
    std::atomic<std::size_t> badSignatures_{0};
    std::unique_ptr<Impl> impl_;
};

// `velora gameserver --port P`: loads the packet key from the configuration, listens on loopback, writes
// "gameserver listening on 127.0.0.1:PORT" to out (flushed), and serves until SIGINT or SIGTERM. Returns
// the exit code: 0 after a signal, 1 when it cannot listen, 2 without a packet key.
int RunGameServerCommand(int port, std::ostream& out, std::ostream& err,
                         GameServerMode mode = GameServerMode::Normal);

}  // namespace velora
