// Opening a shared library on first use and resolving its functions into a table of pointers.
#pragma once

#include <string>

namespace velora {

// Opens `name` (kept loaded until the process ends: objects and callbacks it made may outlive any
// owner we could name). Throws std::runtime_error "cannot load <name> (needed for <purpose>): ...".
void* OpenDynamicLibrary(const char* name, const char* purpose);
// The address of `symbol` in `library`; throws std::runtime_error "cannot use <name>: it has no ...".
void* ResolveSymbol(void* library, const char* name, const char* symbol);

template <typename Fn>
void ResolveInto(void* library, const char* name, const char* symbol, Fn& slot) {
    slot = reinterpret_cast<Fn>(ResolveSymbol(library, name, symbol));
}

}  // namespace velora
