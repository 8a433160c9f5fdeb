// Binding calls side by side with the plain C API doing the same work, in the same run. Each
// iteration times both (alternating which goes first) and reports nanoseconds per call and the ratio;
// "net_ratio" subtracts the cost of the bare Lua loop around the calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "lua/bind/LuaBind.h"

namespace velora {

struct Counter {
    long long total = 0;
    long long Add(long long n) { return total += n; }
};

template <>
struct HandleTraits<Counter> : UnownedHandle<Counter> {};

namespace {

constexpr int kCalls = 20000;

double Add(double a, double b) { return a + b; }

int BareAdd(lua_State* L) {
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
    return 1;
}

int BareCounterAdd(lua_State* L) {
    auto* c = *static_cast<Counter**>(luaL_checkudata(L, 1, "BareCounter"));
    lua_pushinteger(L, c->Add(luaL_checkinteger(L, 2)));
    return 1;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the chunk `fn` (a global function taking no arguments) and gives its duration.
double TimeChunk(lua_State* L, const char* fn) {
    lua_getglobal(L, fn);
    const auto start = std::chrono::steady_clock::now();
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

std::string LoopChunk(const char* name, const char* call) {
    return "function " + std::string(name) + "() local x = 0 for i = 1, " + std::to_string(kCalls) + " do " + call +
           " end return x end\n";
}

// Times `bare`, `bound` and the empty loop `loop` (global chunk names) over the benchmark's iterations.
void Compare(benchmark::State& state, lua_State* L, const char* bare, const char* bound, const char* loop) {
    double tBare = 0, tBound = 0, tLoop = 0;
    bool flip = false;
    for (auto _ : state) {
        if (flip) {
            tBound += TimeChunk(L, bound);
            tBare += TimeChunk(L, bare);
        } else {
            tBare += TimeChunk(L, bare);
            tBound += TimeChunk(L, bound);
        }
        tLoop += TimeChunk(L, loop);
        flip = !flip;
    }
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["bare_ns"] = tBare / calls * 1e9;
    state.counters["bound_ns"] = tBound / calls * 1e9;
    state.counters["ratio"] = tBound / tBare;
    state.counters["net_ratio"] = (tBound - tLoop) / (tBare - tLoop);
}

void BM_StaticMethodTwoNumbers(benchmark::State& state) {
    auto env = LuaEnv::Create();
    env->SetStackChecks(false);
    lua_State* L = env->State();
    lua_register(L, "BareAdd", BareAdd);
    ClassBuilder<Counter>(L, "Util").Static("Add", &Add);
    const std::string code = LoopChunk("Bare", "x = BareAdd(x, 1.5)") + "local UtilAdd = Util.Add\n" +
                             LoopChunk("Bound", "x = UtilAdd(x, 1.5)") + LoopChunk("Loop", "x = x + 1.5");
    luaL_dostring(L, ("local BareAdd = BareAdd\n" + code).c_str());
    Compare(state, L, "Bare", "Bound", "Loop");
}
BENCHMARK(BM_StaticMethodTwoNumbers);

void BM_StaticOverloadedTwoNumbers(benchmark::State& state) {
    auto env = LuaEnv::Create();
    env->SetStackChecks(false);
    lua_State* L = env->State();
    lua_register(L, "BareAdd", BareAdd);
    ClassBuilder<Counter>(L, "Util").Static(
        "Random", [](int a, int b) { return a + b; }, [](double a, double b) { return a + b; });
    const std::string code = LoopChunk("Bare", "x = BareAdd(x, 1.5)") + "local Random = Util.Random\n" +
                             LoopChunk("Bound", "x = Random(x, 1.5)") + LoopChunk("Loop", "x = x + 1.5");
    luaL_dostring(L, ("local BareAdd = BareAdd\n" + code).c_str());
    Compare(state, L, "Bare", "Bound", "Loop");
}
BENCHMARK(BM_StaticOverloadedTwoNumbers);

void BM_InstanceMethod(benchmark::State& state) {
    auto env = LuaEnv::Create();
    env->SetStackChecks(false);
    lua_State* L = env->State();
    Counter bareCounter, boundCounter;
    // The plain C API way: a userdata holding a pointer, a method table as __index.
    *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &bareCounter;
    luaL_newmetatable(L, "BareCounter");
    lua_newtable(L);
    lua_pushcfunction(L, BareCounterAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "bare");
    ClassBuilder<Counter>(L, "Counter").Method("Add", &Counter::Add);
    SetGlobal(L, "bound", &boundCounter);
    const std::string code = "local bare, bound = bare, bound\n" + LoopChunk("Bare", "x = bare:Add(1)") +
                             LoopChunk("Bound", "x = bound:Add(1)") + LoopChunk("Loop", "x = x + 1");
    luaL_dostring(L, code.c_str());
    Compare(state, L, "Bare", "Bound", "Loop");
}
BENCHMARK(BM_InstanceMethod);

void BM_HostToLuaUpdate(benchmark::State& state) {
    auto env = LuaEnv::Create();
    lua_State* L = env->State();
    luaL_dostring(L, "local t, u = 0, 0 function Update(dt, unscaledDt) t = t + dt u = u + unscaledDt end");
    LuaFunction update = GetGlobal<LuaFunction>(L, "Update");
    lua_getglobal(L, "Update");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double tBare = 0, tBound = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushnumber(L, 0.033);
            lua_pushnumber(L, 0.034);
            if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
        auto mid = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) update.Call(0.033, 0.034);
        auto end = std::chrono::steady_clock::now();
        tBare += Seconds(mid - start);
        tBound += Seconds(end - mid);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["bare_ns"] = tBare / calls * 1e9;
    state.counters["bound_ns"] = tBound / calls * 1e9;
    state.counters["ratio"] = tBound / tBare;
}
BENCHMARK(BM_HostToLuaUpdate);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
