// HTTP requests against nginx on loopback (started here, keep-alive on), side by side with the curl
// command line in the same run:
//   ManyGets       1000 GETs of 1000 small files (512 bytes), 32 in flight, completed on the frame loop;
//                  once through HttpRequest with completion callbacks, once through WebRequestManager
//                  (task per request, log line, std::function callback). The loop steps a frame as
//                  soon as an answer waits, as an unpaced main loop would. curl is one process given
//                  all the URLs with --parallel --parallel-max 32.
//                  Counters: req/s, curl_req/s, ratio = our throughput / curl's (goal >= 0.9).
//   DeliveryCost   main-loop time to complete one finished request (the frame-loop drain, its callback,
//                  and for the manager the task resume and the caller's callback), measured over a
//                  frame that delivers 32 answers, minus an idle frame. Goal < 20 us.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/HttpRequest.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "http/WebRequestManager.h"
#include "tests/update/NginxServer.h"

extern char** environ;

namespace {

using namespace velora;
using SteadyClock = std::chrono::steady_clock;
constexpr int kRequests = 1000;
constexpr int kInFlight = 32;

double Seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

struct World {
    std::string dir;
    std::unique_ptr<NginxServer> nginx;
    std::vector<std::string> urls;
    std::string curlConfig;
    std::unique_ptr<Engine> engine;
    WebRequestManager* manager = nullptr;

    World() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-httpbench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir + "/www/small");
        const std::string body(512, 'x');
        for (int i = 0; i < kRequests; ++i) std::ofstream(dir + "/www/small/" + std::to_string(i) + ".txt") << body;
        nginx = std::make_unique<NginxServer>(dir + "/www");
        curlConfig = dir + "/urls.conf";
        std::ofstream conf(curlConfig);
        for (int i = 0; i < kRequests; ++i) {
            urls.push_back(nginx->Url() + "small/" + std::to_string(i) + ".txt");
            conf << "url = \"" << urls.back() << "\"\noutput = \"/dev/null\"\n";
        }
        Log::SetConsole(false);
        engine = std::make_unique<Engine>();
        engine->SetTargetFrameRate(0);
        manager = SceneObject::Create("Host")->AddComponent<WebRequestManager>();
        engine->Step();
    }
    ~World() {
        engine.reset();
        nginx.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    double RunCurl() const {
        std::vector<std::string> args = {"curl", "-s", "--parallel", "--parallel-max", std::to_string(kInFlight),
                                         "-K", curlConfig};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const auto start = SteadyClock::now();
        posix_spawn_file_actions_t quiet;  // curl's parallel mode draws its meter even with -s
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        const int spawned = posix_spawnp(&pid, "curl", &quiet, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0) throw std::runtime_error("curl");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
        return Seconds(SteadyClock::now() - start);
    }

    // Frames, each as soon as an answer waits, until done() holds.
    template <class F>
    void StepUntil(F done) {
        while (!done()) {
            HttpClient::Instance().WaitForCompletion(std::chrono::milliseconds(10));
            engine->Step();
        }
    }

    // All requests, kInFlight at a time: each completion sends the next one.
    double RunOurs(bool throughManager) {
        int sent = 0, done = 0, failed = 0;
        std::vector<std::shared_ptr<HttpRequest>> live;
        std::function<void()> sendNext;
        auto finished = [&](const HttpRequest& r) {
            ++done;
            if (r.Result() != HttpResult::Success) ++failed;
            if (sent < kRequests) sendNext();
        };
        sendNext = [&] {
            const std::string& url = urls[static_cast<std::size_t>(sent++)];
            if (throughManager) {
                manager->Get(url, [&](std::shared_ptr<HttpRequest> r) { finished(*r); }, {}, 10);
            } else {
                auto r = HttpRequest::Get(url);
                r->SetTimeoutSeconds(10);
                r->AddCompletionCallback([&](AsyncOperation& op) { finished(static_cast<HttpRequest&>(op)); });
                r->Send();
                live.push_back(std::move(r));
            }
        };
        const auto start = SteadyClock::now();
        for (int i = 0; i < kInFlight; ++i) sendNext();
        StepUntil([&] { return done == kRequests; });
        const double seconds = Seconds(SteadyClock::now() - start);
        if (failed > 0) throw std::runtime_error("requests failed");
        return seconds;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

void ManyGets(benchmark::State& state) {
    World& w = TheWorld();
    const bool manager = state.range(0) == 1;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        const double c = w.RunCurl();
        const double d = w.RunOurs(manager);
        state.SetIterationTime(d);
        ours += d;
        theirs += c;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["req/s"] = kRequests * n / ours;
    state.counters["curl_req/s"] = kRequests * n / theirs;
    state.counters["ratio"] = theirs / ours;
    state.SetLabel(manager ? "WebRequestManager" : "HttpRequest");
}

void DeliveryCost(benchmark::State& state) {
    World& w = TheWorld();
    const bool manager = state.range(0) == 1;
    for (auto _ : state) {
        int done = 0;
        std::vector<std::shared_ptr<HttpRequest>> live;
        for (int i = 0; i < kInFlight; ++i) {
            if (manager) {
                w.manager->Get(w.urls[static_cast<std::size_t>(i)], [&](std::shared_ptr<HttpRequest>) { ++done; }, {}, 10);
            } else {
                auto r = HttpRequest::Get(w.urls[static_cast<std::size_t>(i)]);
                r->AddCompletionCallback([&](AsyncOperation&) { ++done; });
                r->Send();
                live.push_back(std::move(r));
            }
        }
        while (HttpClient::Instance().AwaitingDelivery() < static_cast<std::size_t>(kInFlight))
            HttpClient::Instance().WaitForCompletion(std::chrono::milliseconds(1));
        const auto start = SteadyClock::now();
        w.engine->Step();  // delivers all of them
        const double busy = Seconds(SteadyClock::now() - start);
        const auto idleStart = SteadyClock::now();
        w.engine->Step();
        const double idle = Seconds(SteadyClock::now() - idleStart);
        if (done != kInFlight) throw std::runtime_error("not every answer was delivered in one frame");
        state.SetIterationTime(std::max(0.0, busy - idle) / kInFlight);
    }
    state.SetLabel(manager ? "WebRequestManager" : "HttpRequest");
}

// Argument: 0 HttpRequest directly, 1 through WebRequestManager.
BENCHMARK(ManyGets)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DeliveryCost)->Arg(0)->Arg(1)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
