// A particle effect placed in the UI. The host does not simulate particles: the component marks the
// object as an effect so that layout helpers (aspect scaling) can find it; its scale lives on its
// Transform like any object's.
#pragma once

#include "engine/Component.h"

namespace velora {

class ParticleSystem : public Component {
public:
    std::string TypeName() const override { return "ParticleSystem"; }
    bool playOnAwake = true;

    void Deserialize(const Fields& fields) override { playOnAwake = fields.GetBool("playOnAwake", true); }
    void Serialize(FieldWriter& out) const override {
        Component::Serialize(out);
        out.SetBool("playOnAwake", playOnAwake);
    }
};

}  // namespace velora
