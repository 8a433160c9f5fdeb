// A child process for end-to-end tests: the velora executable (or any program, or a function run in a
// forked copy of the test) with its stdout and stderr read by background threads, so a test can wait
// for a line ("serving ... on http://...") while the child keeps running, and can stop it with any
// signal. Its stdin is a pipe that carries the given text and is then closed. The destructor kills
// what is still running. Header-only; every wait is bounded.
#pragma once

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velora::test {

// Outside the class so that it is complete where the constructors take it as a default argument.
struct ChildOptions {
    std::vector<std::string> env = {};  // "KEY=value" entries added to the test's own environment
    std::string input = {};             // the whole of stdin; it ends after this text
};

class ChildProcess {
public:
    using Options = ChildOptions;

    ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options = {}) {
        Start(options, [&] {
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(program.c_str(), argv.data());
            return 127;
        });
    }

    // `body` runs in a forked copy of this process; what it returns is the exit code. Fork before the
    // test starts threads of its own: only the forking thread goes on in the copy.
    explicit ChildProcess(const std::function<int()>& body, const Options& options = {}) {
        Start(options, [&] {
            const int code = body();
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            return code;
        });
    }

    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        for (auto& t : threads_)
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
                for (auto& t : threads_)
                    if (t.joinable()) t.join();
                return code_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Waits for the end; the exit code, or -1 when it was still running at the deadline and was killed.
    int Finish(std::chrono::milliseconds timeout) {
        if (auto code = Wait(timeout)) return *code;
        Signal(SIGKILL);
        Wait(std::chrono::seconds(10));
        return -1;
    }

    // Waits until stdout (or stderr) holds a match of `pattern`; the first capture group (or the whole
    // match) comes back, nothing at the deadline or when the child ends without one.
    std::optional<std::string> WaitFor(const std::string& pattern, std::chrono::milliseconds timeout,
                                       bool onStderr = false) {
        const std::regex re(pattern);
        std::optional<std::string> found;
        WaitUntil(timeout, onStderr, [&](const std::string& text) {
            std::smatch m;
            if (!std::regex_search(text, m, re)) return false;
            found = m.size() > 1 ? m[1].str() : m[0].str();
            return true;
        });
        return found;
    }

    // Waits until stdout (or stderr) holds `text` as it is; false at the deadline or when the child
    // ends without it.
    bool WaitForText(const std::string& text, std::chrono::milliseconds timeout, bool onStderr = false) {
        return WaitUntil(timeout, onStderr,
                         [&](const std::string& output) { return output.find(text) != std::string::npos; });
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
    // `child` runs in the new process with its standard streams in place and gives the exit code.
    template <typename Child>
    void Start(const Options& options, Child&& child) {
        // Close-on-exec, so a later child does not hold this one's pipes open.
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("ChildProcess: pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("ChildProcess: fork failed");
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
            for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
            ::_exit(child());
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        if (options.input.empty())
            ::close(in[1]);
        else
            threads_.emplace_back([fd = in[1], input = options.input] { Feed(fd, input); });
        threads_.emplace_back([this, fd = out[0]] { Read(fd, stdout_); });
        threads_.emplace_back([this, fd = err[0]] { Read(fd, stderr_); });
    }

    // A child that ends without reading all its input must not stop the test with SIGPIPE: the signal
    // is blocked in this thread, so the write fails with EPIPE instead.
    static void Feed(int fd, const std::string& input) {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        for (std::size_t at = 0; at < input.size();) {
            const ssize_t n = ::write(fd, input.data() + at, input.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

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

    template <typename Found>
    bool WaitUntil(std::chrono::milliseconds timeout, bool onStderr, Found&& found) {
        std::unique_lock lock(mutex_);
        bool hit = false;
        changed_.wait_for(lock, timeout, [&] {
            hit = found(onStderr ? stderr_ : stdout_);
            return hit || closed_ == 2;
        });
        return hit;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int code_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string stdout_, stderr_;
    int closed_ = 0;
    std::vector<std::thread> threads_;
};

// What a child that ran to its end left: the exit code (-1 when it had to be killed at the time
// limit) and all it wrote.
struct Finished {
    int code = -1;
    std::string out, err;
};

inline Finished RunToEnd(const std::string& program, const std::vector<std::string>& args,
                         const ChildProcess::Options& options = {},
                         std::chrono::milliseconds limit = std::chrono::minutes(2)) {
    ChildProcess child(program, args, options);
    Finished f;
    f.code = child.Finish(limit);
    f.out = child.Stdout();
    f.err = child.Stderr();
    return f;
}

}  // namespace velora::test
