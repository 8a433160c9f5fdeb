/*
 * Keeps one record of Lua tables per host class and state, stored in the registry under the
 * address of its ClassInfo, and supplies the metamethods that read it. OpenClass must run before
 * members are added, since SetClassSlot and SetClassConstructor look the record up. The metamethod
 * closures hold the record's own tables as upvalues, so a member added later is visible at once. A
 * lookup tries the class's own tables first and then walks the bases. Registration reports failure
 * with C++ exceptions, whereas the metamethods raise Lua errors.
 */
#include "lua/bind/ClassBuilder.h"

#include "lua/bind/DeferredBindings.h"

#include <algorithm>
#include <stdexcept>

namespace velora {

// The metamethods below are plain C API functions: they hold no C++ objects with destructors, so the
// errors they raise (their own, or those of getters and setters they call) may long-jump through them.

namespace {

void PushSlot(lua_State* L, int mt, int slot) { lua_rawgeti(L, mt, slot); }

// Looks `key` (at keyIdx) up in the bases of `info`: a method is pushed as is (and returns 1); a
// getter is called with the object at selfIdx (instance) or without arguments (static). Returns 0
// with nothing pushed when no base has the member.
int FindInBases(lua_State* L, const ClassInfo* info, int keyIdx, int selfIdx, bool instance, bool* cacheable) {
    // Bases are searched depth first in declaration order: with bases A then B, A and A's
    // ancestors are tried before B. A base without a record in this state is skipped together with
    // its own bases.
    for (const ClassInfo::BaseLink& base : info->bases) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, base.info) != LUA_TTABLE) {
            lua_pop(L, 1);
            continue;
        }
        const int mt = lua_gettop(L);
        PushSlot(L, mt, instance ? LuaClassSlot::kMethods : LuaClassSlot::kStatic);
        lua_pushvalue(L, keyIdx);
        if (lua_rawget(L, -2) != LUA_TNIL) {
            // Putting the value in the record's place and cutting the stack there leaves exactly
            // one new value on top, which is what the callers return or copy.
            lua_replace(L, mt);
            lua_settop(L, mt);
            *cacheable = true;
            return 1;
        }
        lua_settop(L, mt);
        PushSlot(L, mt, instance ? LuaClassSlot::kGetters : LuaClassSlot::kStaticGetters);
        lua_pushvalue(L, keyIdx);
        if (lua_rawget(L, -2) != LUA_TNIL) {
            // The result belongs to this one read, so cacheable stays false; caching it would
            // freeze the property. A getter that returns nil still counts as found and ends the
            // search.
            if (instance) {
                lua_pushvalue(L, selfIdx);
                lua_call(L, 1, 1);
            } else {
                lua_call(L, 0, 1);
            }
            lua_replace(L, mt);
            lua_settop(L, mt);
            return 1;
        }
        // The record is popped before descending, so a deep hierarchy needs no more Lua stack
        // slots than a shallow one.
        lua_settop(L, mt - 1);
        if (FindInBases(L, base.info, keyIdx, selfIdx, instance, cacheable)) return 1;
    }
    return 0;
}

// Calls the setter of `key` found in the bases of `info` with (object, value) or (value).
bool SetInBases(lua_State* L, const ClassInfo* info, int keyIdx, int selfIdx, int valueIdx, bool instance) {
    // Same order as FindInBases, so the nearest setter wins. It runs for its effect only: both
    // branches ask for zero results, and the stack is back at its old height on return. For
    // statics selfIdx is not read, hence the 0 its caller passes.
    for (const ClassInfo::BaseLink& base : info->bases) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, base.info) != LUA_TTABLE) {
            lua_pop(L, 1);
            continue;
        }
        const int mt = lua_gettop(L);
        PushSlot(L, mt, instance ? LuaClassSlot::kSetters : LuaClassSlot::kStaticSetters);
        lua_pushvalue(L, keyIdx);
        if (lua_rawget(L, -2) != LUA_TNIL) {
            if (instance) {
                lua_pushvalue(L, selfIdx);
                lua_pushvalue(L, valueIdx);
                lua_call(L, 2, 0);
            } else {
                lua_pushvalue(L, valueIdx);
                lua_call(L, 1, 0);
            }
            lua_settop(L, mt - 1);
            return true;
        }
        lua_settop(L, mt - 1);
        if (SetInBases(L, base.info, keyIdx, selfIdx, valueIdx, instance)) return true;
    }
    return false;
}

// Decides only which error a failed write reports, once no setter was found: a getter means
// read-only, none means no such member. The getter is looked at, not called.
bool HasGetterInBases(lua_State* L, const ClassInfo* info, int keyIdx, bool instance) {
    for (const ClassInfo::BaseLink& base : info->bases) {
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, base.info) == LUA_TTABLE) {
            PushSlot(L, -1, instance ? LuaClassSlot::kGetters : LuaClassSlot::kStaticGetters);
            lua_pushvalue(L, keyIdx);
            const bool found = lua_rawget(L, -2) != LUA_TNIL;
            lua_pop(L, 3);
            if (found) return true;
        } else {
            lua_pop(L, 1);
        }
        if (HasGetterInBases(L, base.info, keyIdx, instance)) return true;
    }
    return false;
}

// Field of a class table's metatable holding its ClassInfo (for lookups by name).
constexpr const char* kClassKey = "__class";

const ClassInfo* UpvalueClass(lua_State* L, int n) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(n)));
}

// lua_tostring would turn a number into a string in place, so the type is tested first. A key that
// is not a string is named by its type: obj[1] = 2 on a class without such a member reports
// 'number'.
const char* KeyName(lua_State* L, int idx) {
    return lua_type(L, idx) == LUA_TSTRING ? lua_tostring(L, idx) : luaL_typename(L, idx);
}

// __index of instances (object, key); upvalues: methods, getters, class.
int InstanceIndex(lua_State* L) {
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    // Raw gets keep this lookup from starting another metamethod. Methods come before getters, so
    // a method hides a property of the same name in the same class.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) return 1;
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
        return 1;
    }
    lua_pop(L, 1);
    bool cacheable = false;
    if (FindInBases(L, UpvalueClass(L, 3), 2, 1, true, &cacheable)) {
        // An inherited method is copied into the class's own table: the next lookup is one raw get.
        if (cacheable) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            lua_rawset(L, lua_upvalueindex(1));
        }
        return 1;
    }
    // Reading an unknown member gives nil, so scripts can probe for one; writing an unknown member
    // raises an error instead.
    lua_pushnil(L);
    return 1;
}

// __newindex of instances (object, key, value); upvalues: setters, getters, class.
int InstanceNewIndex(lua_State* L) {
    lua_settop(L, 3);
    const ClassInfo* info = UpvalueClass(L, 3);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_pushvalue(L, 1);
        lua_pushvalue(L, 3);
        lua_call(L, 2, 0);
        return 0;
    }
    lua_pop(L, 1);
    // Inherited setters are tried before the read-only test, because a getter in this class alone
    // does not show that the property cannot be written.
    if (SetInBases(L, info, 2, 1, 3, true)) return 0;
    lua_pushvalue(L, 2);
    const bool readOnly = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL || HasGetterInBases(L, info, 2, true);
    if (readOnly) return luaL_error(L, "%s.%s is read-only", info->Name().c_str(), KeyName(L, 2));
    return luaL_error(L, "%s has no member '%s'", info->Name().c_str(), KeyName(L, 2));
}

// __index of class tables (table, key); upvalues: static getters, class. Raw fields never get here.
int StaticIndex(lua_State* L) {
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_call(L, 0, 1);
        return 1;
    }
    lua_pop(L, 1);
    bool cacheable = false;
    if (FindInBases(L, UpvalueClass(L, 2), 2, 0, false, &cacheable)) {
        if (cacheable) {
            lua_pushvalue(L, 2);
            lua_pushvalue(L, -2);
            // The copy goes into the class table itself, so the next read finds a raw field and
            // Lua no longer calls this function for that key. Inherited static property values are
            // not copied and run their getter each time.
            lua_rawset(L, 1);
        }
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// __newindex of class tables (table, key, value); upvalues: static setters, static getters, class.
int StaticNewIndex(lua_State* L) {
    lua_settop(L, 3);
    const ClassInfo* info = UpvalueClass(L, 3);
    lua_pushvalue(L, 2);
    // Lua calls __newindex only for keys absent from the table. Existing plain fields, such as
    // constants and static functions, are therefore overwritten without coming here, while an
    // unknown name ends in an error and cannot create a field.
    if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TNIL) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    lua_pop(L, 1);
    if (SetInBases(L, info, 2, 0, 3, false)) return 0;
    lua_pushvalue(L, 2);
    const bool readOnly = lua_rawget(L, lua_upvalueindex(2)) != LUA_TNIL || HasGetterInBases(L, info, 2, false);
    if (readOnly) return luaL_error(L, "%s.%s is read-only", info->Name().c_str(), KeyName(L, 2));
    return luaL_error(L, "%s has no static member '%s'", info->Name().c_str(), KeyName(L, 2));
}

// __call of class tables: Class(...) is Class.New(...). Upvalue: the constructor.
int ClassCall(lua_State* L) {
    // Lua passes the class table as the first argument, which the constructor does not expect. For
    // Class(a, b) the stack goes from table, a, b to constructor, a, b, so gettop is 3 and the
    // call gets 2 arguments. All results are passed on.
    lua_remove(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int BoxGc(lua_State* L) {
    HostBox* box = ToHostBox(L, 1);
    if (box != nullptr && box->destroy != nullptr) {
        // Read before destroy runs, because the replacement box needs the class to print its name
        // as destroyed.
        const ClassInfo* cls = box->cls;
        box->destroy(box);
        // A finalized userdata that Lua resurrects reads as destroyed.
        auto* dead = new (box) HostBox();
        dead->cls = cls;
        dead->resolve = [](HostBox*) -> void* { return nullptr; };
    }
    return 0;
}

// Resolving comes first because the userdata can outlive its host object; a null result prints as
// "SceneObject (destroyed)" instead of an address.
int BoxToString(lua_State* L) {
    HostBox* box = ToHostBox(L, 1);
    if (box == nullptr) {
        lua_pushstring(L, luaL_typename(L, 1));
        return 1;
    }
    void* object = box->resolve(box);
    if (object == nullptr) {
        lua_pushfstring(L, "%s (destroyed)", box->cls->Name().c_str());
    } else {
        lua_pushfstring(L, "%s: %p", box->cls->Name().c_str(), object);
    }
    return 1;
}

// Pushes the table at path (creating missing tables); throws when a part is something else.
void PushPathTable(lua_State* L, std::string_view path) {
    lua_pushglobaltable(L);
    std::size_t start = 0;
    // For "MainGame.NetType" the first dot is at 8, so the parts are "MainGame" and, from 9,
    // "NetType"; only the innermost table stays on the stack. The <= lets a trailing dot yield an
    // empty part, which throws. An empty path skips the loop and leaves the global table.
    while (start <= path.size() && !path.empty()) {
        const std::size_t dot = path.find('.', start);
        const std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) throw std::runtime_error("bad Lua name '" + std::string(path) + "'");
        lua_pushlstring(L, part.data(), part.size());
        const int t = lua_rawget(L, -2);
        if (t == LUA_TNIL) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (t != LUA_TTABLE) {
            throw std::runtime_error("cannot register '" + std::string(path) + "': '" + std::string(part) +
                                     "' is already a " + luaL_typename(L, -1));
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
}

// The class record of the table at idx, or null for a plain table.
const ClassInfo* ClassOfTable(lua_State* L, int idx) {
    // A table with a metatable of its own but no class entry also gives null, since lua_touserdata
    // returns null for values that are not userdata.
    if (!lua_getmetatable(L, idx)) return nullptr;
    lua_getfield(L, -1, kClassKey);
    const auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    return info;
}

// Whether `info` or one of its bases has `name` in one of the slots.
bool ClassHasMember(lua_State* L, const ClassInfo* info, std::string_view name, std::initializer_list<int> slots) {
    // Getters are only compared with nil, so asking about a property does not run host code.
    // Without a record here, the bases are still searched.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE) {
        const int mt = lua_gettop(L);
        for (int slot : slots) {
            PushSlot(L, mt, slot);
            lua_pushlstring(L, name.data(), name.size());
            const bool found = lua_rawget(L, -2) != LUA_TNIL;
            lua_pop(L, 2);
            if (found) {
                lua_pop(L, 1);
                return true;
            }
        }
    }
    lua_pop(L, 1);
    for (const ClassInfo::BaseLink& base : info->bases) {
        if (ClassHasMember(L, base.info, name, slots)) return true;
    }
    return false;
}

}  // namespace

bool LuaNameExists(lua_State* L, std::string_view path, std::string_view instanceMember) {
    LuaStackGuard guard(L);
    if (path.empty()) return false;
    EnsureBindings(L);
    lua_pushglobaltable(L);
    std::size_t start = 0;
    for (bool first = true;; first = false) {
        const std::size_t dot = path.find('.', start);
        const bool last = dot == std::string_view::npos;
        const std::string_view part = path.substr(start, last ? std::string_view::npos : dot - start);
        // "A..B" yields an empty part and names nothing; neither does a path that leads through a
        // number or a function.
        if (part.empty() || !lua_istable(L, -1)) return false;
        // Each step leaves its table on the stack for the guard to drop at the end, so room is
        // requested on every pass rather than once.
        LuaCheckStack(L, 4);
        const ClassInfo* cls = first ? nullptr : ClassOfTable(L, -1);
        lua_pushlstring(L, part.data(), part.size());
        if (first) {
            lua_gettable(L, -2);  // a global may be made on first use
        } else if (lua_rawget(L, -2) == LUA_TNIL && cls != nullptr) {
            // A static property or an inherited static: there, but not read (a getter may create things).
            return last && instanceMember.empty() &&
                   ClassHasMember(L, cls, part, {LuaClassSlot::kStatic, LuaClassSlot::kStaticGetters});
        }
        if (lua_isnil(L, -1)) return false;
        if (last) break;
        start = dot + 1;
    }
    if (instanceMember.empty()) return true;
    // Instance members exist only in class records, so a plain table at the path answers false.
    const ClassInfo* owner = lua_istable(L, -1) ? ClassOfTable(L, -1) : nullptr;
    return owner != nullptr &&
           ClassHasMember(L, owner, instanceMember, {LuaClassSlot::kMethods, LuaClassSlot::kGetters, LuaClassSlot::kSetters});
}

void OpenClass(lua_State* L, ClassInfo& info, std::string_view path) {
    LuaStackGuard guard(L);
    if (!path.empty()) info.name = std::string(path);
    IndexClassByType(&info);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &info) == LUA_TTABLE) return;  // reopened: add members
    lua_pop(L, 1);
    LuaCheckStack(L, 12);

    lua_createtable(L, 8, 6);
    const int mt = lua_gettop(L);
    for (int slot : {LuaClassSlot::kMethods, LuaClassSlot::kGetters, LuaClassSlot::kSetters}) {
        lua_newtable(L);
        lua_rawseti(L, mt, slot);
    }
    if (path.empty()) {
        lua_newtable(L);
    } else {
        // A plain table already at the path is adopted with its fields, so "MainGame.NetType" may
        // be registered before the class "MainGame". A metatable on it means something else owns
        // the name.
        PushPathTable(L, path);
        if (lua_getmetatable(L, -1)) {
            throw std::runtime_error("cannot register class '" + std::string(path) + "': the name is taken");
        }
    }
    const int statics = lua_gettop(L);
    // The table scripts see and the kStatic slot are one table, so static members become plain
    // fields that need no metamethod to read.
    lua_pushvalue(L, statics);
    lua_rawseti(L, mt, LuaClassSlot::kStatic);
    lua_newtable(L);
    const int staticGetters = lua_gettop(L);
    lua_pushvalue(L, staticGetters);
    lua_rawseti(L, mt, LuaClassSlot::kStaticGetters);
    lua_newtable(L);
    const int staticSetters = lua_gettop(L);
    lua_pushvalue(L, staticSetters);
    lua_rawseti(L, mt, LuaClassSlot::kStaticSetters);

    lua_createtable(L, 0, 4);
    const int staticMeta = lua_gettop(L);
    lua_pushvalue(L, staticGetters);
    // The closures and the registry key hold the bare address, so the ClassInfo must stay in place
    // for as long as the state lives.
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, StaticIndex, 2);
    lua_setfield(L, staticMeta, "__index");
    lua_pushvalue(L, staticSetters);
    lua_pushvalue(L, staticGetters);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, StaticNewIndex, 3);
    lua_setfield(L, staticMeta, "__newindex");
    lua_pushstring(L, info.Name().c_str());
    lua_setfield(L, staticMeta, "__name");
    lua_pushlightuserdata(L, &info);
    lua_setfield(L, staticMeta, kClassKey);
    lua_pushvalue(L, staticMeta);
    lua_rawseti(L, mt, LuaClassSlot::kStaticMeta);
    lua_pushvalue(L, staticMeta);
    lua_setmetatable(L, statics);

    // These tables are shared with the closures: fill them, but do not replace them in the record,
    // or __index and __newindex would go on reading the old ones.
    lua_rawgeti(L, mt, LuaClassSlot::kMethods);
    lua_rawgeti(L, mt, LuaClassSlot::kGetters);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceIndex, 3);
    lua_setfield(L, mt, "__index");
    lua_rawgeti(L, mt, LuaClassSlot::kSetters);
    lua_rawgeti(L, mt, LuaClassSlot::kGetters);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceNewIndex, 3);
    lua_setfield(L, mt, "__newindex");
    // Lua marks a userdata for finalization only if __gc is present when its metatable is set, so
    // this must be in place before the first instance is made.
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, BoxToString);
    lua_setfield(L, mt, "__tostring");
    lua_pushstring(L, info.Name().c_str());
    lua_setfield(L, mt, "__name");

    // Stored last, so a throw above leaves no half-built record behind and the class still counts
    // as unregistered in this state.
    lua_pushvalue(L, mt);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &info);
}

void SetClassSlot(lua_State* L, const ClassInfo* info, int slot, std::string_view name) {
    if (!PushClassMetatable(L, info)) ThrowUnregistered(info);
    if (slot != LuaClassSlot::kMeta) {
        lua_rawgeti(L, -1, slot);
        lua_remove(L, -2);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushvalue(L, -3);
    // Must be a raw set: on the class table an ordinary assignment would reach StaticNewIndex,
    // which raises for names it does not know. A second value under the same name replaces the
    // first.
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

void AddClassBase(ClassInfo& info, const ClassInfo* base, void* (*upcast)(void*)) {
    auto same = [base](const ClassInfo::BaseLink& b) { return b.info == base; };
    // Declaring the same base again, as when a class is reopened, must not add a second link. The
    // position in this list is the lookup order.
    if (std::find_if(info.bases.begin(), info.bases.end(), same) == info.bases.end()) {
        info.bases.push_back({base, upcast});
    }
}

void SetClassConstructor(lua_State* L, const ClassInfo* info) {
    // SetClassSlot consumes one copy as New, and the closure takes the other as its upvalue.
    // Class(...) therefore keeps calling this constructor even if a script later assigns
    // Class.New.
    lua_pushvalue(L, -1);
    SetClassSlot(L, info, LuaClassSlot::kStatic, "New");
    lua_pushcclosure(L, ClassCall, 1);
    if (!PushClassMetatable(L, info)) ThrowUnregistered(info);
    lua_rawgeti(L, -1, LuaClassSlot::kStaticMeta);
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 3);
}

void SetLuaPath(lua_State* L, std::string_view path) {
    // "Caravel.Net.Flags" splits at the last dot, 11, into the table path "Caravel.Net" and the
    // key "Flags"; a name without dots goes straight into the globals.
    const std::size_t dot = path.rfind('.');
    const std::string_view key = dot == std::string_view::npos ? path : path.substr(dot + 1);
    if (key.empty()) throw std::runtime_error("bad Lua name '" + std::string(path) + "'");
    if (dot == std::string_view::npos) {
        lua_pushglobaltable(L);
    } else {
        PushPathTable(L, path.substr(0, dot));
    }
    lua_pushlstring(L, key.data(), key.size());
    lua_pushvalue(L, -3);
    // A raw set works on class tables too, and it replaces whatever the name held before.
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

}  // namespace velora
