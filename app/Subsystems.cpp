// The one place that knows every subsystem: registers their component types and manager slots.
#include "app/Host.h"

#include "shell/MainGame.h"

namespace velora {

void RegisterSubsystems() {
    RegisterShellComponents();
}

}  // namespace velora
