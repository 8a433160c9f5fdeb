/*
 * A loopback TCP server that speaks the client's packet format and misbehaves on request, so that
 * a client can be tried against split, merged, false or endless data. One thread runs all socket
 * work: it accepts connections, and each session reads a header, then its body, checks the
 * signature and acts on the message id. Replies pass through a per-session queue that sends one
 * step at a time. Session state needs no lock because only that thread touches it, and Stop
 * therefore posts its closing work there before joining the thread.
 */
#include "tools/gameserver/GameServer.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "engine/Log.h"
#include "net/NetPacketHeader.h"

namespace velora {

namespace {

using Tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxPushes = 100000;
// A threshold, not a limit: a batch is handed on once it has reached this size, so it may exceed
// it by part of a packet.
constexpr std::size_t kPushBatchBytes = 64 * 1024;

// Builds header and body as one buffer, so a single write carries both. The header is turned into
// bytes last, after para and the signature are set; earlier, those bytes would lack them.
Bytes Packet(std::uint32_t type, std::span<const std::uint8_t> body, std::uint32_t para = 0) {
    NetPacketHeader header(type, static_cast<std::int32_t>(body.size()));
    header.para = para;
    header.MakeCode(body);
    const auto head = header.ToBytes();
    Bytes out(head.size() + body.size());
    std::memcpy(out.data(), head.data(), head.size());
    // An empty span may have a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!body.empty()) std::memcpy(out.data() + head.size(), body.data(), body.size());
    return out;
}

Bytes Packet(std::uint32_t type, std::string_view body, std::uint32_t para = 0) {
    return Packet(type, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), para);
}

// A header that lies about its body; the server never signs what it does not send.
Bytes LyingHeader(std::uint32_t type, std::int32_t packetlen) {
    const auto head = NetPacketHeader(type, packetlen).ToBytes();
    return {head.begin(), head.end()};
}

// Computes the code again from the received body and the time in the header, then compares it as a
// number. It works on a copy, so the received header stays as it came.
bool SignatureMatches(const NetPacketHeader& header, std::span<const std::uint8_t> body) {
    NetPacketHeader check = header;
    const std::optional<std::string> code = NetPacketHeader::MakeCode(check.CalculateMd5(body, header.time));
    int value = -1;
    if (code) std::from_chars(code->data(), code->data() + code->size(), value);
    return value == header.md5Code;
}

// A decimal count in 0..max; nothing for anything else.
std::optional<int> Count(std::span<const std::uint8_t> body, int max) {
    const auto* text = reinterpret_cast<const char*>(body.data());
    int value = 0;
    const auto [end, ec] = std::from_chars(text, text + body.size(), value);
    // The whole body has to be the number: "12" passes, while "12x", " 12", "+12" and an empty
    // body give nothing. Values too large for an int fail through ec.
    if (ec != std::errc{} || end != text + body.size() || value < 0 || value > max) return std::nullopt;
    return value;
}

// The generator starts from a constant, so each call gives the same 256 bytes and a failing client
// run can be repeated. The top byte is used because the low bits of such a generator repeat
// quickly.
Bytes FixedGarbage() {
    Bytes out(256);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

}  // namespace

struct GameServer::Impl {
    // Declared first so that it is destroyed last: the acceptor and the sessions' sockets and
    // timers all depend on it.
    asio::io_context io{1};
    // Keeps run() from returning while nothing is pending; Stop releases it so that the thread can
    // end.
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    Tcp::acceptor acceptor{io};
    // Strong references: a stalled session has no operation in flight to keep it alive. Socket
    // thread only.
    std::set<std::shared_ptr<Session>> sessions;
    std::thread thread;
};

// One connection. Pending operations hold a shared_ptr to the session, so it outlives Close()
// until their handlers have run. It has to be created through make_shared, or shared_from_this
// would throw.
class GameServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(GameServer& owner, Tcp::socket socket)
        : owner_(owner), socket_(std::move(socket)), timer_(socket_.get_executor()) {
        std::error_code ec;
        // The error_code form is needed because the peer may already have gone; the throwing form
        // would abandon the accept handler before it asks for the next connection.
        const auto remote = socket_.remote_endpoint(ec);
        peer_ = ec ? std::string("a closed peer") : remote.address().to_string() + ":" + std::to_string(remote.port());
        // Each write goes out as its own segment, so a split header really arrives in two pieces.
        socket_.set_option(Tcp::no_delay(true), ec);
    }

    void Begin(GameServerMode mode) {
        switch (mode) {
            case GameServerMode::CloseOnAccept: Close(); return;
            // No read is started, so the connection stays open and whatever the client sends is
            // never answered.
            case GameServerMode::SilentOnAccept: return;
            case GameServerMode::GreetOnAccept: Queue(Packet(gameserver::kGreeting, "hello")); break;
            case GameServerMode::Normal: break;
        }
        ReadHeader();
    }

    void Close() {
        // May be called repeatedly, from a handler, from Handle() or from Stop. The flag is set
        // first, and handlers of cancelled operations see it and return.
        if (closed_) return;
        closed_ = true;
        std::error_code ec;
        socket_.shutdown(Tcp::socket::shutdown_both, ec);
        socket_.close(ec);
        timer_.cancel();
        // Drops the server's strong reference. The caller must hold another one, as the handlers
        // and the copied set in Stop do, or members would be used after destruction.
        owner_.impl_->sessions.erase(shared_from_this());
    }

private:
    // Either bytes to write or a wait. With a pause above zero the bytes are ignored.
    struct Step {
        Bytes bytes;
        std::chrono::milliseconds pause{0};
    };

    void ReadHeader() {
        // Completes only with a full header or an error, so a header that arrives in pieces needs
        // no handling here.
        asio::async_read(socket_, asio::buffer(head_),
                         [self = shared_from_this()](const std::error_code& ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(const std::error_code& ec) {
        if (closed_) return;
        if (ec) {
            // End of stream is the normal way for a client to leave and is not logged, even if it
            // comes partway through a header.
            if (ec != asio::error::eof) Log::Info("gameserver: " + peer_ + " went away: " + ec.message());
            Close();
            return;
        }
        header_ = NetPacketHeader();
        header_.ToHeader(head_);
        // Has to come before the resize: -1 cast to size_t would ask for an enormous buffer, and a
        // large positive length would let the client choose how much is allocated.
        if (header_.packetlen < 0 || header_.packetlen > gameserver::kMaxBody) {
            Log::Warning("gameserver: message " + std::to_string(header_.type) + " from " + peer_ +
                         " announces a body of " + std::to_string(header_.packetlen) +
                         " bytes; closing the connection");
            Close();
            return;
        }
        body_.resize(static_cast<std::size_t>(header_.packetlen));
        // A zero length is fine: reading into an empty buffer completes at once and OnBody still
        // runs.
        asio::async_read(socket_, asio::buffer(body_),
                         [self = shared_from_this()](const std::error_code& ec, std::size_t) { self->OnBody(ec); });
    }

    void OnBody(const std::error_code& ec) {
        if (closed_) return;
        if (ec) {
            Log::Info("gameserver: " + peer_ + " went away in the middle of a message: " + ec.message());
            Close();
            return;
        }
        if (!SignatureMatches(header_, body_)) {
            ++owner_.badSignatures_;
            Log::Warning("gameserver: bad signature on message " + std::to_string(header_.type) + " from " + peer_ +
                         "; closing the connection");
            Close();
            return;
        }
        ++owner_.packets_;
        Handle();
        // The next header is read only after the message has been handled, because header_ and
        // body_ are reused. Reading does not wait for replies to go out, so the queue can grow
        // while the client sends.
        if (!closed_ && !stalled_) ReadHeader();
    }

    void Handle() {
        namespace ids = gameserver;
        const std::uint32_t type = header_.type;
        const std::string_view text(reinterpret_cast<const char*>(body_.data()), body_.size());
        switch (type) {
            case ids::kEcho: Queue(Packet(ids::kEcho, body_)); return;
            case ids::kLogin:
                Queue(Packet(ids::kLogin, "ok:" + std::string(text)));
                // An unrequested push follows the login reply directly, so the client must tell
                // them apart by type.
                Queue(Packet(ids::kPush, "welcome " + std::string(text)));
                return;
            case ids::kPushRequest: {
                const std::optional<int> n = Count(body_, kMaxPushes);
                if (!n) {
                    Log::Warning("gameserver: message 1002 wants a decimal count of pushes up to " +
                                 std::to_string(kMaxPushes) + "; ignored");
                    return;
                }
                Bytes batch;
                for (int i = 1; i <= *n; ++i) {
                    // Number and para both count from 1, so the client can check order and
                    // completeness. A count of 0 is valid and sends nothing.
                    const Bytes push = Packet(ids::kPush, "push " + std::to_string(i), static_cast<std::uint32_t>(i));
                    batch.insert(batch.end(), push.begin(), push.end());
                    // exchange hands the full batch over and leaves an empty one to go on with.
                    if (batch.size() >= kPushBatchBytes) Queue(std::exchange(batch, {}));
                }
                if (!batch.empty()) Queue(std::move(batch));
                return;
            }
            case ids::kCloseNow: Close(); return;
            case ids::kNegativeLength: Queue(LyingHeader(ids::kNegativeLength, -1)); return;
            case ids::kSplitHeader: {
                const Bytes packet = Packet(ids::kSplitHeader, body_);
                // Ten bytes, then 50 ms of silence, then the rest. Without the pause both pieces
                // could reach the client in a single read.
                Queue(Bytes(packet.begin(), packet.begin() + 10));
                Queue(Step{{}, std::chrono::milliseconds(50)});
                Queue(Bytes(packet.begin() + 10, packet.end()));
                return;
            }
            case ids::kTwoInOne: {
                // Two complete packets share one buffer; para 1 and 2 show whether the client
                // found both and kept their order.
                Bytes both = Packet(ids::kTwoInOne, body_, 1);
                const Bytes second = Packet(ids::kTwoInOne, body_, 2);
                both.insert(both.end(), second.begin(), second.end());
                Queue(std::move(both));
                return;
            }
            case ids::kPartialHeader: {
                Queue(Packet(ids::kPartialHeader, body_));
                const Bytes next = Packet(ids::kPartialHeader, std::string_view{});
                // One whole packet, then the first 20 bytes of another header that is never
                // finished. Setting stalled_ ends reading while the connection stays open.
                Queue(Bytes(next.begin(), next.begin() + 20));
                stalled_ = true;
                return;
            }
            case ids::kStall: stalled_ = true; return;
            // The client's own bytes go back without a header, so it can choose the garbage
            // itself; an empty body selects the fixed sequence.
            case ids::kGarbage: Queue(body_.empty() ? FixedGarbage() : body_); return;
            case ids::kEnormousLength: {
                // Announces the largest int32 length but sends only 1024 zero bytes after the
                // header.
                Bytes bytes = LyingHeader(ids::kEnormousLength, 2147483647);
                bytes.resize(bytes.size() + 1024, 0);
                Queue(std::move(bytes));
                return;
            }
            case ids::kBigBody: {
                const std::optional<int> n = Count(body_, ids::kMaxBody);
                if (!n) {
                    Log::Warning("gameserver: message 9009 wants a decimal body size up to " +
                                 std::to_string(ids::kMaxBody) + "; ignored");
                    return;
                }
                Bytes body(static_cast<std::size_t>(*n));
                // A pattern the client can compute for itself: byte 0 is 7, byte 1 is 38, byte 8
                // is 255, and byte 9 is 286 % 256 = 30.
                for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>((i * 31 + 7) % 256);
                Queue(Packet(ids::kBigBody, body));
                return;
            }
            case ids::kFlood: {
                // An empty body counts as 0, which stands for a flood without end; any other body
                // must be a valid count.
                const std::optional<int> seconds = body_.empty() ? std::optional<int>(0) : Count(body_, ids::kMaxFloodSeconds);
                if (!seconds) {
                    Log::Warning("gameserver: message 9010 wants a decimal number of seconds up to " +
                                 std::to_string(ids::kMaxFloodSeconds) + "; ignored");
                    return;
                }
                // Built once per session and then reused, so the para numbers start again with
                // each batch. A second flood message only moves the end time.
                if (flood_.empty()) {
                    for (int i = 1; flood_.size() < kPushBatchBytes; ++i) {
                        const Bytes push = Packet(ids::kPush, "flood", static_cast<std::uint32_t>(i));
                        flood_.insert(flood_.end(), push.begin(), push.end());
                    }
                }
                floodUntil_ = *seconds == 0 ? std::chrono::steady_clock::time_point::max()
                                            : std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
                Pump();
                return;
            }
            default: Log::Warning("gameserver: unknown message id " + std::to_string(type) + "; ignored"); return;
        }
    }

    void Queue(Bytes bytes) { Queue(Step{std::move(bytes), {}}); }
    void Queue(Step step) {
        if (closed_) return;
        // push_back on a deque leaves references to existing elements valid, so the buffer of a
        // write in progress stays in place.
        out_.push_back(std::move(step));
        Pump();
    }

    // One step at a time, in order: a write, or a pause before the next write.
    void Pump() {
        // A flood refills the queue with one signed batch whenever it has gone out.
        if (out_.empty() && !flood_.empty() && std::chrono::steady_clock::now() < floodUntil_)
            out_.push_back(Step{flood_, {}});
        // Only one write or wait may be pending, since overlapping writes could mix their bytes. A
        // step queued meanwhile is picked up when the current one completes.
        if (pumping_ || out_.empty() || closed_) return;
        pumping_ = true;
        // Serves both operations: the write also passes a byte count, the timer nothing, and the
        // parameter pack accepts either.
        auto done = [self = shared_from_this()](const std::error_code& ec, auto&&...) {
            self->pumping_ = false;
            if (self->closed_) return;
            if (ec) {
                Log::Info("gameserver: cannot write to " + self->peer_ + ": " + ec.message());
                self->Close();
                return;
            }
            // Removed only now because asio does not copy the buffer; the bytes have to live until
            // the write has completed.
            self->out_.pop_front();
            self->Pump();
        };
        Step& step = out_.front();
        if (step.pause.count() > 0) {
            timer_.expires_after(step.pause);
            timer_.async_wait(done);
        } else {
            asio::async_write(socket_, asio::buffer(step.bytes), done);
        }
    }

    GameServer& owner_;
    Tcp::socket socket_;
    asio::steady_timer timer_;
    std::string peer_;
    std::array<std::uint8_t, NetPacketHeader::headerlen> head_{};
    NetPacketHeader header_;
    Bytes body_;
    std::deque<Step> out_;
    bool pumping_ = false;
    bool closed_ = false;
    bool stalled_ = false;
    Bytes flood_;  // one batch of pushes, signed once
    std::chrono::steady_clock::time_point floodUntil_{};
};

GameServer::GameServer(GameServerMode mode) : mode_(mode) {}

// Destroying a thread that is still joinable would terminate the program, so the server is stopped
// first.
GameServer::~GameServer() { Stop(); }

// Returns false with the reason in err. Port 0 lets the system pick a free port, which is then
// read back into port_.
bool GameServer::Start(int port, std::string& err) {
    if (impl_) {
        err = "the game server is already running on port " + std::to_string(Port());
        return false;
    }
    if (port < 0 || port > 65535) {
        err = "port " + std::to_string(port) + " is outside 0..65535";
        return false;
    }
    // Kept local until listening has succeeded, so a failed Start leaves impl_ empty and can be
    // tried again.
    auto impl = std::make_unique<Impl>();
    const Tcp::endpoint where(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    try {
        impl->acceptor.open(where.protocol());
        impl->acceptor.set_option(Tcp::acceptor::reuse_address(true));
        impl->acceptor.bind(where);
        impl->acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::system_error& e) {
        err = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + e.code().message();
        return false;
    }
    port_ = impl->acceptor.local_endpoint().port();
    impl_ = std::move(impl);

    // The accept loop; a failed accept (too many open files, say) is logged and the loop goes on.
    struct Acceptor {
        GameServer* server;
        void operator()() const {
            server->impl_->acceptor.async_accept([s = server](const std::error_code& ec, Tcp::socket socket) {
                // Stop closes the acceptor, and its pending accept ends here without starting
                // another.
                if (ec == asio::error::operation_aborted || !s->impl_->acceptor.is_open()) return;
                if (ec) {
                    Log::Warning("gameserver: accept failed: " + ec.message());
                } else {
                    ++s->accepted_;
                    auto session = std::make_shared<Session>(*s, std::move(socket));
                    // Inserted before Begin, because Begin may close the session at once and
                    // Close() erases it from the set.
                    s->impl_->sessions.insert(session);
                    session->Begin(s->mode_);
                }
                Acceptor{s}();
            });
        }
    };
    // The first accept is queued before the thread starts; from then on each handler queues the
    // next one.
    Acceptor{this}();
    impl_->thread = std::thread([io = &impl_->io] {
        pthread_setname_np(pthread_self(), "velora-gamesrv");
        // An exception in a handler leaves run(), and calling run() again carries on with the
        // remaining work. A normal return means no work is left, and the thread ends.
        for (;;) {
            try {
                io->run();
                return;
            } catch (const std::exception& e) {
                Log::Error(std::string("gameserver: ") + e.what());
            }
        }
    });
    return true;
}

// Does nothing if the server is not running. It must not be called on the socket thread, which
// would then join itself.
void GameServer::Stop() {
    if (!impl_) return;
    // Sockets and the session set belong to the socket thread, so closing happens there. The raw
    // pointer stays valid because impl_ is released only after the join.
    asio::post(impl_->io, [impl = impl_.get()] {
        std::error_code ec;
        impl->acceptor.close(ec);
        // Close() erases from the set, so walk a copy.
        const auto sessions = impl->sessions;
        for (const auto& session : sessions) session->Close();
    });
    // With the guard gone, run() returns once the posted closing work and the cancelled handlers
    // have finished.
    impl_->work.reset();
    impl_->thread.join();
    impl_.reset();
}

}  // namespace velora
