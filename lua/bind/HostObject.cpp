/*
 * Backs the header's userdata templates: it finds classes by C++ type, walks their base links and
 * reuses the userdata an object already has. ClassInfo and the type index are shared by the
 * process, while class metatables and the identity cache sit in each state's registry, keyed by
 * address. InstallHostObjectTables must run on a state before PushCachedBox or CacheBox, which
 * index the cache table without checking it. A metatable lookup that misses registers the pending
 * bindings and tries once more.
 */
#include "lua/bind/HostObject.h"

#include "lua/bind/DeferredBindings.h"

#include <cxxabi.h>

#include <cstdlib>
#include <unordered_map>

namespace velora {

namespace {

char gCacheKey;  // registry key (by address) of the identity cache

// A function-local static, so it exists even when first used during another file's static
// initialisation.
std::unordered_map<std::type_index, const ClassInfo*>& ClassesByType() {
    static std::unordered_map<std::type_index, const ClassInfo*> classes;
    return classes;
}

std::string Demangle(const char* name) {
    int status = 0;
    char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = (status == 0 && d != nullptr) ? d : name;
    std::free(d);
    return out;
}

}  // namespace

const std::string& ClassInfo::Name() const {
    if (!name.empty() || type == nullptr) return name;
    if (cppName.empty()) cppName = Demangle(type->name());
    return cppName;
}

const ClassInfo* FindClassByType(const std::type_info& type) {
    auto& classes = ClassesByType();
    auto it = classes.find(std::type_index(type));
    return it != classes.end() ? it->second : nullptr;
}

void IndexClassByType(const ClassInfo* info) {
    if (info->type != nullptr) ClassesByType()[std::type_index(*info->type)] = info;
}

// Depth first through the bases, adjusting the pointer at each link, since a base subobject may
// lie at another address. With C -> B -> A, casting C to A applies C's upcast, then B's; the first
// path that succeeds wins.
void* CastClass(const ClassInfo* from, void* p, const ClassInfo* to) {
    if (from == to) return p;
    for (const ClassInfo::BaseLink& base : from->bases) {
        void* q = base.upcast(p);
        if (void* r = CastClass(base.info, q, to)) return r;
    }
    return nullptr;
}

bool IsSubclass(const ClassInfo* from, const ClassInfo* to) {
    if (from == to) return true;
    for (const ClassInfo::BaseLink& base : from->bases) {
        if (IsSubclass(base.info, to)) return true;
    }
    return false;
}

bool IsClassRegistered(lua_State* L, const ClassInfo* info) {
    bool found = lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE;
    lua_pop(L, 1);
    if (!found) {
        EnsureBindings(L);
        found = lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE;
        lua_pop(L, 1);
    }
    return found;
}

void InstallHostObjectTables(lua_State* L) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak values: the cache alone doesn't keep a userdata from being collected.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &gCacheKey);
}

bool PushClassMetatable(lua_State* L, const ClassInfo* info) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE) return true;
    lua_pop(L, 1);
    EnsureBindings(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, info) == LUA_TTABLE) return true;
    lua_pop(L, 1);
    return false;
}

bool PushCachedBox(lua_State* L, const void* key, const ClassInfo* cls, const void* object, bool needOwner) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &gCacheKey);
    lua_rawgetp(L, -1, key);
    HostBox* box = ToHostBox(L, -1);
    // An address can be reused after its object dies, so the key alone proves nothing: the old
    // handle then resolves to null and the entry is refused. A handle box without an owner is also
    // refused when ownership is needed; the caller then caches a new box over it.
    if (box != nullptr && box->cls == cls && box->resolve(box) == object && (!needOwner || box->owner != nullptr)) {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void CacheBox(lua_State* L, const void* key) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &gCacheKey);
    // The cache table is now on top, so the userdata is at -2.
    lua_pushvalue(L, -2);
    lua_rawsetp(L, -2, key);
    lua_pop(L, 1);
}

void ThrowUnregistered(const ClassInfo* info) {
    throw std::runtime_error("host class " + info->Name() + " is not registered with Lua");
}

std::string LuaTypeName(lua_State* L, int idx) {
    if (HostBox* box = ToHostBox(L, idx)) return box->cls->Name();
    return luaL_typename(L, idx);
}

std::string ExpectedMessage(lua_State* L, int idx, std::string_view expected) {
    std::string m(expected);
    m += " expected, got ";
    m += LuaTypeName(L, idx);
    return m;
}

void ThrowDestroyed(const ClassInfo* cls) {
    throw std::runtime_error("attempt to use a destroyed " + cls->Name());
}

}  // namespace velora
