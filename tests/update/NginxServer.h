// Starts Debian's nginx on a free loopback port with a generated configuration, for tests and benchmarks
// that need a server we did not write. Everything nginx writes (pid, logs, temp folders) stays inside
// one temporary folder, so it runs the same as root or not. The access log records the Range header of
// each request ("<request line>|<range>|<status>|<bytes sent>").
// Header-only so the benchmarks can use it without linking the test support.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velora {

class NginxServer {
public:
    struct AccessLine {
        std::string request;  // e.g. "GET /Android/a.bundle HTTP/1.1"
        std::string range;    // "-" when the request had none
        int status = 0;
        long long bytes = 0;
    };

    // `root` is served at "/"; the same tree is also served at "/slow/" throttled to `slowRate` bytes/s.
    // `keepAlive` false closes every connection after one answer.
    explicit NginxServer(const std::string& root, long slowRate = 16384, bool keepAlive = true) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-nginx-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("NginxServer: mkdtemp failed");
        dir_ = tmpl;
        port_ = FreePort();
        std::ofstream conf(dir_ + "/nginx.conf");
        conf << "daemon off;\n"
                "master_process off;\n"
                "worker_processes 1;\n"
                "pid " << dir_ << "/nginx.pid;\n"
                "error_log " << dir_ << "/error.log warn;\n"
                "events { worker_connections 1024; }\n"
                "http {\n"
                "  default_type application/octet-stream;\n"
                "  log_format ranges '$request|$http_range|$status|$body_bytes_sent';\n"
                "  access_log " << dir_ << "/access.log ranges;\n"
                "  client_body_temp_path " << dir_ << "/client_body;\n"
                "  proxy_temp_path " << dir_ << "/proxy;\n"
                "  fastcgi_temp_path " << dir_ << "/fastcgi;\n"
                "  uwsgi_temp_path " << dir_ << "/uwsgi;\n"
                "  scgi_temp_path " << dir_ << "/scgi;\n"
                "  sendfile on;\n"
                "  keepalive_timeout " << (keepAlive ? "65" : "0") << ";\n"
                "  server {\n"
                "    listen 127.0.0.1:" << port_ << ";\n"
                "    root " << root << ";\n"
                "    location /slow/ { alias " << root << "/; limit_rate " << slowRate << "; }\n"
                "  }\n"
                "}\n";
        conf.close();

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("NginxServer: fork failed");
        if (pid_ == 0) {
            std::string confPath = dir_ + "/nginx.conf";
            std::string prefix = dir_ + "/";
            std::string errPath = dir_ + "/error.log";
            const char* bins[] = {"/usr/sbin/nginx", "nginx"};
            for (const char* bin : bins)
                ::execlp(bin, bin, "-q", "-e", errPath.c_str(), "-c", confPath.c_str(), "-p", prefix.c_str(),
                         static_cast<char*>(nullptr));
            ::_exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Answers()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("NginxServer: nginx exited at start: " + ErrorLog());
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("NginxServer: nginx did not answer on port " + std::to_string(port_));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ~NginxServer() {
        Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string SlowUrl() const { return Url() + "slow/"; }

    // nginx writes each line when the request ends; lines of running requests are not there yet.
    std::vector<AccessLine> AccessLog() const {
        std::vector<AccessLine> lines;
        std::ifstream in(dir_ + "/access.log");
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> parts;
            std::stringstream ss(line);
            std::string part;
            while (std::getline(ss, part, '|')) parts.push_back(part);
            if (parts.size() < 4) continue;
            AccessLine a;
            a.request = parts[0];
            a.range = parts[1];
            a.status = std::atoi(parts[2].c_str());
            a.bytes = std::atoll(parts[3].c_str());
            lines.push_back(a);
        }
        return lines;
    }

    std::string ErrorLog() const {
        std::ifstream in(dir_ + "/error.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void Stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGQUIT);  // graceful: ends after the running requests
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

private:
    static int FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    bool Answers() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    std::string dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velora
