// Classes, statics, instances, properties, fields, enums, nested names and inheritance as scripts see
// them.
#include "bind_fixture.h"

namespace velora {
namespace {

struct TestConfig {
    static inline bool NeedHotFix = false;
    static inline int HotfixVersion = 0;
    static inline const int GameFrameRate = 30;
    static inline std::string root = "/data";
    static std::string DataPath() { return root + "/velora/"; }
    static const std::string& Root() { return root; }
    static void SetRoot(std::string r) { root = std::move(r); }
    static int Twice(int x) { return 2 * x; }
};

struct Item {
    Item(std::string n, int c) : name(std::move(n)), count(c) {}
    std::string name;
    int count = 0;
    const int id = 42;
    int Add(int n) { return count += n; }
    std::string Describe() const { return name + " x" + std::to_string(count); }
    std::string Label() const { return "<" + name + ">"; }
    void SetLabel(const std::string& l) { name = l.substr(1, l.size() - 2); }
};

enum class NetType { net_Test_In = 0, net_Test_Out = 1 };
enum GameEventType { G_Base = 0, G_NetStatus = 10, Res_UpdateStatus = 7000 };

struct Boot {
    static inline NetType serverNetType = NetType::net_Test_In;
};

struct Packet {
    static int HeaderSize() { return 16; }
};

struct Shape {
    virtual ~Shape() = default;
    virtual std::string Kind() const { return "shape"; }
    int Sides() const { return sides; }
    static std::string Family() { return "shapes"; }
    static inline int registry = 1;
    int sides = 0;
};

struct Square : Shape {
    Square() { sides = 4; }
    std::string Kind() const override { return "square"; }
    double Area(double side) const { return side * side; }
};

class ClassBinding : public LuaBindTest {};

TEST_F(ClassBinding, StaticMembersReadAndWriteTheHost) {
    TestConfig::NeedHotFix = false;
    TestConfig::HotfixVersion = 0;
    TestConfig::root = "/data";
    ClassBuilder<TestConfig>(L, "TestConfig")
        .Static("Twice", &TestConfig::Twice)
        .StaticField("NeedHotFix", &TestConfig::NeedHotFix)
        .StaticField("HotfixVersion", &TestConfig::HotfixVersion)
        .StaticField("GameFrameRate", &TestConfig::GameFrameRate)
        .StaticProperty("DataPath", &TestConfig::DataPath)
        .StaticProperty("Root", &TestConfig::Root, &TestConfig::SetRoot);

    Run(R"(
        assert(TestConfig.Twice(21) == 42)
        assert(TestConfig.NeedHotFix == false)
        TestConfig.NeedHotFix = true
        TestConfig.HotfixVersion = 5
        assert(TestConfig.GameFrameRate == 30)
        TestConfig.Root = "/sdcard"
    )");
    EXPECT_TRUE(TestConfig::NeedHotFix);
    EXPECT_EQ(TestConfig::HotfixVersion, 5);
    EXPECT_EQ(Eval("TestConfig.DataPath").AsString(), "/sdcard/velora/");
    TestConfig::HotfixVersion = 9;
    EXPECT_EQ(Eval("TestConfig.HotfixVersion").AsInt(), 9);

    EXPECT_NE(RunError("TestConfig.GameFrameRate = 60").find("TestConfig.GameFrameRate is read-only"), std::string::npos);
    EXPECT_NE(RunError("TestConfig.DataPath = 'x'").find("TestConfig.DataPath is read-only"), std::string::npos);
    EXPECT_NE(RunError("TestConfig.NeedHotfix = true").find("TestConfig has no static member 'NeedHotfix'"),
              std::string::npos);
    EXPECT_TRUE(Eval("TestConfig.Missing == nil").AsBool());
    EXPECT_NE(RunError("TestConfig.HotfixVersion = 'five'").find("number expected, got string"), std::string::npos);
}

TEST_F(ClassBinding, InstanceMethodsPropertiesAndFields) {
    ClassBuilder<Item>(L, "Item")
        .Constructor<std::string, int>()
        .Method("Add", &Item::Add)
        .Method("Describe", &Item::Describe)
        .Property("label", &Item::Label, &Item::SetLabel)
        .Field("name", &Item::name)
        .Field("count", &Item::count)
        .Field("id", &Item::id)
        .Static("Total", [](const Item& a, const Item& b) { return a.count + b.count; });

    Run(R"(
        local it = Item("apple", 2)
        assert(it:Add(3) == 5)
        assert(it.count == 5)
        it.name = "pear"
        assert(it:Describe() == "pear x5")
        assert(it.label == "<pear>")
        it.label = "<fig>"
        assert(it.name == "fig")
        assert(it.id == 42)
        assert(it.missing == nil)
        local other = Item.New("kiwi", 10)
        assert(Item.Total(it, other) == 15)
    )");
    EXPECT_NE(RunError("Item('a', 1).id = 7").find("Item.id is read-only"), std::string::npos);
    EXPECT_NE(RunError("Item('a', 1).nope = 7").find("Item has no member 'nope'"), std::string::npos);
}

TEST_F(ClassBinding, ObjectsComeBackToTheHostByReference) {
    ClassBuilder<Item>(L, "Item").Constructor<std::string, int>().Field("count", &Item::count);
    Item* seen = nullptr;
    RegisterFunction(L, "Bump", [&seen](Item& it) {
        seen = &it;
        it.count += 1;
    });
    Run("it = Item('a', 1); Bump(it); Bump(it)");
    EXPECT_EQ(Eval("it.count").AsInt(), 3);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->name, "a");
    Run("it = nil");
}

TEST_F(ClassBinding, EnumsNestedTypesAndConstants) {
    Boot::serverNetType = NetType::net_Test_In;
    RegisterEnum<GameEventType>(L, "GameEventType",
                                {{"G_Base", G_Base}, {"G_NetStatus", G_NetStatus}, {"Res_UpdateStatus", Res_UpdateStatus}});
    // A nested enum registered before its outer class: the class adopts the table.
    RegisterEnum<NetType>(L, "MainGame.NetType",
                          {{"net_Test_In", NetType::net_Test_In}, {"net_Test_Out", NetType::net_Test_Out}});
    ClassBuilder<Boot>(L, "MainGame").StaticField("serverNetType", &Boot::serverNetType).Constant("Version", 3);
    ClassBuilder<Packet>(L, "Caravel.Net.Packet").Static("HeaderSize", &Packet::HeaderSize);

    Run(R"(
        assert(GameEventType.Res_UpdateStatus == 7000)
        assert(math.type(GameEventType.G_NetStatus) == "integer")
        assert(MainGame.NetType.net_Test_Out == 1)
        assert(MainGame.Version == 3)
        assert(MainGame.serverNetType == MainGame.NetType.net_Test_In)
        MainGame.serverNetType = MainGame.NetType.net_Test_Out
        assert(Caravel.Net.Packet.HeaderSize() == 16)
    )");
    EXPECT_EQ(Boot::serverNetType, NetType::net_Test_Out);
    // Enum parameters take any value of the underlying type (event ids are an open set).
    Run("MainGame.serverNetType = 5");
    EXPECT_EQ(static_cast<int>(Boot::serverNetType), 5);
}

TEST_F(ClassBinding, NamesTakenByOtherValuesAreRefused) {
    Run("Taken = 5");
    EXPECT_THROW(ClassBuilder<Packet>(L, "Taken.Packet"), std::runtime_error);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ClassBinding, DerivedClassesSeeBaseMembersWhateverTheRegistrationOrder) {
    ClassBuilder<Square>(L, "Square").Base<Shape>().Constructor<>().Method("Area", &Square::Area);
    ClassBuilder<Shape>(L, "Shape")
        .Method("Kind", &Shape::Kind)
        .Method("Sides", &Shape::Sides)
        .Field("sides", &Shape::sides)
        .Static("Family", &Shape::Family)
        .StaticField("registry", &Shape::registry);
    RegisterFunction(L, "SidesOf", [](const Shape& s) { return s.Sides(); });
    RegisterFunction(L, "AreaOf", [](const Square& s) { return s.Area(2); });
    RegisterFunction(L, "PlainShape", [] { return Shape(); });

    Run(R"(
        local s = Square()
        assert(s:Kind() == "square")
        assert(s:Sides() == 4)
        s.sides = 5
        assert(s:Sides() == 5 and s.sides == 5)
        assert(s:Area(3) == 9)
        assert(Square.Family() == "shapes")
        Square.registry = 7
        assert(Shape.registry == 7)
        assert(SidesOf(s) == 5)
        assert(s:Kind() == "square")  -- second lookup: the cached inherited method
    )");
    EXPECT_EQ(Shape::registry, 7);
    EXPECT_NE(RunError("AreaOf(PlainShape())").find("bad argument #1 to 'AreaOf' (Square expected, got Shape)"),
              std::string::npos);
}

TEST_F(ClassBinding, CallingAMethodWithADotIsAClearError) {
    ClassBuilder<Item>(L, "Item").Constructor<std::string, int>().Method("Add", &Item::Add);
    EXPECT_NE(RunError("local it = Item('a', 1); it.Add(5)").find("bad self to 'Item.Add' (Item expected, got number)"),
              std::string::npos);
}

}  // namespace
}  // namespace velora
