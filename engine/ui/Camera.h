// The UI camera: found by name and type, it has no rendering role (the screen-space canvases draw
// themselves over the whole screen).
#pragma once

#include "engine/Component.h"

namespace velora {

class Camera : public Component {
public:
    std::string TypeName() const override { return "Camera"; }

    bool orthographic = true;
    float depth = 0;

    void Deserialize(const Fields& fields) override {
        orthographic = fields.GetBool("orthographic", true);
        depth = static_cast<float>(fields.GetFloat("depth", 0));
    }
    void Serialize(FieldWriter& out) const override {
        Component::Serialize(out);
        out.SetBool("orthographic", orthographic);
        out.SetFloat("depth", depth);
    }
};

}  // namespace velora
