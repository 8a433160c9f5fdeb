// Parsing JSON that comes from outside: stored records, downloads, bundle entries, content files.
// RapidJSON's default parser recurses once per nesting level, so a few hundred kilobytes of "["
// exhaust the stack. This runs the iterative parser and refuses nesting past a limit, which also keeps
// every recursive walk over the resulting document (readers, Accept) within a known depth.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

// Far beyond any catalogue, record, atlas or template we write; far below what the stack can take.
constexpr unsigned kJsonMaxDepth = 512;

struct JsonParseResult {
    bool ok = true;
    std::size_t offset = 0;  // byte offset of the fault in the text
    std::string message;     // what is wrong, without the offset
    explicit operator bool() const { return ok; }
};

namespace json_detail {

// Forwards SAX events to the document and stops the parse at the first level past the limit.
template <typename Target>
class DepthLimit {
public:
    DepthLimit(Target& target, unsigned maxDepth) : target_(target), maxDepth_(maxDepth) {}
    bool tooDeep = false;

    bool Null() { return target_.Null(); }
    bool Bool(bool b) { return target_.Bool(b); }
    bool Int(int i) { return target_.Int(i); }
    bool Uint(unsigned u) { return target_.Uint(u); }
    bool Int64(int64_t i) { return target_.Int64(i); }
    bool Uint64(uint64_t u) { return target_.Uint64(u); }
    bool Double(double d) { return target_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return target_.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return target_.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return target_.Key(s, n, copy); }
    bool StartObject() { return Open() && target_.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { --depth_; return target_.EndObject(n); }
    bool StartArray() { return Open() && target_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { --depth_; return target_.EndArray(n); }

private:
    bool Open() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep = true;
        return false;
    }
    Target& target_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
};

}  // namespace json_detail

// Fills `doc` from `json`; on failure `doc` is left null and the result says where and why.
template <unsigned Flags = rapidjson::kParseDefaultFlags>
JsonParseResult ParseOutsideJson(rapidjson::Document& doc, std::string_view json, unsigned maxDepth = kJsonMaxDepth) {
    rapidjson::Reader reader;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        json_detail::DepthLimit<rapidjson::Document> limit(target, maxDepth);
        rapidjson::MemoryStream stream(json.data(), json.size());
        reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, limit);
        tooDeep = limit.tooDeep;
        return !reader.HasParseError();
    };
    doc.SetNull();
    doc.Populate(generate);
    JsonParseResult result;
    if (!reader.HasParseError()) return result;
    result.ok = false;
    result.offset = reader.GetErrorOffset();
    result.message = tooDeep ? "nested deeper than " + std::to_string(maxDepth) + " levels"
                             : rapidjson::GetParseError_En(reader.GetParseErrorCode());
    return result;
}

}  // namespace velora
