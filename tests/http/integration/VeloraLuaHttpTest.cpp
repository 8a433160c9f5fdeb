// The real `velora lua` executable, booted with the shipped application package, running a script that
// makes requests through WebRequestManager.Instance against loopback servers (nginx, and our fault
// server for what nginx does not do: echoing a POST, never answering). The script prints what its
// callbacks received; the test reads the lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HttpFaultServer.h"
#include "support/TempFolder.h"
#include "update/NginxServer.h"

namespace velora::test {
namespace {

Finished Velora(const std::vector<std::string>& args) { return RunToEnd(VELORA_EXE, args); }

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
    TempFolder root{"lua-http"};
    root.Write("www/hello.txt", "hello from nginx");
    root.Write("script.lua", kScript);
    NginxServer nginx((root / "www").string());
    HttpFaultServer fault;

    const Finished r =
        Velora({"lua", "--data", (root / "data").string(), (root / "script.lua").string(), nginx.Url(), fault.Url("")});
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
}

// libcurl (and the TLS libraries behind it) and SDL2 are loaded when first needed, not at start: a
// script that makes no request and opens no window never maps them; its first request loads libcurl.
TEST(VeloraLuaHttp, LibcurlAndSdlAreLoadedOnlyWhenFirstNeeded) {
    TempFolder root{"lua-lazy"};
    root.Write("script.lua", R"lua(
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
)lua");
    HttpFaultServer fault;
    const Finished r =
        Velora({"lua", "--data", (root / "data").string(), (root / "script.lua").string(), fault.Url("/echo/get")});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(Has(r.out, "at start\tfalse\tfalse\tfalse")) << r.out;
    EXPECT_TRUE(Has(r.out, "after a request\t1\ttrue")) << r.out;
}

}  // namespace
}  // namespace velora::test
