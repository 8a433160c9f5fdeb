// TLS peers are verified: a loopback HTTPS server with a self-signed certificate (made here with the
// openssl command line) is refused as a connection error naming the certificate, never read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "../http_fixture.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;

class HttpTlsTest : public HttpFixture {};

// A one-connection HTTPS server on loopback: answers "secret" if the handshake completes. Gives up
// after a few seconds when nobody connects, so the test cannot hang on it.
class OneShotTlsServer {
public:
    // Each early return leaves port_ at 0, which is how the test learns that the server could not
    // start.
    OneShotTlsServer(const std::string& cert, const std::string& key) : ctx_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
        if (ctx_ == nullptr || SSL_CTX_use_certificate_file(ctx_.get(), cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
            return;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port lets bind pick a free one, which getsockname then reads back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // The thread starts last, once the context and the listening socket it uses are ready. A
        // client may connect before accept runs, since the kernel queues the connection.
        serving_ = std::thread([this] { ServeOne(); });
    }
    ~OneShotTlsServer() {
        // The thread still uses listener_, so it is joined before the socket is closed. This can
        // wait for the whole poll limit if nobody connects.
        if (serving_.joinable()) serving_.join();
        if (listener_ >= 0) ::close(listener_);
    }
    int Port() const { return port_; }

private:
    void ServeOne() {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return;
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        SSL* ssl = SSL_new(ctx_.get());
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate ends the handshake, so the answer is written only
        // if the certificate was accepted. The body would then be "secret" and the test's
        // empty-text check would fail.
        if (SSL_accept(ssl) == 1) {
            static const char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
            SSL_write(ssl, kAnswer, sizeof kAnswer - 1);
            SSL_shutdown(ssl);
        }
        // SSL_set_fd does not hand over the descriptor, so freeing the SSL object leaves the
        // socket to be closed separately.
        SSL_free(ssl);
        ::close(fd);
    }

    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_;
    int listener_ = -1;
    int port_ = 0;
    std::thread serving_;
};

TEST_F(HttpTlsTest, SelfSignedServerIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("velora-http-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // With -nodes the key is written without a passphrase, so the server can load it unattended.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";

    // The lambda bounds the server's life: returning from it joins the thread, while the shared
    // pointer keeps the request for the checks below.
    auto r = [&] {
        OneShotTlsServer tls(cert, key);
        EXPECT_NE(tls.Port(), 0) << "the TLS server could not start";
        auto request = HttpRequest::Get("https://127.0.0.1:" + std::to_string(tls.Port()) + "/");
        request->SetTimeoutSeconds(5);
        request->Send();
        EXPECT_TRUE(RunUntil([&] { return request->IsDone(); }));
        return request;
    }();
    EXPECT_EQ(r->Result(), HttpResult::ConnectionError);
    EXPECT_NE(r->Error().find("certificate"), std::string::npos) << r->Error();
    EXPECT_EQ(r->Text(), "");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velora::test
