// Template parsing (RapidJSON stays in this file) and the tree builder behind Instantiate and scene
// loads. See Template.h for the schema and the three build passes.
#include "engine/Template.h"

#include <rapidjson/document.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/Component.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/JsonError.h"
#include "engine/JsonInput.h"
#include "engine/Log.h"
#include "engine/LogText.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

// --- parsing ----------------------------------------------------------------------------------

namespace {

// The count runs on through fields: a component's field values start one deeper than their node,
// so nodes and field nesting share this one limit.
constexpr int kMaxDepth = 256;  // deeper files are refused rather than risking the stack

// Turns a RapidJSON tree into TemplateNodes. The first failure sets error and ends the walk with
// false, leaving the node half filled, so the caller must drop it.
class Parser {
public:
    explicit Parser(const std::string& name) : name_(name) {}
    std::string error;

    // where is the path of the parent object, empty for the root; it serves only the error
    // messages.
    bool Node(const rapidjson::Value& v, TemplateNode& node, const std::string& where, int depth) {
        if (depth > kMaxDepth) return Fail(where, "objects are nested too deeply");
        if (!v.IsObject()) return Fail(where, "an object entry must be a JSON object");
        if (auto it = v.FindMember("name"); it != v.MemberEnd()) {
            if (!it->value.IsString()) return Fail(where, "\"name\" must be a string");
            node.name.assign(it->value.GetString(), it->value.GetStringLength());
        }
        // The root gives 'Panel' in quotes and its child Label gives 'Panel'/Label. The name has
        // to be read first, so a bad "name" is reported under the parent's path.
        std::string here = where.empty() ? "'" + node.name + "'" : where + "/" + node.name;
        if (auto it = v.FindMember("active"); it != v.MemberEnd()) {
            if (!it->value.IsBool()) return Fail(here, "\"active\" must be true or false");
            node.active = it->value.GetBool();
        }
        if (auto it = v.FindMember("components"); it != v.MemberEnd()) {
            if (!it->value.IsArray()) return Fail(here, "\"components\" must be an array");
            int index = 0;
            for (auto& entry : it->value.GetArray()) {
                std::string at = here + " component " + std::to_string(index++);
                if (!entry.IsObject()) return Fail(at, "a component entry must be a JSON object");
                auto type = entry.FindMember("type");
                if (type == entry.MemberEnd() || !type->value.IsString())
                    return Fail(at, "a component entry needs a \"type\" string");
                TemplateComponent c;
                c.type.assign(type->value.GetString(), type->value.GetStringLength());
                auto fields = std::make_shared<FieldValue>(FieldValue::MakeObject());
                for (auto& m : entry.GetObject()) {
                    std::string key(m.name.GetString(), m.name.GetStringLength());
                    // "type" and "enabled" are taken out here, so a component never finds them
                    // among its own fields.
                    if (key == "type") continue;
                    if (key == "enabled") {
                        if (!m.value.IsBool()) return Fail(at, "\"enabled\" must be true or false");
                        c.enabled = m.value.GetBool();
                        continue;
                    }
                    FieldValue value;
                    if (!Value(m.value, value, at, depth + 1)) return false;
                    fields->members.emplace_back(std::move(key), std::move(value));
                }
                c.fields = std::move(fields);
                node.components.push_back(std::move(c));
            }
        }
        if (auto it = v.FindMember("children"); it != v.MemberEnd()) {
            if (!it->value.IsArray()) return Fail(here, "\"children\" must be an array");
            for (auto& child : it->value.GetArray()) {
                // The child is parsed in place. The reference to back() stays valid because the
                // recursion grows only the child's own vectors, not this one.
                node.children.emplace_back();
                if (!Node(child, node.children.back(), here, depth + 1)) return false;
            }
        }
        return true;
    }

private:
    bool Value(const rapidjson::Value& v, FieldValue& out, const std::string& at, int depth) {
        if (depth > kMaxDepth) return Fail(at, "fields are nested too deeply");
        if (v.IsNull()) {
            out = {};
        } else if (v.IsBool()) {
            out = FieldValue::Bool(v.GetBool());
        } else if (v.IsInt64()) {
            // Integers are tested before numbers in general: 3 becomes an Int and 3.0 a Float. A
            // whole number too large for 64 signed bits, such as 9223372036854775808, falls
            // through to Float.
            out = FieldValue::Int(v.GetInt64());
        } else if (v.IsNumber()) {
            out = FieldValue::Float(v.GetDouble());
        } else if (v.IsString()) {
            out = FieldValue::String(std::string(v.GetString(), v.GetStringLength()));
        } else if (v.IsArray()) {
            out = FieldValue::MakeArray();
            for (auto& item : v.GetArray()) {
                out.items.emplace_back();
                if (!Value(item, out.items.back(), at, depth + 1)) return false;
            }
        } else if (IsRef(v)) {
            // IsRef has already checked that both values are strings. Without a "component" the
            // name stays empty, and Resolve then yields the object itself.
            auto component = v.FindMember("component");
            out = FieldValue::Ref(v["ref"].GetString(),
                                  component != v.MemberEnd() ? component->value.GetString() : "");
        } else {
            out = FieldValue::MakeObject();
            for (auto& m : v.GetObject()) {
                FieldValue member;
                if (!Value(m.value, member, at, depth + 1)) return false;
                out.members.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()),
                                         std::move(member));
            }
        }
        return true;
    }

    // Needs a JSON object; Value calls it after ruling out the other kinds. Only the exact shape
    // counts: {"ref": "A"} has one member and {"ref": "A", "component": "B"} two, so both are
    // references. {"ref": "A", "x": 1} has two members where one is expected and stays a plain
    // object, as does a "component" that is not a string.
    static bool IsRef(const rapidjson::Value& v) {
        auto ref = v.FindMember("ref");
        if (ref == v.MemberEnd() || !ref->value.IsString()) return false;
        auto component = v.FindMember("component");
        bool hasComponent = component != v.MemberEnd() && component->value.IsString();
        return v.MemberCount() == (hasComponent ? 2u : 1u);
    }

    // Returns false so that callers can return its result directly. Callers further up pass the
    // false on without touching the message, so the innermost place is the one named.
    bool Fail(const std::string& where, const std::string& what) {
        error = "template '" + name_ + "'" + (where.empty() ? "" : ", object " + where) + ": " + what;
        return false;
    }

    // Only a reference: the string must outlive the parser, which is why Parse hands over the
    // template's own name_.
    const std::string& name_;
};

}  // namespace

std::shared_ptr<const Template> Template::Parse(std::string_view json, std::string name, std::string* error) {
    rapidjson::Document doc;
    // Room for the reader's own object and field limits below, which name the place that is too deep.
    const JsonParseResult parsed = ParseOutsideJson(doc, json, 4 * kMaxDepth);
    // error may be null, in which case the message is dropped and the caller sees only the null
    // result.
    auto fail = [&](std::string message) -> std::shared_ptr<const Template> {
        if (error) *error = std::move(message);
        return nullptr;
    };
    if (!parsed)
        return fail("template '" + name + "': " + JsonErrorText(json, parsed.offset, parsed.message));
    auto t = std::make_shared<Template>();
    // The name may be moved only now, since the syntax error message above still reads it. From
    // here on messages take it from t->name_ through the parser.
    t->name_ = std::move(name);
    Parser parser(t->name_);
    // A failed walk drops t together with its half-filled root, so callers never get a partial
    // template.
    if (!parser.Node(doc, t->root_, "", 0)) return fail(parser.error);
    return t;
}

std::shared_ptr<const Template> Template::LoadFile(const std::string& path, std::string* error) {
    // Binary mode keeps the bytes as they are on disk, so the offset of a syntax error refers to
    // the real file contents.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "template file '" + path + "' cannot be read: " + std::strerror(errno);
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The path doubles as the template's name and so appears in later messages about it.
    return Parse(text.str(), path, error);
}

// --- building ---------------------------------------------------------------------------------

class TemplateBuilder {
public:
    // Component code runs while building (Deserialize, Serialize, then the hooks); what it destroys
    // must not be freed under the builder, so the build counts as a hook call.
    TemplateBuilder(Engine& engine, std::string source) : engine_(engine), source_(std::move(source)) {
        ++engine_.hookDepth_;
    }
    // Runs on every way out, exceptions included, so the depth is always given back. The builder
    // is a local of its callers, so the hooks run by Activate are covered as well.
    ~TemplateBuilder() { --engine_.hookDepth_; }
    // A copy would lower the hook depth a second time for a single increase.
    TemplateBuilder(const TemplateBuilder&) = delete;
    TemplateBuilder& operator=(const TemplateBuilder&) = delete;

    // Makes the tree, then stamps its root on the entries queued for it. If a first scene root
    // queues entries 0 to 2, the second starts at first = 3 and leaves those alone. Paths outside
    // scene files are looked up from this root.
    SceneObject* Build(const TemplateNode& node) {
        std::size_t first = pending_.size();
        SceneObject* root = BuildNode(node);
        for (std::size_t i = first; i < pending_.size(); ++i) pending_[i].root = root;
        roots_.push_back(root);
        return root;
    }

    // Like Build, but CloneNode also fills map_. The whole tree must be copied before ApplyFields,
    // or a reference to an object later in the tree would still lead to the original.
    SceneObject* Clone(const SceneObject& original) {
        std::size_t first = pending_.size();
        SceneObject* root = CloneNode(original);
        for (std::size_t i = first; i < pending_.size(); ++i) pending_[i].root = root;
        roots_.push_back(root);
        return root;
    }

    // References in a scene file start with the name of one of its root objects.
    void SetScenePaths() { scenePaths_ = true; }

    // Call once, after every Build or Clone, so that references can reach all trees made.
    // Component code that instantiates something from Deserialize gets a builder of its own, so
    // pending_ does not grow during the loop.
    void ApplyFields() {
        for (auto& p : pending_) {
            // The Deserialize of an earlier entry may have destroyed this component. Its memory is
            // still there to ask, because the build counts as a hook call.
            if (p.component->IsDestroyed()) continue;
            Context context(*this, p);
            Fields fields(p.fields.get(), &context);
            // A throwing component keeps whatever it had set so far, and the remaining entries are
            // still applied.
            try {
                p.component->Deserialize(fields);
            } catch (const std::exception& e) {
                Log::Exception(e.what(), "in Deserialize, " + context.Describe());
            } catch (...) {
                Log::Exception("unknown exception", "in Deserialize, " + context.Describe());
            }
            // Done even after an exception. Placement entries are not recorded, since CloneNode
            // reads those values from the live transform.
            if (p.record) p.component->recordedFields_ = Record(p, context);
        }
        pending_.clear();
    }

    // The scene counts only for a tree without a parent; under a parent it is ignored.
    void Place(SceneObject& root, SceneObject* parent, Scene* scene) {
        engine_.Attach(root, parent, parent ? nullptr : scene);
    }
    void Activate(SceneObject& root) { engine_.RefreshActive(root); }
    void Activate(const std::vector<SceneObject*>& roots) { engine_.RefreshActive(roots); }

private:
    // One component waiting for its fields. The component belongs to its object, so the pointer is
    // plain, while fields is shared with the template or holds a clone's snapshot.
    struct Pending {
        Component* component;
        std::shared_ptr<const FieldValue> fields;
        bool record;
        SceneObject* root = nullptr;
    };

    // Lets Fields resolve references for one pending entry, from that entry's root. It holds
    // references to the builder and the entry and lives for one turn of the ApplyFields loop, so
    // it must not be kept.
    class Context final : public FieldContext {
    public:
        Context(const TemplateBuilder& builder, const Pending& pending) : builder_(builder), pending_(pending) {}
        Object* Resolve(const FieldValue& ref) const override { return builder_.Resolve(ref, pending_.root); }
        std::string Describe() const override {
            std::string path = pending_.component->OwnerPtr() ? pending_.component->Owner().Path() : "";
            return "template '" + builder_.source_ + "', object '" + path + "', component " +
                   pending_.component->TypeName();
        }

    private:
        const TemplateBuilder& builder_;
        const Pending& pending_;
    };

    // Queues an object's components before those of its children, so fields are later applied
    // parent first. Nothing is attached to a scene here.
    SceneObject* BuildNode(const TemplateNode& node) {
        SceneObject* o = engine_.NewObject(node.name);
        // Written straight to the member, as enabled_ is below, so this pass starts no hooks; they
        // wait for Activate.
        o->activeSelf_ = node.active;
        int index = 0;
        for (auto& entry : node.components) {
            // Counted before any entry is skipped, so the message gives the position in the JSON
            // list, from 1: in [Transform, Foo] an unknown Foo is entry 2.
            ++index;
            // Placement entries make no new component; their fields go to the object's own
            // transform. EnsureLayoutRect must come before GetTransform, since the queued pointer
            // has to be the one valid after it.
            if (entry.type == "Transform" || entry.type == "LayoutRect") {
                if (entry.type == "LayoutRect") o->EnsureLayoutRect();
                pending_.push_back({&o->GetTransform(), entry.fields, false});
                continue;
            }
            auto component = ComponentRegistry::Global().Create(entry.type);
            if (!component) {
                Log::Error("template '" + source_ + "': unknown component type " + QuoteForLog(entry.type) +
                           " (entry " + std::to_string(index) + " of object '" + EscapeForLog(node.name) + "'); skipped");
                continue;
            }
            component->enabled_ = entry.enabled;
            // Taken before the move: the object owns the component from then on, but pending_
            // still needs to reach it.
            Component* raw = component.get();
            o->AttachComponent(std::move(component));
            pending_.push_back({raw, entry.fields, true});
        }
        for (auto& child : node.children) engine_.Attach(*BuildNode(child), o, nullptr);
        return o;
    }

    // Copies the object and records original-to-copy pairs for it, its transform and its
    // components. The copy joins a parent only in Place, after the walk has ended, so cloning an
    // object under itself does not walk into the copy.
    SceneObject* CloneNode(const SceneObject& source) {
        SceneObject* o = engine_.NewObject(source.Name());
        o->activeSelf_ = source.ActiveSelf();
        map_[&source] = o;
        if (source.GetLayoutRect()) o->EnsureLayoutRect();
        map_[&source.GetTransform()] = &o->GetTransform();
        // The values are taken now, before any Deserialize or hook of the copies runs, so those
        // cannot alter what is copied.
        pending_.push_back({&o->GetTransform(), Serialized(source.GetTransform()), false});
        // Starts at 1 because the transform, queued just above, is the first component.
        for (std::size_t i = 1; i < source.ComponentCount(); ++i) {
            Component* c = source.ComponentAt(i);
            if (c->IsDestroyed()) continue;
            // Looked up by the dynamic type, so a class must be registered itself; a registered
            // base class is not used in its place.
            const std::string* name = ComponentRegistry::Global().NameOf(typeid(*c));
            if (!name) {
                Log::Error("Instantiate '" + source.Path() + "': component type " + c->TypeName() +
                           " is not registered, so it cannot be copied; skipped");
                continue;
            }
            auto copy = ComponentRegistry::Global().Create(*name);
            copy->enabled_ = c->Enabled();
            Component* raw = copy.get();
            map_[c] = raw;
            o->AttachComponent(std::move(copy));
            pending_.push_back({raw, Serialized(*c), true});
        }
        for (SceneObject* child : source.Children())
            if (!child->IsDestroyed()) engine_.Attach(*CloneNode(*child), o, nullptr);
        return o;
    }

    // If Serialize throws a standard exception, the fields written before it are kept and the copy
    // gets those.
    static std::shared_ptr<const FieldValue> Serialized(const Component& c) {
        auto fields = std::make_shared<FieldValue>(FieldValue::MakeObject());
        FieldWriter writer(*fields);
        try {
            c.Serialize(writer);
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in Serialize of " + c.TypeName());
        }
        return fields;
    }

    // A pinned target wins over the path, and if it is gone the result is null without trying the
    // path. A target inside the cloned tree is swapped for its copy; one outside is returned as it
    // is.
    Object* Resolve(const FieldValue& ref, SceneObject* root) const {
        Object* target = nullptr;
        if (ref.refTarget.Id() != 0) {
            target = ref.refTarget.Get();
            if (auto it = map_.find(target); target && it != map_.end()) target = it->second;
        } else {
            target = FindPath(ref.text, root);
        }
        // A pinned reference may already hold the component itself. The cast then fails and the
        // target is returned unchanged.
        if (target && !ref.refComponent.empty())
            if (auto* o = dynamic_cast<SceneObject*>(target)) return o->GetComponent(ref.refComponent);
        return target;
    }

    // With scene paths, "/Canvas/Panel/Label" loses its leading slash and splits into first =
    // "Canvas" and rest = "Panel/Label". The first root of that name decides, in file order; a
    // later root with the same name is not tried, even if the rest is not found.
    SceneObject* FindPath(std::string_view path, SceneObject* root) const {
        if (!scenePaths_) return root ? root->Find(path) : nullptr;
        while (path.starts_with('/')) path.remove_prefix(1);
        auto slash = path.find('/');
        std::string_view first = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        for (SceneObject* r : roots_)
            if (r->Name() == first) return r->Find(rest);
        return nullptr;
    }

    // The fields a component keeps for cloning: references pinned to the objects they resolved to,
    // so a clone of any part of the tree maps them correctly.
    std::shared_ptr<const FieldValue> Record(const Pending& p, const Context& context) const {
        // Without references the template's own value can be shared. Otherwise a copy is pinned,
        // because the shared one also serves other components built from the same entry.
        if (!p.fields->HasRefs()) return p.fields;
        auto copy = std::make_shared<FieldValue>(*p.fields);
        Pin(*copy, context);
        return copy;
    }
    static void Pin(FieldValue& v, const Context& context) {
        if (v.kind == FieldValue::Kind::Ref) {
            // Resolves just as Deserialize did. With {"ref": "Label", "component": "Button"} the
            // target is the Button itself, which is why CloneNode maps components as well as
            // objects.
            v.refTarget = WeakRef(context.Resolve(v));
            if (v.refTarget.Id() == 0) v = {};  // named nothing: a clone gets nothing too
            return;
        }
        for (auto& item : v.items) Pin(item, context);
        for (auto& [key, member] : v.members) Pin(member, context);
    }

    Engine& engine_;
    std::string source_;
    std::vector<Pending> pending_;
    std::vector<SceneObject*> roots_;
    // Originals to their copies; filled only by CloneNode, so it stays empty when building from a
    // template.
    std::unordered_map<const Object*, Object*> map_;
    bool scenePaths_ = false;
};

SceneObject* Instantiate(const Template& source, SceneObject* parent) {
    Engine& engine = Engine::Instance();
    if (parent && parent->IsDestroyed()) {
        Log::Error("Instantiate '" + source.Name() + "': the parent is destroyed; nothing made");
        return nullptr;
    }
    TemplateBuilder builder(engine, source.Name());
    SceneObject* root = builder.Build(source.Root());
    // Renamed before ApplyFields, so messages from Deserialize show the "(Clone)" name. References
    // are not affected, as their paths start below the root.
    root->SetName(root->Name() + "(Clone)");
    builder.ApplyFields();
    builder.Place(*root, parent, &engine.ActiveScene());
    // Last, so that hooks see the tree with its fields set and in its final place.
    builder.Activate(*root);
    return root;
}

SceneObject* Instantiate(const SceneObject& original, SceneObject* parent) {
    Engine& engine = Engine::Instance();
    if (original.IsDestroyed() || (parent && parent->IsDestroyed())) {
        Log::Error("Instantiate '" + original.Name() + "': " +
                   (original.IsDestroyed() ? "the original" : "the parent") + " is destroyed; nothing made");
        return nullptr;
    }
    TemplateBuilder builder(engine, original.Path());
    SceneObject* root = builder.Clone(original);
    root->SetName(root->Name() + "(Clone)");
    builder.ApplyFields();
    builder.Place(*root, parent, &engine.ActiveScene());
    builder.Activate(*root);
    return root;
}

void Engine::ReplaceScenes(std::string name, const Template& scene) {
    // Hooks of the dying objects may make new ones in the old scenes; those go too.
    for (int round = 0; round < 8; ++round) {
        // Gathered into a list of its own, because destroying the trees changes the scenes' root
        // lists. An object made by a dying one in round 0 is picked up in round 1.
        std::vector<SceneObject*> roots;
        for (auto& s : scenes_) roots.insert(roots.end(), s->roots_.begin(), s->roots_.end());
        if (roots.empty()) break;
        DestroyTrees(roots);
    }
    auto fresh = std::unique_ptr<Scene>(new Scene(std::move(name), false));
    // Whatever survives eight rounds moves to the new scene, since its old scene is about to be
    // freed. The root list is copied because Detach changes it.
    for (auto& s : scenes_)  // only if hooks kept making objects round after round
        for (SceneObject* left : std::vector<SceneObject*>(s->roots_)) {
            Detach(*left);
            Attach(*left, nullptr, fresh.get());
        }
    scenes_.clear();
    scenes_.push_back(std::move(fresh));
    Scene& active = *scenes_.back();

    TemplateBuilder builder(*this, active.Name());
    builder.SetScenePaths();
    std::vector<SceneObject*> roots;
    // All roots are built before any fields are applied, and all are placed before any is
    // activated. A reference may therefore name a later root, and the first Awake already finds
    // the whole scene in place.
    for (auto& node : scene.Root().children) roots.push_back(builder.Build(node));
    builder.ApplyFields();
    for (SceneObject* root : roots) builder.Place(*root, nullptr, &active);
    builder.Activate(roots);
}

}  // namespace velora
