#include "update/VersionRecord.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/JsonInput.h"

namespace velora {
namespace {

std::string TextForm(const rapidjson::Value& v) {
    if (v.IsString()) return std::string(v.GetString(), v.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

const rapidjson::Value* Find(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() || it->value.IsNull() ? nullptr : &it->value;
}

}  // namespace

std::optional<VersionRecord> VersionRecord::Parse(std::string_view json, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<VersionRecord> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseOutsideJson(doc, json); !parsed)
        return fail("version.json: not valid JSON at offset " + std::to_string(parsed.offset) + ": " + parsed.message);
    if (!doc.IsObject()) return fail("version.json: expected a JSON object");
    VersionRecord record;
    if (const auto* v = Find(doc, "resVersion")) {
        if (!v->IsString()) return fail("version.json: \"resVersion\" must be a string such as \"1.0.0\"");
        record.resVersion = TextForm(*v);
    }
    if (const auto* v = Find(doc, "netVersion")) record.netVersion = TextForm(*v);
    if (const auto* v = Find(doc, "clearCache")) record.clearCache = TextForm(*v);
    return record;
}

std::vector<std::string> VersionRecord::SplitVersion(std::string_view resVersion) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = resVersion.find('.', start);
        parts.emplace_back(resVersion.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

}  // namespace velora
