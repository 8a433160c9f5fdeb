// Conversions between Lua values and C++ parameters and results.
#include "bind_fixture.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velora {
namespace {

// Small C++ functions, many of which just return their argument, are registered and called from
// Lua, so one call exercises both the conversion in and the conversion out. The fixture registers
// the scalar, string, byte, optional and enum functions on top of the fresh environment from
// LuaBindTest, and its Describe turns a result or a raised error into one line of text for a table
// of cases. The later tests register their own functions for containers, dynamic values, host
// objects, callbacks, byte views and tuples.
enum class Stage : std::int16_t { Begin = 1, End = 2 };

// A host type for the dynamic value test; only x is exposed to Lua there.
struct Point {
    int x = 0;
    int y = 0;
};

class Conversions : public LuaBindTest {
protected:
    void SetUp() override {
        // The base set-up goes first so that it counts the live references before anything is
        // registered here.
        LuaBindTest::SetUp();
        // The lambda's parameter type decides which checks the argument must pass, and its return
        // type how the result is pushed. A new type is covered by adding a line here and cases to
        // the table below.
        RegisterFunction(L, "I32", [](std::int32_t v) { return v; });
        RegisterFunction(L, "U8", [](std::uint8_t v) { return v; });
        RegisterFunction(L, "I64", [](std::int64_t v) { return v; });
        RegisterFunction(L, "U64", [](std::uint64_t v) { return v; });
        RegisterFunction(L, "F32", [](float v) { return v; });
        RegisterFunction(L, "F64", [](double v) { return v; });
        RegisterFunction(L, "Bool", [](bool v) { return v; });
        RegisterFunction(L, "Str", [](const std::string& v) { return v; });
        // The result is copied into a string of its own, so it does not depend on how long the
        // viewed argument lives.
        RegisterFunction(L, "View", [](std::string_view v) { return std::string(v); });
        RegisterFunction(L, "CStr", [](const char* v) { return std::string(v); });
        // A vector of bytes travels as a Lua string, unlike the vectors of int and string further
        // down, which travel as tables.
        RegisterFunction(L, "Bytes", [](std::vector<std::uint8_t> v) { return v; });
        RegisterFunction(L, "Opt", [](std::optional<int> v) { return v; });
        // An enum crosses as its underlying integer. Stage is 16 bits wide, so 40000 is refused,
        // being above 32767.
        RegisterFunction(L, "Enum", [](Stage s) { return s; });
        // Runs `expr` and describes the outcome: "<math.type or type> <tostring>" or "error: <message>".
        Run(R"(
            function Describe(f)
                local ok, r = pcall(f)
                if not ok then return "error: " .. r end
                return (math.type(r) or type(r)) .. " " .. tostring(r)
            end
        )");
    }

    // The expression is wrapped in a function so that the Lua Describe evaluates it under pcall,
    // and an error becomes text instead of ending the test. For example, "I32(2.0)" comes back as
    // "integer 2".
    std::string Describe(const std::string& expr) {
        return Eval("Describe(function() return " + expr + " end)").AsString();
    }
};

TEST_F(Conversions, ScalarsStringsAndBytes) {
    struct Case {
        const char* expr;
        const char* outcome;  // exact, or a substring after "error: "
    };
    // The cases sit on both sides of a limit where there is one: U8 takes 255 but refuses 256 and
    // -1. A float passes as an integer only if it has no fraction, so 2.0 is taken and 2.5 is not.
    // In Lua 2^63 is a float, one above the largest int64, so I64 refuses it while U64 accepts it.
    // A missing argument is an error for Bool but an empty optional for Opt.
    const Case cases[] = {
        {"I32(5)", "integer 5"},
        {"I32(2.0)", "integer 2"},
        {"I32(-2147483648)", "integer -2147483648"},
        {"I32(2.5)", "error: bad argument #1 to 'I32' (number has no integer representation)"},
        {"I32(2147483648)", "error: bad argument #1 to 'I32' (2147483648 is out of range for int32)"},
        {"I32(1e10)", "error: bad argument #1 to 'I32' (10000000000 is out of range for int32)"},
        {"I32('5')", "integer 5"},  // numeric strings convert, as in Lua's own C API
        {"I32('x')", "error: bad argument #1 to 'I32' (number expected, got string)"},
        {"I32('2.5')", "error: bad argument #1 to 'I32' (number has no integer representation)"},
        {"I32(nil)", "error: bad argument #1 to 'I32' (number expected, got nil)"},
        {"U8(255)", "integer 255"},
        {"U8(256)", "error: bad argument #1 to 'U8' (256 is out of range for uint8)"},
        {"U8(-1)", "error: bad argument #1 to 'U8' (-1 is out of range for uint8)"},
        {"I64(math.maxinteger)", "integer 9223372036854775807"},
        {"I64(2^63)", "error: bad argument #1 to 'I64' (9.2233720368548e+18 is out of range for int64)"},
        {"U64(-1)", "error: bad argument #1 to 'U64' (-1 is out of range for uint64)"},
        {"U64(2^63)", "float 9.2233720368548e+18"},  // beyond the Lua integers: pushed back as a float
        {"F32(1.5)", "float 1.5"},
        {"F32(1e300)", "error: bad argument #1 to 'F32' (1e+300 is out of range for float)"},
        {"F64(3)", "float 3.0"},
        {"F64('0x10')", "float 16.0"},
        {"F64(true)", "error: bad argument #1 to 'F64' (number expected, got boolean)"},
        {"Bool(false)", "boolean false"},
        {"Bool(1)", "error: bad argument #1 to 'Bool' (boolean expected, got number)"},
        {"Bool()", "error: bad argument #1 to 'Bool' (boolean expected, got no value)"},
        {"#Str('a\\0b')", "integer 3"},
        {"Str(12)", "string 12"},
        {"Str({})", "error: bad argument #1 to 'Str' (string expected, got table)"},
        {"View('abc')", "string abc"},
        {"CStr('abc')", "string abc"},
        {"Bytes('\\0\\255') == '\\0\\255'", "boolean true"},
        {"Bytes(5)", "error: bad argument #1 to 'Bytes' (string expected, got number)"},
        {"Opt()", "nil nil"},
        {"Opt(nil)", "nil nil"},
        {"Opt(3)", "integer 3"},
        {"Opt('x')", "error: bad argument #1 to 'Opt' (number expected, got string)"},
        {"Enum(2)", "integer 2"},
        {"Enum(40000)", "error: bad argument #1 to 'Enum' (40000 is out of range for int16)"},
    };
    for (const Case& c : cases) {
        const std::string got = Describe(c.expr);
        const std::string want = c.outcome;
        // An expected error is checked in two steps, first the prefix and then the text after its
        // 7 characters, found anywhere in the message. That leaves room for a script position in
        // between.
        if (want.rfind("error: ", 0) == 0) {
            EXPECT_EQ(got.rfind("error: ", 0), 0u) << c.expr << " gave " << got;
            EXPECT_NE(got.find(want.substr(7)), std::string::npos) << c.expr << " gave " << got;
        } else {
            EXPECT_EQ(got, want) << c.expr;
        }
    }
}

TEST_F(Conversions, ErrorsCarryTheScriptPosition) {
    EXPECT_EQ(RunError("\n\nI32({})"), "test:3: bad argument #1 to 'I32' (number expected, got table)");
}

TEST_F(Conversions, ListsAndMapsAreCopiedAsTables) {
    RegisterFunction(L, "SumList", [](const std::vector<int>& v) {
        int s = 0;
        for (int x : v) s += x;
        return s;
    });
    RegisterFunction(L, "MakeList", [] { return std::vector<std::string>{"a", "b"}; });
    RegisterFunction(L, "MapText", [](const std::map<std::string, int>& m) {
        std::string s;
        // std::map iterates in key order, so the text is the same whatever order Lua walks the
        // table in.
        for (const auto& [k, v] : m) s += k + "=" + std::to_string(v) + ";";
        return s;
    });
    // Containers nest: each map value is itself a list and becomes an inner table.
    RegisterFunction(L, "MakeMap", [] { return std::map<std::string, std::vector<int>>{{"odd", {1, 3}}, {"even", {2}}}; });

    EXPECT_EQ(Eval("SumList({1, 2, 3})").AsInt(), 6);
    EXPECT_EQ(Eval("SumList({})").AsInt(), 0);
    // The message counts elements from 1, as Lua does, so 'x' is element 2.
    EXPECT_NE(RunError("SumList({1, 'x'})").find("bad argument #1 to 'SumList' (element 2: number expected, got string)"),
              std::string::npos);
    EXPECT_EQ(Eval("table.concat(MakeList(), ',')").AsString(), "a,b");
    EXPECT_EQ(Eval("MapText({b = 2, a = 1})").AsString(), "a=1;b=2;");
    EXPECT_NE(RunError("MapText({a = 'x'})").find("(field 'a': number expected, got string)"), std::string::npos);
    // A bad key has no field name to report, so the message gives the key's type instead.
    EXPECT_NE(RunError("MapText({[true] = 1})").find("(key (boolean): string expected, got boolean)"),
              std::string::npos);
    // odd[2] is 3 and even[1] is 2, which makes 5.
    EXPECT_EQ(Eval("MakeMap().odd[2] + MakeMap().even[1]").AsInt(), 5);
}

TEST_F(Conversions, ValuesKeepTheirKindAndScriptValuesTheirIdentity) {
    ValueList seen;
    RegisterFunction(L, "Keep", [&seen](const ValueList& args) { seen = args; });
    RegisterFunction(L, "Echo", [](const Value& v) { return v; });

    // Keep receives one table, whose six elements become the list. t and f are globals so that the
    // later chunk can compare them with what Echo returns.
    Run("t = {}; f = function() end; Keep({1, 2.5, 'a', true, t, f})");
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen[0].IsInt());
    EXPECT_TRUE(seen[1].IsDouble());
    EXPECT_EQ(seen[2].AsString(), "a");
    EXPECT_TRUE(seen[3].AsBool());
    EXPECT_TRUE(seen[4].IsScript());
    // Both t and f arrive as script values; the cast tells them apart, as it succeeds only for the
    // function.
    EXPECT_NE(std::dynamic_pointer_cast<ScriptFunction>(seen[5].AsScript()), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ScriptFunction>(seen[4].AsScript()), nullptr);
    seen.clear();

    // A nil in place of the table is accepted and gives an empty list, not an error or a list
    // holding one nil.
    Run("Keep(nil)");
    EXPECT_TRUE(seen.empty());
    Run(R"(
        assert(rawequal(Echo(t), t) and rawequal(Echo(f), f))
        assert(math.type(Echo(3)) == "integer" and math.type(Echo(3.0)) == "float")
        assert(Echo(nil) == nil and Echo("s") == "s")
    )");
}

TEST_F(Conversions, HostValuesInValuesUseTheRegisteredPusher) {
    ClassBuilder<Point>(L, "Point").Field("x", &Point::x);
    // A Value hides its C++ type from the compiler, so the pusher has to be registered for the
    // type it holds. ClassBuilder describes the class to Lua, and this call makes Point usable
    // inside a Value.
    RegisterAnyType<Point>();
    RegisterFunction(L, "Shared", [] { return Value::Host(std::make_shared<Point>(Point{3, 4})); });
    RegisterFunction(L, "Copy", [] { return Value::Host(Point{5, 6}); });
    // This test registers no pusher for this vector type, so pushing the result raises an error
    // that names the type.
    RegisterFunction(L, "Unknown", [] { return Value::Host(std::vector<double>{1.0}); });
    // Shared() holds its Point by shared pointer and Copy() by value, yet both are read alike: 3 +
    // 5 is 8.
    EXPECT_EQ(Eval("Shared().x + Copy().x").AsInt(), 8);
    EXPECT_NE(RunError("Unknown()").find("no Lua conversion for host value of type std::vector<double"),
              std::string::npos);
}

TEST_F(Conversions, CallbacksFromLuaFunctionsAndHostDelegates) {
    // A Lua nil arrives as an empty std::function, which must be tested before the call; here it
    // gives -1.
    RegisterFunction(L, "Apply", [](const std::function<int(int)>& f, int x) { return f ? f(x) : -1; });
    RegisterFunction(L, "Adder", [](int n) { return std::function<int(int)>([n](int x) { return x + n; }); });

    EXPECT_EQ(Eval("Apply(function(x) return x * 2 end, 21)").AsInt(), 42);
    EXPECT_EQ(Eval("Apply(nil, 1)").AsInt(), -1);
    EXPECT_EQ(Eval("Adder(2)(40)").AsInt(), 42);
    // The host function goes out to Lua and comes back as a callback: 5 + 10 is 15.
    EXPECT_EQ(Eval("Apply(Adder(10), 5)").AsInt(), 15);
    // The callback's result is converted on its way back to C++, so a wrong type there is reported
    // as a bad result, not a bad argument.
    EXPECT_NE(RunError("Apply(function(x) return 'no' end, 1)").find("bad result #1 (number expected, got string)"),
              std::string::npos);
}

TEST_F(Conversions, ByteViewsAndTuples) {
    // Static storage lets the captureless lambdas name the array and keeps its bytes in place for
    // the whole test.
    static const std::uint8_t blob[] = {0, 1, 2, 255};
    RegisterFunction(L, "Blob", [] { return ByteView(blob, sizeof blob); });
    RegisterFunction(L, "Length", [](ByteView v) { return v.size(); });
    RegisterFunction(L, "Pair", [] { return std::tuple<int, std::string>(7, "seven"); });
    EXPECT_EQ(Eval("Length(Blob())").AsInt(), 4);
    // Lua counts bytes from 1, so byte 4 is the last one, 255. The zero at the front does not end
    // the string.
    EXPECT_EQ(Eval("Blob():byte(4)").AsInt(), 255);
    // A tuple becomes separate Lua results, not a table, so select counts two.
    EXPECT_EQ(Eval("select('#', Pair())").AsInt(), 2);
    EXPECT_EQ(Eval("select(2, Pair())").AsString(), "seven");
}

}  // namespace
}  // namespace velora
