// Test seam of Reachability: the rule that turns the system's interface list into a kind.
#pragma once

#include <span>
#include <string>

#include "engine/Reachability.h"

namespace velora::detail {

struct NetInterface {
    std::string name;
    unsigned flags = 0;  // IFF_* of <net/if.h>
    int family = 0;      // AF_INET, AF_INET6, or another (AF_PACKET entries carry no address)
};

// An up, running, non-loopback interface with an IP address: a local network, unless its name marks a
// modem ("rmnet", "wwan", "ccmni", "pdp"), which counts as carrier data. A local network wins.
ReachabilityKind ClassifyInterfaces(std::span<const NetInterface> interfaces);

}  // namespace velora::detail
