// A child process for end-to-end tests: the velora executable (or any program) with its stdout and
// stderr read by background threads, so a test can wait for a line ("serving ... on http://...") while
// the child keeps running, and can stop it with any signal. The destructor kills what is still running.
// Header-only; every wait is bounded.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velora::test {

class ChildProcess {
public:
    // `env` entries ("KEY=value") are added to the test's own environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("ChildProcess: pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            ::close(out[1]);
            ::close(err[1]);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        readers_.emplace_back([this, fd = out[0]] { Read(fd, stdout_); });
        readers_.emplace_back([this, fd = err[0]] { Read(fd, stderr_); });
    }

    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        for (auto& t : readers_)
            if (t.joinable()) t.join();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    void Signal(int sig) {
        if (pid_ > 0 && !exited_) ::kill(pid_, sig);
    }

    // The exit code (128 + signal for a signal), or nothing when it is still running at the deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        if (exited_) return code_;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                for (auto& t : readers_)
                    if (t.joinable()) t.join();
                return code_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits until stdout (or stderr) holds a match of `pattern`; the first capture group (or the whole
    // match) comes back, nothing at the deadline or when the child ends without one.
    std::optional<std::string> WaitFor(const std::string& pattern, std::chrono::milliseconds timeout,
                                       bool onStderr = false) {
        const std::regex re(pattern);
        std::unique_lock lock(mutex_);
        std::optional<std::string> found;
        changed_.wait_for(lock, timeout, [&] {
            std::smatch m;
            const std::string& text = onStderr ? stderr_ : stdout_;
            if (std::regex_search(text, m, re)) {
                found = m.size() > 1 ? m[1].str() : m[0].str();
                return true;
            }
            return closed_ == 2;
        });
        return found;
    }

    std::string Stdout() {
        std::lock_guard lock(mutex_);
        return stdout_;
    }
    std::string Stderr() {
        std::lock_guard lock(mutex_);
        return stderr_;
    }

private:
    void Read(int fd, std::string& into) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
            std::lock_guard lock(mutex_);
            into.append(buf, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        ::close(fd);
        std::lock_guard lock(mutex_);
        ++closed_;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string stdout_, stderr_;
    int closed_ = 0;
    std::vector<std::thread> readers_;
};

}  // namespace velora::test
