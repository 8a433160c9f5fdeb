/*
 * Turns JSON text into a Template, instantiates it into live object trees and clones those trees
 * again, checking names, fields, references and wake order at each stage. Most tests start from
 * one shared dialog, whose Probe components record in a journal which callbacks ran, while the
 * fixture collects errors and warnings. Instantiating leaves log lines and journal entries behind,
 * so a test that goes on to clone must clear them before it checks what the clone did. Parsing
 * alone is tested without an engine, because a malformed template yields an error string and no
 * objects.
 */
#include <gtest/gtest.h>

#include "engine/Scene.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRect.h"
#include "template_probe.h"

namespace velora::test {
namespace {

using TemplateTest = ProbeTest;

// The tests depend on details of this text. Body is inactive and the probe on Ok is disabled,
// which decides what wakes and when. "Nope" and "Missing" resolve to nothing, and each costs
// exactly one log line. References appear both as plain path strings and as ref objects.
constexpr const char* kDialog = R"({
  "name": "Dialog",
  "components": [
    {"type": "LayoutRect", "sizeDelta": [300, 200], "pivot": [0, 1]},
    {"type": "Probe", "label": "root", "count": 3, "speed": 1.5, "flag": true,
     "target": {"ref": "Body/Ok"}, "peer": {"ref": "Body/Ok", "component": "Probe"},
     "items": ["Body", {"ref": "Body/Ok"}, "Missing"]},
    {"type": "Nope", "x": 1}
  ],
  "children": [
    {"name": "Body", "active": false, "children": [
      {"name": "Ok", "components": [
        {"type": "Transform", "position": [1, 2, 3], "scale": [2, 2, 2]},
        {"type": "Probe", "label": "ok", "enabled": false, "target": {"ref": ""}}]}]}
  ]})";

// Uses EXPECT because ASSERT can only return from a void function. After a failed parse the
// message is recorded and the caller still receives null.
std::shared_ptr<const Template> ParseOrFail(const char* json, const char* name = "ui/Dialog") {
    std::string error;
    auto t = Template::Parse(json, name, &error);
    EXPECT_NE(t, nullptr) << error;
    return t;
}

TEST_F(TemplateTest, InstantiateBuildsTheTreeWithFieldsAndReferences) {
    auto t = ParseOrFail(kDialog);
    ASSERT_TRUE(t);
    SceneObject* root = Instantiate(*t);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "Dialog(Clone)");
    EXPECT_EQ(root->GetScene(), &engine->ActiveScene());
    SceneObject* body = root->Find("Body");
    SceneObject* ok = root->Find("Body/Ok");
    ASSERT_TRUE(body && ok);
    EXPECT_FALSE(body->ActiveSelf());
    // Ok sets no active flag of its own; it is inactive through Body.
    EXPECT_FALSE(ok->ActiveInHierarchy());

    auto* p = root->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->label, "root");
    EXPECT_EQ(p->count, 3);
    EXPECT_DOUBLE_EQ(p->speed, 1.5);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->target, ok);
    EXPECT_EQ(p->peer, ok->GetComponent<Probe>());
    // A name that finds no object keeps its slot as null, so the other items do not shift.
    EXPECT_EQ(p->items, (std::vector<SceneObject*>{body, ok, nullptr}));
    EXPECT_EQ(p->awakeSaw, "Ok");  // references are resolved before any Awake

    auto* q = ok->GetComponent<Probe>();
    EXPECT_FALSE(q->Enabled());
    EXPECT_EQ(q->target, root);
    EXPECT_EQ(ok->GetTransform().LocalPosition(), (Vec3{1, 2, 3}));
    EXPECT_EQ(ok->GetTransform().LocalScale(), (Vec3{2, 2, 2}));
    ASSERT_NE(root->GetLayoutRect(), nullptr);
    EXPECT_EQ(root->GetLayoutRect()->Size(), (Vec2{300, 200}));
    EXPECT_EQ(root->GetLayoutRect()->Pivot(), (Vec2{0, 1}));

    // Only the active part woke; the unknown type was named and skipped.
    EXPECT_EQ(Take(), (Journal{"Awake:root", "OnEnable:root"}));
    ASSERT_EQ(errors.size(), 1u);
    // Entries count from one: Nope is the third component of Dialog.
    EXPECT_EQ(errors[0],
              "template 'ui/Dialog': unknown component type \"Nope\" (entry 3 of object 'Dialog'); skipped");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("reference \"Missing\" in field \"items\" names no object"), std::string::npos);
    // The warning names the live instance with its suffix, while the error above names the object
    // as written in the template.
    EXPECT_NE(warnings[0].find("object 'Dialog(Clone)'"), std::string::npos);

    // Ok's probe wakes here for the first time, but as it is disabled no OnEnable follows.
    body->SetActive(true);
    EXPECT_EQ(Take(), (Journal{"Awake:ok"}));
}

TEST_F(TemplateTest, InstancesAreIndependentAndCanGoUnderAParent) {
    auto t = ParseOrFail(kDialog);
    SceneObject* holder = SceneObject::Create("Holder");
    SceneObject* a = Instantiate(*t, holder);
    SceneObject* b = Instantiate(*t, holder);
    EXPECT_EQ(holder->Children(), (std::vector<SceneObject*>{a, b}));
    // Had the two instances shared references, b's target would lie in a's tree and be gone after
    // the next step.
    EXPECT_EQ(b->GetComponent<Probe>()->target, b->Find("Body/Ok"));
    Object::DestroyImmediate(a);
    EXPECT_EQ(b->GetComponent<Probe>()->target->Name(), "Ok");
}

TEST_F(TemplateTest, CloningALiveTreeMapsInnerReferencesAndKeepsOuterOnes) {
    auto t = ParseOrFail(kDialog);
    SceneObject* original = Instantiate(*t);
    SceneObject* elsewhere = SceneObject::Create("Elsewhere");
    auto* p = original->GetComponent<Probe>();
    p->runtime = 42;
    p->outside = elsewhere;
    original->GetLayoutRect()->SetAnchoredPosition({7, 8});
    // Discards what the first instantiation logged and recorded, so that the checks below see the
    // clone alone.
    errors.clear();
    Take();

    SceneObject* copy = Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    // The suffix goes onto the source's current name, so it piles up with each generation.
    EXPECT_EQ(copy->Name(), "Dialog(Clone)(Clone)");
    auto* c = copy->GetComponent<Probe>();
    ASSERT_NE(c, nullptr);
    // Probe::Serialize does not write label itself, yet a probe built from a template keeps it
    // when cloned. A label set in code is lost, as the next test shows.
    EXPECT_EQ(c->label, "root");
    EXPECT_EQ(c->target, copy->Find("Body/Ok"));        // inside the tree: the copy's object
    EXPECT_EQ(c->peer, copy->Find("Body/Ok")->GetComponent<Probe>());
    EXPECT_EQ(c->items, (std::vector<SceneObject*>{copy->Find("Body"), copy->Find("Body/Ok"), nullptr}));
    EXPECT_EQ(c->runtime, 42);
    EXPECT_EQ(c->outside, elsewhere);                     // outside the tree: the same object
    EXPECT_EQ(copy->GetLayoutRect()->AnchoredPosition(), (Vec2{7, 8}));
    EXPECT_FALSE(copy->Find("Body")->ActiveSelf());
    EXPECT_FALSE(copy->Find("Body/Ok")->GetComponent<Probe>()->Enabled());
    EXPECT_EQ(Take(), (Journal{"Awake:root", "OnEnable:root"}));

    // A part of the tree: its reference to the original root lies outside, so it stays.
    SceneObject* okCopy = Instantiate(*original->Find("Body/Ok"), copy);
    EXPECT_EQ(okCopy->GetComponent<Probe>()->target, original);
    EXPECT_EQ(okCopy->GetTransform().LocalScale(), (Vec3{2, 2, 2}));

    // A clone of a clone still maps.
    SceneObject* again = Instantiate(*copy);
    // By now copy also has okCopy as a direct child; the path through Body must still lead to the
    // inner Ok.
    EXPECT_EQ(again->GetComponent<Probe>()->target, again->Find("Body/Ok"));
    // The unknown Nope entry left no component on the original, so the clones have nothing to
    // report.
    EXPECT_TRUE(errors.empty());
}

TEST_F(TemplateTest, CloningSkipsUnregisteredComponentsWithAnError) {
    SceneObject* o = SceneObject::Create("O");
    Record(o, "R");  // Recorder is not in the registry
    o->AddComponent<Probe>()->label = "set in code";
    SceneObject* copy = Instantiate(*o);
    EXPECT_EQ(copy->GetComponent<Recorder>(), nullptr);
    ASSERT_NE(copy->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Probe>()->label, "");  // not serialized, so not copied
    EXPECT_TRUE(Logged("component type Recorder is not registered"));
}

TEST(TemplateParse, MalformedInputGivesOneLineNamingTheTemplate) {
    // Builds 301 nested children arrays and closes them all, so the JSON is well formed and can be
    // refused for its depth alone.
    std::string deep = "{\"children\":[";
    for (int i = 0; i < 300; ++i) deep += "{\"children\":[";
    for (int i = 0; i < 300; ++i) deep += "]}";
    deep += "]}";
    const std::pair<std::string, std::string> cases[] = {
        {"{", "not valid JSON at line 1, column 2 (byte 1): Missing a name for object member."},
        {"[]", "an object entry must be a JSON object"},
        {R"({"children": 3})", "\"children\" must be an array"},
        {R"({"components": [{"x": 1}]})", "needs a \"type\" string"},
        {R"({"components": {}})", "\"components\" must be an array"},
        {R"({"active": "yes"})", "\"active\" must be true or false"},
        {R"({"name": 5})", "\"name\" must be a string"},
        {deep, "nested too deeply"},
    };
    for (auto& [json, part] : cases) {
        SCOPED_TRACE(part);
        std::string error;
        EXPECT_EQ(Template::Parse(json, "bad", &error), nullptr);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix check.
        EXPECT_EQ(error.rfind("template 'bad'", 0), 0u) << error;
        EXPECT_NE(error.find(part), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(Template::LoadFile("/nonexistent/x.prefab", &error), nullptr);
    EXPECT_NE(error.find("'/nonexistent/x.prefab' cannot be read"), std::string::npos);
}

TEST_F(TemplateTest, WrongFieldKindsWarnAndKeepTheDefault) {
    auto t = ParseOrFail(R"({"name": "W", "components": [{"type": "Probe", "count": "three", "flag": 1}]})");
    SceneObject* o = Instantiate(*t);
    auto* p = o->GetComponent<Probe>();
    EXPECT_EQ(p->count, 0);
    // The number 1 is accepted as true without complaint; the single warning below belongs to
    // count.
    EXPECT_TRUE(p->flag);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("field \"count\" should be an integer"), std::string::npos);
    EXPECT_NE(warnings[0].find("component Probe"), std::string::npos);
}

TEST_F(TemplateTest, ComponentsCanBeAddedByRegisteredName) {
    SceneObject* o = SceneObject::Create("O");
    EXPECT_NE(o->AddComponent("Probe"), nullptr);
    // Lookup by registered name and by C++ type must reach the same instance.
    EXPECT_EQ(o->GetComponent("Probe"), o->GetComponent<Probe>());
    EXPECT_EQ(o->AddComponent("NoSuchType"), nullptr);
    EXPECT_TRUE(Logged("unknown component type \"NoSuchType\""));
}

}  // namespace
}  // namespace velora::test
