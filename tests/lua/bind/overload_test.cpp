// Overload sets: the candidate is chosen by the number and Lua types of the arguments.
#include "bind_fixture.h"

#include <functional>

namespace velora {
namespace {

class Overloads : public LuaBindTest {
protected:
    void SetUp() override {
        LuaBindTest::SetUp();
        RegisterFunction(
            L, "Pick", [](int, int) { return "int,int"; }, [](float, float) { return "float,float"; },
            [](const std::string&) { return "string"; }, [] { return "none"; },
            [](int, int, int) { return "int,int,int"; }, [](bool) { return "bool"; });
    }
};

TEST_F(Overloads, ChosenByCountAndLuaTypes) {
    struct Case {
        const char* call;
        const char* chosen;
    };
    const Case cases[] = {
        {"Pick(1, 2)", "int,int"},
        {"Pick(1.5, 2)", "float,float"},
        {"Pick(2.0, 3.0)", "float,float"},  // floats prefer the float overload even when integral
        {"Pick(2, 3.0)", "int,int"},        // an integer and an integral float: int scores higher
        {"Pick('x')", "string"},
        {"Pick()", "none"},
        {"Pick(1, 2, 3)", "int,int,int"},
        {"Pick(true)", "bool"},
        {"Pick(7)", "string"},  // a number converts to a string; no one-number overload exists
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call).AsString(), c.chosen) << c.call;
    }
}

TEST_F(Overloads, NoMatchNamesTheArgumentTypes) {
    EXPECT_NE(RunError("Pick(1, 'x')").find("Pick: no overload takes (number, string)"), std::string::npos);
    EXPECT_NE(RunError("Pick({}, nil)").find("Pick: no overload takes (table, nil)"), std::string::npos);
    EXPECT_NE(RunError("Pick(1, 2, 3, 4)").find("Pick: no overload takes (number, number, number, number)"),
              std::string::npos);
}

TEST_F(Overloads, LuaFunctionOrHostDelegate) {
    using EventDelegate = std::function<void(const ValueList&)>;
    std::string last;
    RegisterFunction(
        L, "RegisterEvent",
        [&last](const std::string& module, int id, const EventDelegate& d) {
            last = "delegate " + module + " " + std::to_string(id);
            d({Value(1)});
        },
        [&last](const std::string& module, int id, LuaFunction f) {
            last = "lua " + module + " " + std::to_string(id);
            f.Call(1);
        });
    int delegateCalls = 0;
    RegisterFunction(L, "MakeDelegate", [&delegateCalls] {
        return EventDelegate([&delegateCalls](const ValueList& args) { delegateCalls += static_cast<int>(args.size()); });
    });

    Run("RegisterEvent('lobby', 7000, function(x) assert(x == 1) end)");
    EXPECT_EQ(last, "lua lobby 7000");
    Run("RegisterEvent('shell', 50, MakeDelegate())");
    EXPECT_EQ(last, "delegate shell 50");
    EXPECT_EQ(delegateCalls, 1);
}

TEST_F(Overloads, TrailingOptionalArgumentsMayBeLeftOut) {
    RegisterFunction(L, "Sum", [](int a, std::optional<int> b) { return a + b.value_or(100); });
    EXPECT_EQ(Eval("Sum(1)").AsInt(), 101);
    EXPECT_EQ(Eval("Sum(1, 2)").AsInt(), 3);
    EXPECT_EQ(Eval("Sum(1, nil)").AsInt(), 101);
}

struct Label {
    std::string text;
};

TEST_F(Overloads, InstanceMethodOverloadsCheckTheObject) {
    ClassBuilder<Label>(L, "Label")
        .Factory([] { return Label{}; })
        .Method(
            "Set", [](Label& l, int n) { l.text = "int " + std::to_string(n); },
            [](Label& l, const std::string& s) { l.text = "string " + s; })
        .Field("text", &Label::text);
    EXPECT_EQ(Eval("(function() local l = Label(); l:Set(3); return l.text end)()").AsString(), "int 3");
    EXPECT_EQ(Eval("(function() local l = Label(); l:Set('x'); return l.text end)()").AsString(), "string x");
    EXPECT_NE(RunError("Label():Set({})").find("Label.Set: no overload takes (table)"), std::string::npos);
    EXPECT_NE(RunError("local l = Label(); l.Set(3)").find("bad self to 'Label.Set' (Label expected, got number)"), std::string::npos);
}

TEST_F(Overloads, SingleCandidatesRejectSurplusArguments) {
    RegisterFunction(L, "One", [](int x) { return x; });
    EXPECT_NE(RunError("One(1, 2)").find("One: expects at most 1 argument, got 2"), std::string::npos);
    EXPECT_NE(RunError("One()").find("bad argument #1 to 'One' (number expected, got no value)"), std::string::npos);
}

}  // namespace
}  // namespace velora
