// Untyped values that travel between host parts and scripts: event arguments, queue notices,
// callback results. Script-side values (tables, functions) are carried as opaque references that the
// Lua binding layer creates and resolves; the engine never looks inside them.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velora {

// A value owned by the script environment (a registry reference in Lua terms). Releasing it early is
// allowed; a released reference resolves to nil.
class ScriptRef {
public:
    virtual ~ScriptRef() = default;
    virtual void Release() = 0;
    virtual bool IsReleased() const = 0;
};

struct Value;
using ValueList = std::vector<Value>;

struct Value {
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 std::shared_ptr<ScriptRef>, std::any>;
    Storage v;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v(b) {}
    Value(int i) : v(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v(static_cast<std::int64_t>(i)) {}
    Value(long i) : v(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i) : v(static_cast<std::int64_t>(i)) {}
    Value(unsigned long long i) : v(static_cast<std::int64_t>(i)) {}
    Value(double d) : v(d) {}
    Value(float f) : v(static_cast<double>(f)) {}
    Value(const char* s) : v(std::string(s)) {}
    Value(std::string s) : v(std::move(s)) {}
    Value(std::string_view s) : v(std::string(s)) {}
    Value(std::shared_ptr<ScriptRef> r) : v(std::move(r)) {}
    // Any other host object (a texture, a component handle...): the binding layer knows how to push it.
    static Value Host(std::any a) { Value x; x.v = std::move(a); return x; }

    bool IsNil() const { return std::holds_alternative<std::monostate>(v); }
    bool IsBool() const { return std::holds_alternative<bool>(v); }
    bool IsInt() const { return std::holds_alternative<std::int64_t>(v); }
    bool IsDouble() const { return std::holds_alternative<double>(v); }
    bool IsNumber() const { return IsInt() || IsDouble(); }
    bool IsString() const { return std::holds_alternative<std::string>(v); }
    bool IsScript() const { return std::holds_alternative<std::shared_ptr<ScriptRef>>(v); }
    bool IsHost() const { return std::holds_alternative<std::any>(v); }

    bool AsBool() const { return IsBool() ? std::get<bool>(v) : !IsNil(); }
    std::int64_t AsInt() const {
        if (IsInt()) return std::get<std::int64_t>(v);
        if (IsDouble()) return static_cast<std::int64_t>(std::get<double>(v));
        if (IsBool()) return std::get<bool>(v) ? 1 : 0;
        return 0;
    }
    double AsDouble() const {
        if (IsDouble()) return std::get<double>(v);
        if (IsInt()) return static_cast<double>(std::get<std::int64_t>(v));
        return 0.0;
    }
    const std::string& AsString() const {
        static const std::string empty;
        return IsString() ? std::get<std::string>(v) : empty;
    }
    const std::shared_ptr<ScriptRef>& AsScript() const {
        static const std::shared_ptr<ScriptRef> none;
        return IsScript() ? std::get<std::shared_ptr<ScriptRef>>(v) : none;
    }
    const std::any& AsHost() const {
        static const std::any none;
        return IsHost() ? std::get<std::any>(v) : none;
    }
};

// A callable owned by the script environment. Call raises (throws) when the script raises or when
// the function was released; callers that must not fail guard it.
class ScriptFunction : public ScriptRef {
public:
    virtual ValueList Call(std::span<const Value> args) = 0;
};

}  // namespace velora
