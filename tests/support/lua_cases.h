// The assertion harness of the Lua test scripts and the loop that runs their cases. A script
// registers cases with test(name, fn); the host loads it once, then runs each case after resetting
// its own fixture, so a case sees nothing an earlier one changed on the host side.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "lua/bind/LuaBind.h"

namespace velora::test {

// The scripts' assertions. Failures carry the caller's line (level 2).
inline constexpr const char* kLuaCaseHarness = R"lua(
local cases = {}
function test(name, fn) cases[#cases + 1] = {name = name, fn = fn} end
function __cases() return cases end
local function show(v) return type(v) == "string" and string.format("%q", v) or tostring(v) end
function eq(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected %s, got %s", what or "value", show(expected), show(actual)), 2)
  end
end
function near(actual, expected, what, eps)
  if type(actual) ~= "number" or math.abs(actual - expected) > (eps or 1e-4) then
    error(string.format("%s: expected about %s, got %s", what or "value", show(expected), show(actual)), 2)
  end
end
function check(cond, what) if not cond then error(what or "check failed", 2) end end
-- Runs fn, which must raise an error whose message contains `text` (plain match); gives the message.
function raises(fn, text)
  local ok, err = pcall(fn)
  if ok then error("expected an error containing " .. show(text), 2) end
  err = tostring(err)
  if not err:find(text, 1, true) then error("error " .. show(err) .. " does not contain " .. show(text), 2) end
  return err
end
-- True when one of the lines contains `text`.
function has(lines, text)
  for _, l in ipairs(lines) do if l:find(text, 1, true) then return true end end
  return false
end
)lua";

// Defines the harness globals in env; cases registered later collect in one list per env.
inline void InstallLuaCaseHarness(LuaEnv& env) { env.RunString(kLuaCaseHarness, "=harness"); }

// The cases the scripts loaded into one env have registered, in registration order (1-based).
class LuaCases {
public:
    explicit LuaCases(LuaEnv& env) : env_(env) {}

    // Reads the script at `path` and runs it under the chunk name "@<file>", which registers its
    // cases. Gives the error text, or empty when it loaded.
    std::string Load(const std::string& path, const std::string& file) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "cannot read " + path;
        std::stringstream text;
        text << in.rdbuf();
        try {
            env_.RunString(text.str(), "@" + file);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    int Count() { return static_cast<int>(env_.RunString("return #__cases()", "=cases").at(0).AsInt()); }

    std::string Name(int index) {
        return env_.RunString("return __cases()[" + std::to_string(index) + "].name", "=cases").at(0).AsString();
    }

    // Runs one case under a traceback. Gives the error text with its traceback, or empty when it passed.
    std::string Run(int index) {
        ValueList r = env_.RunString("local c = __cases()[" + std::to_string(index) +
                                         "]; local ok, err = xpcall(c.fn, debug.traceback)"
                                         "; return ok, ok and '' or tostring(err)",
                                     "=case");
        if (r.at(0).AsBool()) return {};
        const std::string error = r.at(1).AsString();
        return error.empty() ? "failed with an empty error message" : error;
    }

    // Forgets the registered cases, so that the next script starts from none.
    void Clear() { env_.RunString("for i = 1, #__cases() do __cases()[i] = nil end", "=cases"); }

private:
    LuaEnv& env_;
};

// Loads the script at `path` (`file` names it in messages) and runs each of its cases, calling
// `beforeEach` first. A case fails the test with its name and error; it must leave the stack balanced.
inline void RunLuaCaseScript(LuaEnv& env, const std::string& path, const std::string& file,
                             const std::function<void()>& beforeEach) {
    LuaCases cases(env);
    const std::string loadError = cases.Load(path, file);
    ASSERT_TRUE(loadError.empty()) << file << ": " << loadError;
    const int count = cases.Count();
    ASSERT_GT(count, 0) << file << " registered no case";
    for (int i = 1; i <= count; ++i) {
        beforeEach();
        const std::string name = cases.Name(i);
        const std::string error = cases.Run(i);
        EXPECT_TRUE(error.empty()) << file << ": " << name << ": " << error;
        EXPECT_EQ(lua_gettop(env.State()), 0) << file << ": " << name << " left values on the stack";
    }
    cases.Clear();
}

}  // namespace velora::test
