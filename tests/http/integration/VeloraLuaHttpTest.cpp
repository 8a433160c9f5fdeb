// The real `velora lua` executable, booted with the shipped application package, running a script that
// makes requests through WebRequestManager.Instance against loopback servers (nginx, and our fault
// server for what nginx does not do: echoing a POST, never answering). The script prints what its
// callbacks received; the test reads the lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/HttpFaultServer.h"
#include "update/NginxServer.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;

struct ChildRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Runs velora with args; stdout to a pipe, stderr to a file (so neither can fill up and block).
ChildRun Velora(const std::vector<std::string>& args, const fs::path& errFile) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        if (!std::freopen(errFile.c_str(), "w", stderr)) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(VELORA_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(VELORA_EXE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ChildRun r;
    r.out = ReadAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr const char* kScript = R"lua(
local nginx, fault = arg[1], arg[2]
local M = WebRequestManager.Instance
local pending = 0
local function report(tag)
  pending = pending + 1
  return function(r)
    pending = pending - 1
    print(string.format("%s|%d|%d|%s|%s", tag, r.result, r.responseCode, r.error, r.text))
  end
end
M:Get(nginx .. "hello.txt", report("get"), {["X-Probe"] = "1"}, 5)
M:Get(nginx .. "missing.txt", report("missing"), nil, 5)
M:PostJson(fault .. "/echo/post", '{"story":7}', report("post"), {["Content-Type"] = "application/json"}, 5)
M:PostForm(fault .. "/echo/form", {title = "night"}, report("form"))
M:Get(fault .. "/silent", report("silent"), nil, 1)
while pending > 0 do coroutine.yield() end
print("all callbacks ran")
)lua";

TEST(VeloraLuaHttp, ScriptRequestsReachTheirCallbacksInTheRealExecutable) {
    const fs::path root = fs::temp_directory_path() / ("velora-lua-http-" + std::to_string(::getpid()));
    fs::create_directories(root / "www");
    std::ofstream(root / "www/hello.txt") << "hello from nginx";
    std::ofstream(root / "script.lua") << kScript;
    NginxServer nginx((root / "www").string());
    HttpFaultServer fault;

    const ChildRun r = Velora({"lua", "--data", (root / "data").string(), (root / "script.lua").string(), nginx.Url(),
                          fault.Url("")},
                         root / "stderr.txt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "get|1|200||hello from nginx")) << r.out;
    EXPECT_TRUE(Has(r.out, "missing|3|404|HTTP/1.1 404 Not Found|")) << r.out;
    EXPECT_TRUE(Has(r.out, "post|1|200||POST /echo/post HTTP/1.1")) << r.out;
    EXPECT_TRUE(Has(r.out, "Content-Type: application/json")) << r.out;
    EXPECT_TRUE(Has(r.out, "{\"story\":7}")) << r.out;
    EXPECT_TRUE(Has(r.out, "title=night")) << r.out;
    EXPECT_TRUE(Has(r.out, "silent|4|0|")) << r.out;
    EXPECT_TRUE(Has(r.out, "all callbacks ran")) << r.out;
    // The silent server is the last to finish: callbacks arrive as requests end.
    EXPECT_LT(r.out.find("post|"), r.out.find("silent|"));
    // Each logged operation wrote its line (the console shows the log).
    EXPECT_TRUE(Has(r.out + r.err, nginx.Url() + "hello.txt             ")) << r.out << r.err;

    const auto lines = nginx.AccessLog();
    ASSERT_EQ(lines.size(), 2u);
    std::error_code ec;
    fs::remove_all(root, ec);
}

// libcurl (and the TLS libraries behind it) and SDL2 are loaded when first needed, not at start: a
// script that makes no request and opens no window never maps them; its first request loads libcurl.
TEST(VeloraLuaHttp, LibcurlAndSdlAreLoadedOnlyWhenFirstNeeded) {
    const fs::path root = fs::temp_directory_path() / ("velora-lua-lazy-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "script.lua") << R"lua(
local function mapped(name)
  local f = assert(io.open("/proc/self/maps"))
  local maps = f:read("a")
  f:close()
  return maps:find(name, 1, true) ~= nil
end
print("at start", mapped("libcurl"), mapped("libssl"), mapped("libSDL2"))
local answer
WebRequestManager.Instance:Get(arg[1], function(r) answer = r end, nil, 5)
while not answer do coroutine.yield() end
print("after a request", answer.result, mapped("libcurl"))
)lua";
    HttpFaultServer fault;
    const ChildRun r = Velora({"lua", "--data", (root / "data").string(), (root / "script.lua").string(),
                               fault.Url("/echo/get")},
                              root / "stderr.txt");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "at start\tfalse\tfalse\tfalse")) << r.out;
    EXPECT_TRUE(Has(r.out, "after a request\t1\ttrue")) << r.out;
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace
}  // namespace velora::test
