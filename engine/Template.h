// Object templates and scene files share one JSON schema:
//
//   {"name": "Panel", "active": true,
//    "components": [{"type": "LayoutRect", "sizeDelta": [200, 80]},
//                   {"type": "Button", "enabled": true, "target": {"ref": "Label"}}],
//    "children": [{"name": "Label", ...}]}
//
// "Transform" and "LayoutRect" entries set the object's own placement; any other "type" goes through
// the ComponentRegistry, and the rest of the entry becomes the component's fields ("enabled" is the
// engine's). References are paths relative to the root of the file (see Fields.h). A scene file is a
// tree whose root stands for the scene: its children become the scene's root objects, its own name
// and components are not used, and reference paths start with the name of a root object.
//
// Building is in three passes: make every object and component (inactive, detached), apply every
// component's fields (so references can point anywhere in the tree), then place the tree and run
// Awake/OnEnable in tree order. Cloning a live object goes the same way, with each component's
// Serialize output as its fields: {"ref"} references into the cloned tree are mapped onto the copy,
// references outside it keep their target, and a plain string path is looked up again from the
// copy's root. Only registered component types can be cloned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Fields.h"

namespace velora {

class SceneObject;

struct TemplateComponent {
    std::string type;
    bool enabled = true;
    std::shared_ptr<const FieldValue> fields;  // an Object; shared with components built from it
};

struct TemplateNode {
    std::string name;
    bool active = true;
    std::vector<TemplateComponent> components;
    std::vector<TemplateNode> children;
};

class Template {
public:
    // nullptr with a one-line message naming the template on malformed input.
    static std::shared_ptr<const Template> Parse(std::string_view json, std::string name, std::string* error);
    static std::shared_ptr<const Template> LoadFile(const std::string& path, std::string* error);

    const std::string& Name() const { return name_; }
    const TemplateNode& Root() const { return root_; }

private:
    std::string name_;
    TemplateNode root_;
};

// A copy of the template's tree under parent (or as a root of the active scene), named
// "<name>(Clone)". Unknown component types are logged and skipped.
SceneObject* Instantiate(const Template& source, SceneObject* parent = nullptr);
// A copy of a live object tree, named "<name>(Clone)", under parent or as a root of the active scene.
// Local placement is copied as is.
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr);

}  // namespace velora
