#include "engine/DynamicLibrary.h"

#include <dlfcn.h>

#include <stdexcept>

namespace velora {

void* OpenDynamicLibrary(const char* name, const char* purpose) {
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load ") + name + " (needed for " + purpose +
                                 "): " + (why != nullptr ? why : "unknown reason"));
    }
    return library;
}

void* ResolveSymbol(void* library, const char* name, const char* symbol) {
    void* address = dlsym(library, symbol);
    if (address == nullptr) throw std::runtime_error(std::string("cannot use ") + name + ": it has no " + symbol);
    return address;
}

}  // namespace velora
