// Every class and member the system documents must be reachable from Lua under its name. The lists in
// names/<subsystem>.txt hold one name per line: "Class" (or a dotted path such as "MainGame.NetType"),
// "Class.Member" for a static member and "Class:Member" for an instance member. The environment is the
// one the host builds (every subsystem's registrations, in the host's order, made on first need as the
// host makes them); the test fails listing every name Lua cannot see, so a binding that goes missing
// cannot go unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/Host.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"

namespace velora {
namespace {

struct ListedName {
    std::string file;
    int line = 0;
    std::string text;
};

std::vector<ListedName> ReadNameLists(std::vector<std::string>& malformed) {
    static const std::regex kName(R"([A-Za-z_]\w*(\.[A-Za-z_]\w*)*(:[A-Za-z_]\w*)?)");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(VELORA_NAME_LISTS)) {
        if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<ListedName> names;
    for (const auto& path : files) {
        std::ifstream in(path);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            text.erase(std::find_if(text.rbegin(), text.rend(), [](unsigned char c) { return !std::isspace(c); }).base(),
                       text.end());
            if (text.empty() || text[0] == '#') continue;
            const std::string where = path.filename().string() + ":" + std::to_string(line);
            if (!std::regex_match(text, kName)) {
                malformed.push_back(where + ": " + text);
            } else {
                names.push_back({where, line, text});
            }
        }
    }
    return names;
}

TEST(LuaNames, EveryDocumentedNameIsReachableFromLua) {
    std::vector<std::string> malformed;
    const std::vector<ListedName> names = ReadNameLists(malformed);
    EXPECT_TRUE(malformed.empty()) << "lines that are not a name:\n" << ::testing::PrintToString(malformed);
    ASSERT_FALSE(names.empty());

    RegisterSubsystems();
    std::unique_ptr<LuaEnv> env = LuaEnv::Create();
    ASSERT_NE(env, nullptr);
    lua_State* L = env->State();
    // Left pending as InitLuaEnv leaves them: the lookups below are what registers them.
    DeferBindings(L, &LuaManager::RegisterBindings);

    std::string missing;
    int count = 0;
    for (const ListedName& name : names) {
        const std::size_t colon = name.text.find(':');
        const bool found = colon == std::string::npos
                               ? LuaNameExists(L, name.text)
                               : LuaNameExists(L, name.text.substr(0, colon), name.text.substr(colon + 1));
        if (!found) {
            missing += "  " + name.text + "  (" + name.file + ")\n";
            ++count;
        }
    }
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(count, 0) << count << " documented names Lua cannot see:\n" << missing;
}

// The lookup itself: statics, inherited members, instance members and plain tables, without reading
// properties (a getter such as Instance may create what it returns).
TEST(LuaNames, LookupSeesStaticsInstanceMembersAndBasesOnly) {
    std::unique_ptr<LuaEnv> env = LuaEnv::Create();
    lua_State* L = env->State();
    struct Base {
        int id = 0;
        static int Created() { return 1; }
    };
    struct Derived : Base {
        int Size() const { return 2; }
    };
    int reads = 0;
    ClassBuilder<Base>(L, "Base").Field("id", &Base::id).Static("Created", &Base::Created);
    ClassBuilder<Derived>(L, "Outer.Derived")
        .Base<Base>()
        .Method("Size", &Derived::Size)
        .StaticProperty("Instance", [&reads] { return ++reads; });
    RegisterEnum<int>(L, "Outer.Kind", {{"One", 1}});

    const struct {
        const char* path;
        const char* member;
        bool found;
    } cases[] = {
        {"Outer.Derived", "", true},       {"Outer.Derived.Instance", "", true}, {"Outer.Derived.Created", "", true},
        {"Outer.Derived", "Size", true},   {"Outer.Derived", "id", true},        {"Outer.Derived", "Created", false},
        {"Outer.Derived.Size", "", false}, {"Outer.Kind.One", "", true},         {"Outer.Kind.Two", "", false},
        {"Outer.Kind", "One", false},      {"Nowhere", "", false},               {"Outer.Derived.Instance.x", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LuaNameExists(L, c.path, c.member), c.found) << c.path << ":" << c.member;
    }
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace velora
