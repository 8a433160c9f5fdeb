/*
 * Holds the parts of the stack conversions that need no template parameter: untyped Values,
 * argument lists and the wording of errors. PushValue selects by the variant's alternative and
 * finds host objects a pusher in a table shared by all environments, so RegisterAnyPusher must
 * have run for a type before a value of it is pushed. ToValue goes the other way, copying plain
 * values and wrapping the rest in references.
 */
#include "lua/bind/LuaStack.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeindex>
#include <unordered_map>

namespace velora {

namespace {

// Formats from the number itself, since lua_tolstring would turn the stack slot into a string. A
// float 2.0 reads "2".
std::string NumberText(lua_State* L, int idx) {
    char buf[64];
    if (lua_isinteger(L, idx)) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(lua_tointeger(L, idx)));
    } else {
        std::snprintf(buf, sizeof buf, "%.14g", static_cast<double>(lua_tonumber(L, idx)));
    }
    return buf;
}

std::unordered_map<std::type_index, LuaAnyPusher>& AnyPushers() {
    // Built on first use, so a registration during static initialisation finds the map ready.
    static std::unordered_map<std::type_index, LuaAnyPusher> pushers;
    return pushers;
}

std::string TypeText(const std::type_info& type) {
    int status = 0;
    // The returned buffer comes from malloc, hence the copy into out before std::free. On failure
    // the raw type name is used.
    char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && d != nullptr) ? d : type.name();
    std::free(d);
    return out;
}

}  // namespace

void ThrowStackOverflow() { throw std::runtime_error("Lua stack overflow (nesting too deep)"); }

void ThrowNotInteger(lua_State* L, int idx) { throw LuaArgError(idx, "number has no integer representation"); }

void ThrowIntegerRange(lua_State* L, int idx, const char* typeName) {
    // For example, 300 passed for a uint8 gives "300 is out of range for uint8".
    throw LuaArgError(idx, NumberText(L, idx) + " is out of range for " + typeName);
}

void ThrowFloatRange(lua_State* L, int idx) { throw LuaArgError(idx, NumberText(L, idx) + " is out of range for float"); }

std::string LuaKeyText(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TSTRING: return "'" + std::string(lua_tostring(L, idx)) + "'";
        case LUA_TNUMBER: return NumberText(L, idx);
        default: return "(" + LuaTypeName(L, idx) + ")";
    }
}

void RethrowElementError(int tableIdx, const std::string& where, const LuaArgError& e) {
    // Replaces the element's temporary stack index with the table's own. Nested lists add a prefix
    // per level, as in "element 3: element 1: ...".
    throw LuaArgError(tableIdx, where + ": " + e.what());
}

void PushValue(lua_State* L, const Value& v) {
    // The case numbers are positions in Value's variant; reordering its alternatives would make
    // the std::get calls below throw.
    switch (v.v.index()) {
        case 0: lua_pushnil(L); return;
        case 1: lua_pushboolean(L, std::get<bool>(v.v)); return;
        case 2: lua_pushinteger(L, static_cast<lua_Integer>(std::get<std::int64_t>(v.v))); return;
        case 3: lua_pushnumber(L, static_cast<lua_Number>(std::get<double>(v.v))); return;
        case 4: {
            const std::string& s = std::get<std::string>(v.v);
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case 5: PushScriptRef(L, std::get<std::shared_ptr<ScriptRef>>(v.v).get()); return;
        default: {
            const std::any& a = std::get<std::any>(v.v);
            if (!a.has_value()) {
                lua_pushnil(L);
                return;
            }
            auto& pushers = AnyPushers();
            // The match is on the exact stored type: a pointer to a derived class is not found
            // under its base.
            auto it = pushers.find(std::type_index(a.type()));
            if (it == pushers.end()) {
                throw std::runtime_error("no Lua conversion for host value of type " + TypeText(a.type()));
            }
            it->second(L, a);
        }
    }
}

Value ToValue(lua_State* L, int idx) {
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return Value();
        case LUA_TBOOLEAN: return Value(lua_toboolean(L, idx) != 0);
        case LUA_TNUMBER:
            // Integers are tested first, because lua_tonumber would also accept them and 3 would
            // come back as a double.
            if (lua_isinteger(L, idx)) return Value(static_cast<long long>(lua_tointeger(L, idx)));
            return Value(static_cast<double>(lua_tonumber(L, idx)));
        case LUA_TSTRING: {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, idx, &n);
            // The explicit length keeps zero bytes inside the string.
            return Value(std::string(s, n));
        }
        // Functions get their own class so that the host can call them as a ScriptFunction.
        case LUA_TFUNCTION: return Value(std::shared_ptr<ScriptRef>(std::make_shared<LuaFunctionRef>(L, idx)));
        default: return Value(std::shared_ptr<ScriptRef>(std::make_shared<LuaValueRef>(L, idx)));
    }
}

void LuaStack<ValueList>::Push(lua_State* L, const ValueList& v) {
    LuaCheckStack(L, 3);
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 0;
    for (const Value& item : v) {
        PushValue(L, item);
        // A nil item still uses up its index: for 7, nil, 9 the 9 lands at t[3].
        lua_rawseti(L, -2, ++i);
    }
}

ValueList LuaStack<ValueList>::Get(lua_State* L, int idx) {
    const int t = lua_type(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return {};
    if (t != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
    LuaCheckStack(L, 2);
    const lua_Unsigned n = lua_rawlen(L, idx);
    ValueList out;
    out.reserve(n);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
        // ToValue accepts every type, so no element error needs a prefix here. Nested tables
        // become references, not copies.
        out.push_back(ToValue(L, -1));
        lua_pop(L, 1);
    }
    return out;
}

// Registering a type again replaces its earlier pusher.
void RegisterAnyPusher(const std::type_info& type, LuaAnyPusher pusher) { AnyPushers()[std::type_index(type)] = pusher; }

void ThrowResultError(int number, const LuaArgError& e) {
    // The number counts results from 1, so a bad second tuple member reads "bad result #2"; the
    // stack index in e would mean nothing to the host caller.
    throw LuaError("bad result #" + std::to_string(number) + " (" + e.what() + ")");
}

void ThrowGlobalError(std::string_view name, const LuaArgError& e) {
    throw LuaError("global '" + std::string(name) + "': " + e.what());
}

}  // namespace velora
