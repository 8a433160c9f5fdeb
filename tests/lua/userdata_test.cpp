// The user-data bridge: method calls on a Lua table with their exact errors, the conversion between
// tables and IUserData, and Util.GetMyData before and after the environment exists.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "lua/UserDataLua.h"

namespace velora {
namespace {

// Checks how a Lua table serves as an IUserData for the host and how a host object serves as one
// for scripts. Bridge evaluates a table expression and converts the result; calls on it then run
// the table's Lua functions and raise LuaError when a function is missing or fails. GetMyData
// builds on this conversion with the table in the global CSharpGetMyData. Init has to come first
// wherever a Lua state is used, and the stack must be empty after every call, failed ones
// included.
class UserDataBridge : public test::LuaComponentTest {
protected:
    // The bridge over the table the expression makes.
    std::shared_ptr<IUserData> Bridge(const std::string& table) {
        lua_State* L = State();
        EXPECT_EQ(luaL_dostring(L, ("return " + table).c_str()), LUA_OK);
        std::shared_ptr<IUserData> data = LuaGet<std::shared_ptr<IUserData>>(L, -1);
        // From here on nothing on the stack holds the table, so the later calls work only because
        // the bridge keeps it alive itself.
        lua_pop(L, 1);
        return data;
    }
};

TEST_F(UserDataBridge, CallsTheTablesMethodsAndReportsWhatIsWrong) {
    Init();
    struct Case {
        const char* table;
        std::optional<std::string> id;  // expected result, when no error
        const char* idError;            // expected part of the error, or null
        std::optional<std::string> name;
        const char* nameError;
    };
    // The tables cover the results as well as the errors: numbers come back as text (42 as "42"),
    // nil and a table both give no value, and of several results the first counts. Methods may
    // come from a metatable, and an error raised during that lookup is reported like one raised in
    // the method.
    const std::vector<Case> cases = {
        {"{id = 'p1', n = 'Ann', GetPlayerId = function(self) return self.id end, "
         "GetName = function(self) return self.n end}",
         "p1", nullptr, "Ann", nullptr},
        {"setmetatable({}, {__index = {GetPlayerId = function() return 42 end, GetName = function() return 1.5 end}})",
         "42", nullptr, "1.5", nullptr},
        {"{GetPlayerId = function() return nil end, GetName = function() return {} end}", std::nullopt, nullptr,
         std::nullopt, nullptr},
        {"{GetPlayerId = function() return 'x' end, GetName = 'Ann'}", "x", nullptr, std::nullopt,
         "no such function GetName"},
        {"{}", std::nullopt, "no such function GetPlayerId", std::nullopt, "no such function GetName"},
        {"{GetPlayerId = function() error('no session') end, GetName = function() return 'a', 'b' end}",
         std::nullopt, "no session", "a", nullptr},
        {"setmetatable({}, {__index = function(_, k) error('index ' .. k) end})", std::nullopt, "index GetPlayerId",
         std::nullopt, "index GetName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        std::shared_ptr<IUserData> data = Bridge(c.table);
        ASSERT_NE(dynamic_cast<IUserDataBridge*>(data.get()), nullptr);
        auto expect = [&](auto call, const std::optional<std::string>& value, const char* error) {
            try {
                std::optional<std::string> got = call();
                EXPECT_EQ(error, nullptr) << "no error raised";
                EXPECT_EQ(got, value);
            } catch (const LuaError& e) {
                ASSERT_NE(error, nullptr) << e.what();
                // The message for a missing function is compared in full. An error raised by
                // script code has its position in front, so there the expected text is only
                // searched for.
                if (std::string(error).starts_with("no such function")) {
                    EXPECT_EQ(e.Message(), error);
                } else {
                    EXPECT_NE(e.Message().find(error), std::string::npos) << e.Message();
                }
            }
            // Checked after both outcomes, because a failed call must not leave its error object
            // or the table behind.
            EXPECT_EQ(lua_gettop(State()), 0);
        };
        expect([&] { return data->GetPlayerId(); }, c.id, c.idError);
        expect([&] { return data->GetName(); }, c.name, c.nameError);
    }
}

struct HostUser final : IUserData {
    std::optional<std::string> GetPlayerId() override { return "host-7"; }
    std::optional<std::string> GetName() override { return std::nullopt; }
};

TEST_F(UserDataBridge, ABridgeCrossesBackAsItsTableAndHostUsersAsObjects) {
    Init();
    lua_State* L = State();
    ASSERT_EQ(luaL_dostring(L, "user = {GetPlayerId = function() return 'p' end}"), LUA_OK);
    std::shared_ptr<IUserData> bridge = GetGlobal<std::shared_ptr<IUserData>>(L, "user");
    LuaPush(L, bridge);
    lua_getglobal(L, "user");
    // Raw equality ignores metamethods, so it holds only if pushing the bridge gave back the very
    // table it was made from, not a wrapper around it.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    // A global that is not set converts to a null pointer, whereas the number further down is
    // refused with a LuaError.
    EXPECT_EQ(GetGlobal<std::shared_ptr<IUserData>>(L, "nothing"), nullptr);

    SetGlobal(L, "hostUser", std::shared_ptr<IUserData>(std::make_shared<HostUser>()));
    EXPECT_EQ(Eval("hostUser:GetPlayerId()").AsString(), "host-7");
    EXPECT_TRUE(Eval("hostUser:GetName()").IsNil());
    std::shared_ptr<IUserData> back = GetGlobal<std::shared_ptr<IUserData>>(L, "hostUser");
    // The cast succeeds only if the host's own object came back and was not wrapped in a bridge on
    // its way through Lua.
    EXPECT_NE(dynamic_cast<HostUser*>(back.get()), nullptr);
    SetGlobal(L, "number", 5);
    EXPECT_THROW(GetGlobal<std::shared_ptr<IUserData>>(L, "number"), LuaError);
    SetGlobal(L, "hostUser", nullptr);
}

TEST_F(UserDataBridge, GetMyDataAsksTheScriptsOnceTheEnvironmentExists) {
    // Before the environment: nothing, and nothing logged.
    EXPECT_EQ(GetMyData(), nullptr);
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(errors.empty());

    Init();
    // With an environment running, a missing table is an error and no longer the quiet null from
    // before Init.
    EXPECT_THROW(GetMyData(), LuaError) << "the global is not set";
    ASSERT_EQ(luaL_dostring(State(), "CSharpGetMyData = {GetPlayerId = function() return 7 end, "
                                     "GetName = function() return 'Ann' end}"),
              LUA_OK);
    infos.clear();
    std::shared_ptr<IUserData> data = GetMyData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetName(), "Ann");
    // GetMyData writes this line itself; the GetName call above adds none.
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "id: 7               name: Ann");

    // A nil answer is an empty field of the line; an error reaches the caller.
    ASSERT_EQ(luaL_dostring(State(), "CSharpGetMyData.GetName = function() return nil end"), LUA_OK);
    infos.clear();
    GetMyData();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "id: 7               name: ");
    ASSERT_EQ(luaL_dostring(State(), "CSharpGetMyData.GetPlayerId = function() error('signed out') end"), LUA_OK);
    try {
        GetMyData();
        ADD_FAILURE() << "no error";
    } catch (const LuaError& e) {
        EXPECT_NE(e.Message().find("signed out"), std::string::npos) << e.Message();
    }
    // From Lua, pcall returns false and the error, and select(2, ...) picks the error. The
    // exception thus arrives in the script as an ordinary Lua error with its message intact.
    EXPECT_EQ(Eval("select(2, pcall(Util.GetMyData))").AsString().find("signed out") != std::string::npos, true);
}

}  // namespace
}  // namespace velora
