#include "engine/Config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <set>

#include <rapidjson/document.h>
#include <sys/stat.h>

#include "engine/Ascii.h"
#include "engine/JsonError.h"
#include "engine/JsonInput.h"
#include "engine/Log.h"

namespace velora {

namespace {

struct FileValue {
    std::string text;                // a list as its lines
    std::vector<std::string> items;  // the list, or the text alone
    bool isList = false;
};

struct State {
    std::mutex mutex;
    std::map<std::string, std::string> defaults;
    std::map<std::string, FileValue> file;
    std::map<std::string, std::string> overrides;
    std::set<std::string> secrets;
};

State& S() {
    static State* state = new State;
    return *state;
}

std::string EnvName(const std::string& key) {
    std::string name = "VELORA_";
    for (char c : key) {
        if (c == '.' || c == '-')
            name += '_';
        else
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::optional<std::string> FromEnvironment(const std::string& key) {
    const char* v = std::getenv(EnvName(key).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    if (out.back().empty()) out.pop_back();  // a closing newline ends the last line, it opens none
    return out;
}

std::string Join(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += '\n';
        out += items[i];
    }
    return out;
}

// Numbers arrive as strings (kParseNumbersAsStringsFlag keeps their exact text).
bool ScalarText(const rapidjson::Value& v, std::string& out) {
    if (v.IsString()) {
        out.assign(v.GetString(), v.GetStringLength());
        return true;
    }
    if (v.IsBool()) {
        out = v.GetBool() ? "true" : "false";
        return true;
    }
    return false;
}

bool Parse(const std::string& path, const std::string& content, std::map<std::string, FileValue>& out,
           std::string& problem) {
    std::size_t skip = content.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a BOM from Windows editors
    rapidjson::Document doc;
    const JsonParseResult parsed = ParseOutsideJson<rapidjson::kParseNumbersAsStringsFlag>(
        doc, std::string_view(content).substr(skip));
    if (!parsed) {
        problem = path + ": " + JsonErrorText(content, parsed.offset + skip, parsed.message);
        return false;
    }
    if (!doc.IsObject()) {
        problem = path + ": expected a JSON object of settings";
        return false;
    }
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string key(it->name.GetString(), it->name.GetStringLength());
        FileValue value;
        bool ok = ScalarText(it->value, value.text);
        if (ok) {
            value.items = {value.text};
        } else if (it->value.IsArray()) {
            ok = true;
            value.isList = true;
            for (const auto& item : it->value.GetArray()) {
                std::string text;
                if (!ScalarText(item, text)) {
                    ok = false;
                    break;
                }
                value.items.push_back(std::move(text));
            }
            value.text = Join(value.items);
        }
        if (!ok) {
            problem = path + ": \"" + key + "\" must be a text, a number, true/false or a list of texts";
            return false;
        }
        out[key] = std::move(value);
    }
    return true;
}

bool ReadFile(const std::string& path, std::string& content, std::string& reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        reason = std::strerror(errno);
        return false;
    }
    char buf[16384];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
    bool failed = std::ferror(f) != 0;
    if (failed) reason = std::strerror(errno ? errno : EIO);
    std::fclose(f);
    return !failed;
}

bool NamedAsSecret(const std::string& key) {
    std::string k = AsciiLower(key);
    auto endsWith = [&](const char* s) {
        std::size_t n = std::strlen(s);
        return k.size() >= n && k.compare(k.size() - n, n, s) == 0;
    };
    return k.find("secret") != std::string::npos || k.find("password") != std::string::npos ||
           k.find("token") != std::string::npos || endsWith("key");
}

}  // namespace

bool Config::Load(const std::string& path, std::string* error) {
    std::string problem;
    std::map<std::string, FileValue> values;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // No file at all: only defaults, environment and options apply.
        if (errno != ENOENT) problem = path + ": cannot read: " + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        problem = path + ": cannot read: it is a folder, not a file";
    } else if (std::string content, reason; !ReadFile(path, content, reason)) {
        problem = path + ": cannot read: " + reason;
    } else {
        Parse(path, content, values, problem);
    }
    if (!problem.empty()) {
        if (error)
            *error = problem;
        else
            Log::Error(problem);
        return false;
    }
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.file = std::move(values);
    return true;
}

void Config::SetDefault(const std::string& key, std::string value) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.defaults[key] = std::move(value);
}

void Config::SetOverride(const std::string& key, std::string value) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.overrides[key] = std::move(value);
}

std::optional<std::string> Config::Find(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
    if (auto env = FromEnvironment(key)) return env;
    if (auto it = s.file.find(key); it != s.file.end()) return it->second.text;
    if (auto it = s.defaults.find(key); it != s.defaults.end()) return it->second;
    return std::nullopt;
}

std::string Config::Get(const std::string& key, const std::string& fallback) {
    auto v = Find(key);
    return v ? *v : fallback;
}

std::vector<std::string> Config::GetList(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (auto it = s.overrides.find(key); it != s.overrides.end()) return Lines(it->second);
    if (auto env = FromEnvironment(key)) return Lines(*env);
    if (auto it = s.file.find(key); it != s.file.end())
        return it->second.isList ? it->second.items : Lines(it->second.text);
    if (auto it = s.defaults.find(key); it != s.defaults.end()) return Lines(it->second);
    return {};
}

void Config::MarkSecret(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.secrets.insert(key);
}

bool Config::IsSecret(const std::string& key) {
    if (NamedAsSecret(key)) return true;
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.secrets.count(key) > 0;
}

std::map<std::string, std::string> Config::Dump() {
    std::set<std::string> keys;
    {
        State& s = S();
        std::lock_guard lock(s.mutex);
        for (const auto& [k, v] : s.defaults) keys.insert(k);
        for (const auto& [k, v] : s.file) keys.insert(k);
        for (const auto& [k, v] : s.overrides) keys.insert(k);
    }
    std::map<std::string, std::string> out;
    for (const std::string& key : keys) {
        auto v = Find(key);
        if (v) out[key] = IsSecret(key) ? "***" : *v;
    }
    return out;
}

void Config::Clear() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.defaults.clear();
    s.file.clear();
    s.overrides.clear();
    s.secrets.clear();
}

}  // namespace velora
