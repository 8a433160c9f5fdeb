#include "engine/NativeBridge.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Value.h"

namespace velora {

namespace {

// The phone's system reports pause and focus changes of the application through the same channel.
struct ApplicationChange {
    bool pause;  // else focus
    bool value;
};
using Pending = std::variant<NativeMessage, ApplicationChange>;

struct Substitute {
    std::mutex mutex;
    std::map<std::string, NativeAnswer, std::less<>> answers;
    std::vector<NativeCall> calls;
    std::vector<Pending> pending;
};

Substitute& State() {
    static Substitute s;
    return s;
}

const char* AnswerKind(const NativeAnswer& a) {
    switch (a.value.index()) {
        case 0: return "nothing";
        case 1: return "a boolean";
        case 2: return "an integer";
        case 3: return "a number";
        case 4: return "a string";
        default: return "an object";
    }
}

bool Fits(const NativeAnswer& a, NativeType type) {
    switch (type) {
        case NativeType::Void: return std::holds_alternative<std::monostate>(a.value);
        case NativeType::Boolean: return std::holds_alternative<bool>(a.value);
        case NativeType::Long: return std::holds_alternative<std::int64_t>(a.value);
        case NativeType::Int: {
            const auto* i = std::get_if<std::int64_t>(&a.value);
            return i != nullptr && *i >= std::numeric_limits<std::int32_t>::min() &&
                   *i <= std::numeric_limits<std::int32_t>::max();
        }
        case NativeType::String: return std::holds_alternative<std::string>(a.value);
        case NativeType::Object: return std::holds_alternative<NativeObject>(a.value);
    }
    return false;
}

[[noreturn]] void Fail(const std::string& message) {
    Log::Error(message);
    throw NativeError(message);
}

// --- the JSON form of the table ---------------------------------------------------------------

bool ReadScalar(const rapidjson::Value& v, NativeAnswer& out) {
    if (v.IsNull()) out.value = std::monostate{};
    else if (v.IsBool()) out.value = v.GetBool();
    else if (v.IsInt64()) out.value = v.GetInt64();
    else if (v.IsNumber()) out.value = v.GetDouble();
    else if (v.IsString()) out.value = std::string(v.GetString(), v.GetStringLength());
    else return false;
    return true;
}

bool ReadMessages(const rapidjson::Value& v, std::vector<NativeMessage>& out, std::string& why) {
    if (!v.IsArray()) {
        why = "\"send\" must be a list of [object, message, text]";
        return false;
    }
    for (const rapidjson::Value& m : v.GetArray()) {
        if (!m.IsArray() || m.Size() != 3 || !m[0].IsString() || !m[1].IsString() || !m[2].IsString()) {
            why = "each \"send\" entry must be [object, message, text] (three strings)";
            return false;
        }
        out.push_back({m[0].GetString(), m[1].GetString(), std::string(m[2].GetString(), m[2].GetStringLength())});
    }
    return true;
}

bool ReadAnswer(const rapidjson::Value& v, NativeAnswer& out, std::string& why) {
    if (!v.IsObject()) {
        if (ReadScalar(v, out)) return true;
        why = "an answer is null, a boolean, a number, a string or an object";
        return false;
    }
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
        const std::string_view key(it->name.GetString(), it->name.GetStringLength());
        const rapidjson::Value& field = it->value;
        if (key == "answer") {
            if (!ReadScalar(field, out)) {
                why = "\"answer\" must be null, a boolean, a number or a string";
                return false;
            }
        } else if (key == "object") {
            if (!field.IsString() || field.GetStringLength() == 0) {
                why = "\"object\" must be a non-empty object name";
                return false;
            }
            out.value = NativeObject(field.GetString());
        } else if (key == "send") {
            if (!ReadMessages(field, out.send, why)) return false;
        } else if (key == "raise") {
            if (!field.IsString()) {
                why = "\"raise\" must be an error text";
                return false;
            }
            out.raise = field.GetString();
        } else {
            why = "unknown key \"" + std::string(key) + "\" (answer, object, send, raise)";
            return false;
        }
    }
    return true;
}

}  // namespace

const char* NativeTypeName(NativeType type) {
    switch (type) {
        case NativeType::Void: return "void";
        case NativeType::Int: return "int";
        case NativeType::Long: return "long";
        case NativeType::Boolean: return "boolean";
        case NativeType::String: return "string";
        case NativeType::Object: return "object";
    }
    return "?";
}

NativeType TypeOf(const NativeArg& arg) {
    switch (arg.index()) {
        case 0: return NativeType::Int;
        case 1: return NativeType::Long;
        case 2: return NativeType::Boolean;
        default: return NativeType::String;
    }
}

NativeObject NativeBridge::FindClass(std::string_view className) {
    if (className.empty()) Fail("NativeBridge: FindClass needs a class name");
    return NativeObject("class " + std::string(className));
}

NativeObject NativeBridge::GetStaticObject(const NativeObject& cls, std::string_view field) {
    if (!cls) Fail("NativeBridge: static field \"" + std::string(field) + "\" read on a null class");
    // The substitute's objects are named after the field that publishes them.
    return NativeObject(std::string(field));
}

NativeAnswer NativeBridge::Invoke(const NativeObject& target, std::string_view method, NativeType result,
                                  std::vector<NativeArg> args) {
    Substitute& s = State();
    std::optional<NativeAnswer> found;
    {
        std::lock_guard lock(s.mutex);
        s.calls.push_back({target.Name(), std::string(method), std::move(args), result});
        if (auto it = s.answers.find(method); it != s.answers.end()) found = it->second;
    }
    const std::string where = "\"" + std::string(method) + "\" on " + (target ? target.Name() : "a null object");
    if (!target) Fail("NativeBridge: call of " + where);
    if (!found) Fail("NativeBridge: no native method " + where + " (no answer in the table)");
    if (found->raise) Fail("NativeBridge: " + where + " raised: " + *found->raise);
    if (!Fits(*found, result)) {
        Fail("NativeBridge: the answer for " + where + " is " + AnswerKind(*found) + ", the caller expects " +
             (result == NativeType::Void ? std::string("no result") : NativeTypeName(result)));
    }
    for (NativeMessage& m : found->send) Send(std::move(m.object), std::move(m.message), std::move(m.text));
    found->send.clear();
    return std::move(*found);
}

bool NativeBridge::LoadAnswers(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read the native answers file '" + path + "'";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    if (!LoadAnswersText(text.str(), &why)) {
        if (error) *error = "native answers file '" + path + "': " + why;
        return false;
    }
    return true;
}

bool NativeBridge::LoadAnswersText(std::string_view json, std::string* error) {
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseCommentsFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        if (error) {
            *error = std::string("bad JSON at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
                     rapidjson::GetParseError_En(doc.GetParseError());
        }
        return false;
    }
    if (!doc.IsObject()) {
        if (error) *error = "expected an object of method name -> answer";
        return false;
    }
    std::vector<std::pair<std::string, NativeAnswer>> read;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        NativeAnswer answer;
        std::string why;
        if (!ReadAnswer(it->value, answer, why)) {
            if (error) *error = "method \"" + std::string(it->name.GetString()) + "\": " + why;
            return false;
        }
        read.emplace_back(it->name.GetString(), std::move(answer));
    }
    std::lock_guard lock(State().mutex);
    for (auto& [method, answer] : read) State().answers.insert_or_assign(std::move(method), std::move(answer));
    return true;
}

void NativeBridge::SetAnswer(std::string method, NativeAnswer answer) {
    std::lock_guard lock(State().mutex);
    State().answers.insert_or_assign(std::move(method), std::move(answer));
}

bool NativeBridge::HasAnswer(std::string_view method) {
    std::lock_guard lock(State().mutex);
    return State().answers.find(method) != State().answers.end();
}

void NativeBridge::ClearAnswers() {
    std::lock_guard lock(State().mutex);
    State().answers.clear();
}

std::vector<NativeCall> NativeBridge::Calls() {
    std::lock_guard lock(State().mutex);
    return State().calls;
}

void NativeBridge::ClearCalls() {
    std::lock_guard lock(State().mutex);
    State().calls.clear();
}

void NativeBridge::Send(std::string object, std::string message, std::string text) {
    std::lock_guard lock(State().mutex);
    State().pending.emplace_back(NativeMessage{std::move(object), std::move(message), std::move(text)});
}

void NativeBridge::SendApplicationPause(bool paused) {
    std::lock_guard lock(State().mutex);
    State().pending.emplace_back(ApplicationChange{true, paused});
}

void NativeBridge::SendApplicationFocus(bool focused) {
    std::lock_guard lock(State().mutex);
    State().pending.emplace_back(ApplicationChange{false, focused});
}

void NativeBridge::DeliverMessages() {
    std::vector<Pending> batch;
    {
        std::lock_guard lock(State().mutex);
        if (State().pending.empty()) return;
        batch.swap(State().pending);
    }
    // What a receiver sends while this batch runs waits for the next frame.
    Engine* engine = Engine::Current();
    for (const Pending& p : batch) {
        if (const auto* change = std::get_if<ApplicationChange>(&p)) {
            if (engine == nullptr) continue;
            if (change->pause) engine->SendApplicationPause(change->value);
            else engine->SendApplicationFocus(change->value);
            continue;
        }
        const NativeMessage& m = std::get<NativeMessage>(p);
        SceneObject* object = engine != nullptr ? engine->FindObject(m.object) : nullptr;
        if (object == nullptr) {
            Log::Error("NativeBridge: no active scene object \"" + m.object + "\" for the message \"" + m.message +
                       "\"; dropped");
            continue;
        }
        if (!object->SendMessage(m.message, Value(m.text))) {
            Log::Warning("NativeBridge: no component of \"" + m.object + "\" handles the message \"" + m.message +
                         "\"; dropped");
        }
    }
}

std::size_t NativeBridge::PendingMessageCount() {
    std::lock_guard lock(State().mutex);
    return State().pending.size();
}

void NativeBridge::DropMessages() {
    std::lock_guard lock(State().mutex);
    State().pending.clear();
}

void NativeBridge::Reset() {
    std::lock_guard lock(State().mutex);
    State().answers.clear();
    State().calls.clear();
    State().pending.clear();
}

}  // namespace velora
