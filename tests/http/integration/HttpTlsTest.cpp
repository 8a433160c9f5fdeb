// TLS peers are verified: a loopback HTTPS server with a self-signed certificate (made here with the
// openssl command line) is refused as a connection error naming the certificate, never read.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../http_fixture.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;

class HttpTlsTest : public HttpFixture {};

TEST_F(HttpTlsTest, SelfSignedServerIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("velora-http-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                                "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";

    httplib::SSLServer tls(cert.c_str(), key.c_str());
    ASSERT_TRUE(tls.is_valid());
    tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });

    auto r = HttpRequest::Get("https://127.0.0.1:" + std::to_string(port) + "/");
    r->SetTimeoutSeconds(5);
    r->Send();
    EXPECT_TRUE(RunUntil([&] { return r->IsDone(); }));
    tls.stop();
    serving.join();
    EXPECT_EQ(r->Result(), HttpResult::ConnectionError);
    EXPECT_NE(r->Error().find("certificate"), std::string::npos) << r->Error();
    EXPECT_EQ(r->Text(), "");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velora::test
