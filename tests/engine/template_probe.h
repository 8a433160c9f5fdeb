// A registered component with fields of every kind, for template, clone and scene tests.
#pragma once

#include "engine/ComponentRegistry.h"
#include "engine/Fields.h"
#include "engine_fixture.h"

namespace velora::test {

class Probe : public Component {
public:
    // Shared by all probes and not owned. It is null outside a ProbeTest, and the callbacks below
    // then record nothing.
    static inline Journal* journal = nullptr;

    std::string label;
    std::int64_t count = 0;
    double speed = 0;
    bool flag = false;
    SceneObject* target = nullptr;
    Probe* peer = nullptr;
    std::vector<SceneObject*> items;
    // Name of target at the moment Awake ran, so a test can tell whether references were already
    // resolved by then.
    std::string awakeSaw;
    // Run-time state, written by Serialize so that clones carry it.
    int runtime = 0;
    const Object* outside = nullptr;

    void Deserialize(const Fields& f) override {
        label = f.GetString("label");
        count = f.GetInt("count");
        speed = f.GetFloat("speed");
        flag = f.GetBool("flag");
        target = f.GetRef("target");
        peer = f.GetComponentRef<Probe>("peer");
        items = f.GetRefList("items");
        runtime = static_cast<int>(f.GetInt("runtime"));
        outside = f.GetRef("outside");
    }
    // Writes only the two run-time fields, and only when set. The other fields are left out, so a
    // label assigned in code does not reach a clone.
    void Serialize(FieldWriter& out) const override {
        Component::Serialize(out);
        if (runtime) out.SetInt("runtime", runtime);
        if (outside) out.SetRef("outside", outside);
    }
    void Awake() override {
        awakeSaw = target ? target->Name() : "<none>";
        if (journal) journal->push_back("Awake:" + label);
    }
    void OnEnable() override {
        if (journal) journal->push_back("OnEnable:" + label);
    }
    void OnDestroy() override {
        if (journal) journal->push_back("OnDestroy:" + label);
    }
};

class ProbeTest : public EngineTest {
protected:
    ProbeTest() {
        ComponentRegistry::Global().Register<Probe>("Probe");
        Probe::journal = &journal;
    }
    // Runs before the base fixture is torn down, so a probe destroyed after this point does not
    // write to a journal that is going away.
    ~ProbeTest() override { Probe::journal = nullptr; }
};

}  // namespace velora::test
