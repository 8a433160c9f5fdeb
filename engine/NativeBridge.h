// The phone's SDK layer as the host sees it: a call by method name with typed arguments that returns
// a typed value, on a target (the application's activity, a system service). Answers that come
// later arrive as named messages to a scene object, delivered in the frame loop's messages phase.
//
// On Linux there is no phone, so this is a scriptable substitute. It answers from a table (method
// name -> answer, loaded from JSON files and set by scripts), records every call with its target and
// typed arguments, and queues the messages an answer carries (or a script sends) for a later frame.
// The table decides what exists: a method without an entry is unknown, as a method missing from the
// native layer would be. Failures (unknown method, an answer of the wrong type, an answer that raises)
// are logged as one line and thrown as NativeError, so they surface as an error of the calling
// operation, never as a crash.
//
// Calls are made on the main loop; Send may come from any thread. All state is behind one lock.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velora {

enum class NativeType { Void, Int, Long, Boolean, String, Object };
const char* NativeTypeName(NativeType type);  // "void", "int", "long", "boolean", "string", "object"

// A handle to a native class or object. The substitute names objects; an empty name is the null handle.
class NativeObject {
public:
    NativeObject() = default;
    explicit NativeObject(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    explicit operator bool() const { return !name_.empty(); }
    friend bool operator==(const NativeObject&, const NativeObject&) = default;

private:
    std::string name_;
};

// Arguments pass as native int, long, boolean or string.
using NativeArg = std::variant<std::int32_t, std::int64_t, bool, std::string>;
NativeType TypeOf(const NativeArg& arg);

struct NativeCall {
    std::string target;  // the object's name ("currentActivity", "vibrator")
    std::string method;
    std::vector<NativeArg> args;
    NativeType result = NativeType::Void;  // what the caller expects back
};

// A callback message for a scene object: the object's name, the message (method) name, one string.
struct NativeMessage {
    std::string object;
    std::string message;
    std::string text;
    friend bool operator==(const NativeMessage&, const NativeMessage&) = default;
};

// One entry of the substitute's table. `value` holds what the method returns: nothing (a method
// without result), a boolean, an integer (for int or long), a number, a string or an object name.
// Calling the method queues `send` for the next frame, or, with `raise`, fails with that text.
struct NativeAnswer {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, NativeObject> value = {};
    std::vector<NativeMessage> send = {};
    std::optional<std::string> raise = {};
};

// The native layer's error, surfacing as an error of the operation that made the call.
class NativeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class NativeBridge {
public:
    // --- calls ---------------------------------------------------------------------------------
    static NativeObject FindClass(std::string_view className);
    static NativeObject GetStaticObject(const NativeObject& cls, std::string_view field);
    // Throws NativeError for a null target, an unknown method, an answer that does not fit `result`,
    // or a method that raises. The call is recorded in every case.
    static NativeAnswer Invoke(const NativeObject& target, std::string_view method, NativeType result,
                               std::vector<NativeArg> args);

    template <class R = void>
    static R Call(const NativeObject& target, std::string_view method, std::vector<NativeArg> args = {}) {
        NativeAnswer a = Invoke(target, method, ResultType<R>(), std::move(args));
        if constexpr (std::is_same_v<R, void>) {
            return;
        } else if constexpr (std::is_same_v<R, std::int32_t>) {
            return static_cast<std::int32_t>(std::get<std::int64_t>(a.value));
        } else if constexpr (std::is_same_v<R, std::int64_t>) {
            return std::get<std::int64_t>(a.value);
        } else {
            return std::get<R>(std::move(a.value));
        }
    }

    // --- the substitute's table ---------------------------------------------------------------
    // Merges a JSON object of method -> answer into the table; a later entry replaces an earlier one.
    // An answer is null (no result), true/false, an integer, a number, a string, or an object with
    // any of "answer" (one of those), "object" (the name of a returned object), "send" (a list of
    // [object, message, text] triples) and "raise" (an error text). On a bad file nothing is merged.
    static bool LoadAnswers(const std::string& path, std::string* error);
    static bool LoadAnswersText(std::string_view json, std::string* error);
    static void SetAnswer(std::string method, NativeAnswer answer);
    static bool HasAnswer(std::string_view method);
    static void ClearAnswers();

    // --- what happened -------------------------------------------------------------------------
    static std::vector<NativeCall> Calls();
    static void ClearCalls();

    // --- callback messages ---------------------------------------------------------------------
    // Any thread. Delivered in the messages phase of the next frame that starts after the call.
    static void Send(std::string object, std::string message, std::string text);
    // The system's notices that the application was paused or resumed, lost or gained focus; they
    // reach every started component in the same phase, in order with the messages.
    static void SendApplicationPause(bool paused);
    static void SendApplicationFocus(bool focused);
    // The engine's messages phase: delivers what was queued before this frame to the active scene
    // object of that name. A missing object or a message nobody handles is logged and dropped.
    static void DeliverMessages();
    static std::size_t PendingMessageCount();  // messages and notices
    static void DropMessages();

    // Table, records and queue back to empty.
    static void Reset();

private:
    template <class R>
    static constexpr NativeType ResultType() {
        if constexpr (std::is_same_v<R, void>) return NativeType::Void;
        else if constexpr (std::is_same_v<R, std::int32_t>) return NativeType::Int;
        else if constexpr (std::is_same_v<R, std::int64_t>) return NativeType::Long;
        else if constexpr (std::is_same_v<R, bool>) return NativeType::Boolean;
        else if constexpr (std::is_same_v<R, std::string>) return NativeType::String;
        else {
            static_assert(std::is_same_v<R, NativeObject>, "native results are int, long, boolean, string or object");
            return NativeType::Object;
        }
    }
};

}  // namespace velora
