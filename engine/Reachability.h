// Internet reachability: none, carrier data, or a local network (Wi-Fi/ethernet). Read from the
// system's interfaces unless overridden; the override can change at any time (tests switch it while
// a connection is up). Safe from any thread.
#pragma once

#include <optional>

namespace velora {

enum class ReachabilityKind : int { NotReachable = 0, ViaCarrierData = 1, ViaLocalNetwork = 2 };

class Reachability {
public:
    static ReachabilityKind Current();
    static void SetOverride(std::optional<ReachabilityKind> kind);
    static std::optional<ReachabilityKind> Override();
};

}  // namespace velora
