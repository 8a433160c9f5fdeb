#include "update/GameList.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/JsonInput.h"

namespace velora {
namespace {

using rapidjson::Value;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

const char* TypeName(const Value& v) {
    switch (v.GetType()) {
        case rapidjson::kNullType: return "null";
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return "a boolean";
        case rapidjson::kObjectType: return "an object";
        case rapidjson::kArrayType: return "an array";
        case rapidjson::kStringType: return "a string";
        case rapidjson::kNumberType: return v.IsInt() ? "a number" : "a number that is not a 32-bit integer";
    }
    return "?";
}

[[noreturn]] void Wrong(const std::string& where, const char* expected, const Value& found) {
    throw GameListError(where + ": expected " + expected + ", found " + TypeName(found));
}

std::string Join(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }

// Each reader fills `out` from an object value; `where` names the value for error texts.
void Expect(const Value& v, const std::string& where) {
    if (!v.IsObject()) Wrong(where.empty() ? "catalogue" : where, "an object", v);
}

void ReadInt(const Value& obj, const char* key, std::int32_t& out, const std::string& where) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return;
    if (!it->value.IsInt()) Wrong(Join(where, key), "a 32-bit integer", it->value);
    out = it->value.GetInt();
}

void ReadString(const Value& obj, const char* key, std::string& out, const std::string& where) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return;
    if (!it->value.IsString()) Wrong(Join(where, key), "a string", it->value);
    out.assign(it->value.GetString(), it->value.GetStringLength());
}

template <typename Item, typename ReadItem>
void ReadArray(const Value& obj, const char* key, std::vector<Item>& out, const std::string& where, ReadItem read) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return;
    const std::string here = Join(where, key);
    if (!it->value.IsArray()) Wrong(here, "an array", it->value);
    out.clear();
    out.reserve(it->value.Size());
    for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i) {
        Item item;
        read(it->value[i], here + "[" + std::to_string(i) + "]", item);
        out.push_back(std::move(item));
    }
}

void Read(const Value& v, const std::string& where, GameList::FileDetail& out) {
    Expect(v, where);
    ReadInt(v, "lua", out.lua, where);
    ReadString(v, "name", out.name, where);
}

void Read(const Value& v, const std::string& where, GameList::GameItem& out) {
    Expect(v, where);
    ReadInt(v, "id", out.id, where);
    ReadString(v, "loadscene", out.loadscene, where);
    ReadString(v, "luapackage", out.luapackage, where);
    ReadArray(v, "file", out.file, where,
              [](const Value& e, const std::string& w, GameList::FileDetail& d) { Read(e, w, d); });
}

void Read(const Value& v, const std::string& where, GameList& out) {
    Expect(v, where);
    ReadArray(v, "gameitem", out.gameitem, where,
              [](const Value& e, const std::string& w, GameList::GameItem& g) { Read(e, w, g); });
}

template <typename T>
T Parse(std::string_view json) {
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseOutsideJson(doc, json); !parsed)
        throw GameListError("not valid JSON at offset " + std::to_string(parsed.offset) + ": " + parsed.message);
    T out;
    Read(doc, "", out);
    return out;
}

void WriteString(Writer& w, const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); }

void Write(Writer& w, const GameList::FileDetail& d) {
    w.StartObject();
    w.Key("lua");
    w.Int(d.lua);
    w.Key("name");
    WriteString(w, d.name);
    w.EndObject();
}

void Write(Writer& w, const GameList::GameItem& g) {
    w.StartObject();
    w.Key("id");
    w.Int(g.id);
    w.Key("loadscene");
    WriteString(w, g.loadscene);
    w.Key("luapackage");
    WriteString(w, g.luapackage);
    w.Key("file");
    w.StartArray();
    for (const auto& d : g.file) Write(w, d);
    w.EndArray();
    w.EndObject();
}

void Write(Writer& w, const GameList& l) {
    w.StartObject();
    w.Key("gameitem");
    w.StartArray();
    for (const auto& g : l.gameitem) Write(w, g);
    w.EndArray();
    w.EndObject();
}

template <typename T>
std::string Text(const T& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    Write(w, value);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

std::string GameList::FileDetail::ToString() const { return Text(*this); }
GameList::FileDetail GameList::FileDetail::ToObject(std::string_view json) { return Parse<FileDetail>(json); }

const GameList::FileDetail* GameList::GameItem::GetFileInfo(std::string_view fileName) const {
    for (const auto& d : file)
        if (d.name == fileName) return &d;
    return nullptr;
}
std::string GameList::GameItem::ToString() const { return Text(*this); }
GameList::GameItem GameList::GameItem::ToObject(std::string_view json) { return Parse<GameItem>(json); }

const GameList::GameItem* GameList::GetGameItem(std::int32_t pkID) const {
    for (const auto& g : gameitem)
        if (g.id == pkID) return &g;
    return nullptr;
}
std::string GameList::ToString() const { return Text(*this); }
GameList GameList::ToObject(std::string_view json) { return Parse<GameList>(json); }

}  // namespace velora
