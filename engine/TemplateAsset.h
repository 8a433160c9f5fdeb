// Object templates (".prefab") and scenes (".scene") as bundle assets: the parsed tree, shared with
// every copy made from it. Parsing happens when the entry is loaded, so a malformed file is reported
// once, naming the entry, and never becomes an asset. A component type the registry does not know is
// not an error here: instantiating logs it (naming the template) and skips that component.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/Bundle.h"
#include "engine/Template.h"

namespace velora {

class SceneObject;

class TemplateAsset final : public BundleAsset {
public:
    TemplateAsset(std::string entryName, std::shared_ptr<const Template> tree);
    // The factory of ".prefab" entries: nullptr with *error naming the entry on malformed JSON.
    static std::unique_ptr<TemplateAsset> Parse(std::string entryName, std::span<const std::uint8_t> bytes,
                                                std::string* error);

    std::string TypeName() const override { return "TemplateAsset"; }
    const std::string& Name() const { return name_; }  // the root object's name
    const std::shared_ptr<const Template>& GetTemplate() const { return tree_; }
    // A copy named "<name>(Clone)" under parent (or as a root of the active scene).
    SceneObject* Instantiate(SceneObject* parent = nullptr) const;

private:
    std::shared_ptr<const Template> tree_;
    std::string name_;
};

class SceneAsset final : public BundleAsset {
public:
    SceneAsset(std::string entryName, std::string text, std::shared_ptr<const Template> tree);
    // The factory of ".scene" entries.
    static std::unique_ptr<SceneAsset> Parse(std::string entryName, std::span<const std::uint8_t> bytes,
                                             std::string* error);

    std::string TypeName() const override { return "SceneAsset"; }
    const std::string& Name() const { return name_; }  // the entry's file name without extension
    const std::string& Text() const { return text_; }
    const std::shared_ptr<const Template>& GetTemplate() const { return tree_; }

private:
    std::string text_;
    std::shared_ptr<const Template> tree_;
    std::string name_;
};

}  // namespace velora
