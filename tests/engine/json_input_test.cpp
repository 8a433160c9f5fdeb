// Outside JSON cannot exhaust the stack: the shared parser limits nesting and says so, and the
// engine's readers built on it (sprite atlas, template) turn a hostile file into an error.
#include <gtest/gtest.h>

#include <string>

#include "engine/JsonInput.h"
#include "engine/Sprite.h"
#include "engine/Template.h"

namespace velora {
namespace {

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonInput, NestingUpToTheLimitParsesAndDeeperIsRefusedWhereItStarts) {
    rapidjson::Document doc;
    EXPECT_TRUE(ParseOutsideJson(doc, Nested(kJsonMaxDepth)));
    EXPECT_TRUE(doc.IsArray());

    for (const std::string& deep : {Nested(kJsonMaxDepth + 1), std::string(200000, '['),
                                    "{\"a\":" + std::string(200000, '[')}) {
        const JsonParseResult r = ParseOutsideJson(doc, deep);
        EXPECT_FALSE(r);
        EXPECT_EQ(r.message, "nested deeper than 512 levels");
        EXPECT_EQ(r.offset, deep[0] == '{' ? kJsonMaxDepth + 4 : kJsonMaxDepth);
        EXPECT_TRUE(doc.IsNull());
    }
    const JsonParseResult bad = ParseOutsideJson(doc, "[1,]");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.offset, 3u);
    EXPECT_EQ(bad.message, "Invalid value.");
}

TEST(JsonInput, DeeplyNestedAtlasAndTemplateFilesAreErrorsNotCrashes) {
    const std::string deep = std::string(200000, '[');
    std::string error;
    EXPECT_EQ(SpriteAtlas::Parse("ui/deep.spriteatlas", deep, &error), nullptr);
    EXPECT_NE(error.find("sprite atlas 'ui/deep.spriteatlas': not valid JSON at line 1, column 513 (byte 512): nested deeper than 512 levels"),
              std::string::npos)
        << error;
    // Inside an otherwise good atlas as well.
    error.clear();
    EXPECT_EQ(SpriteAtlas::Parse("ui/deep.spriteatlas", R"({"texture":"a.png","sprites":[],"x":)" + deep, &error),
              nullptr);
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;

    error.clear();
    EXPECT_EQ(Template::Parse(R"({"name":"a","components":[{"type":"X","v":)" + deep, "deep", &error), nullptr);
    EXPECT_NE(error.find("template 'deep': not valid JSON at line 1, column "), std::string::npos) << error;
    EXPECT_NE(error.find("nested deeper than 1024 levels"), std::string::npos) << error;
}

}  // namespace
}  // namespace velora
