/*
 * Wraps a parsed Template as a bundle asset, in one form that can be instantiated and one that
 * keeps the JSON text beside the tree; both are made through Parse, which returns null when
 * Template::Parse refuses the bytes.
 */
#include "engine/TemplateAsset.h"

#include "engine/SceneObject.h"

namespace velora {

namespace {

// Only a view: the bytes must outlive it, so SceneAsset::Parse copies the text into a string.
std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace

TemplateAsset::TemplateAsset(std::string entryName, std::shared_ptr<const Template> tree)
    : BundleAsset(std::move(entryName)), tree_(std::move(tree)) {
    // The root's own name wins; without a tree or a root name, the stem of the entry name is used.
    name_ = tree_ && !tree_->Root().name.empty() ? tree_->Root().name : BundleAsset::StemOf(EntryName());
}

std::unique_ptr<TemplateAsset> TemplateAsset::Parse(std::string entryName, std::span<const std::uint8_t> bytes,
                                                    std::string* error) {
    std::shared_ptr<const Template> tree = Template::Parse(AsText(bytes), entryName, error);
    if (!tree) return nullptr;
    return std::make_unique<TemplateAsset>(std::move(entryName), std::move(tree));
}

SceneObject* TemplateAsset::Instantiate(SceneObject* parent) const { return velora::Instantiate(*tree_, parent); }

SceneAsset::SceneAsset(std::string entryName, std::string text, std::shared_ptr<const Template> tree)
    : BundleAsset(std::move(entryName)), text_(std::move(text)), tree_(std::move(tree)) {
    name_ = BundleAsset::StemOf(EntryName());
}

std::unique_ptr<SceneAsset> SceneAsset::Parse(std::string entryName, std::span<const std::uint8_t> bytes,
                                              std::string* error) {
    std::shared_ptr<const Template> tree = Template::Parse(AsText(bytes), entryName, error);
    if (!tree) return nullptr;
    return std::make_unique<SceneAsset>(std::move(entryName), std::string(AsText(bytes)), std::move(tree));
}

}  // namespace velora
