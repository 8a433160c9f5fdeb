// What the engine knows of the machine it runs on.
#pragma once

#include <string>

namespace velora {

class SystemInfo {
public:
    // A stable identifier of this device: 32 lower-case hex digits. Derived from the system's machine
    // id through a one-way hash with a key of our own (the machine id itself is not for the outside);
    // without one, a random id kept in the persistent data folder. Computed once per process.
    static const std::string& DeviceUniqueIdentifier();
    static void ResetForTests();
};

// The system copy buffer. Headless on Linux it is the process's own buffer; any thread.
class Clipboard {
public:
    static void SetText(std::string text);
    static std::string Text();
};

}  // namespace velora
