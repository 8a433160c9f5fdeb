/*
 * Answers which kind of network is up: a forced value in one atomic wins, otherwise the system's
 * interface list is copied into plain records and classified by a function that makes no system
 * calls.
 */
#include "engine/Reachability.h"

#include <atomic>
#include <string_view>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "engine/ReachabilityInternal.h"

namespace velora {

namespace {

// Lies outside the kinds 0 to 2, so a single atomic holds both "no override" and the forced kind.
constexpr int kNoOverride = -1;
std::atomic<int> gOverride{kNoOverride};

bool IsModem(std::string_view name) {
    for (std::string_view prefix : {"rmnet", "wwan", "ccmni", "pdp"}) {
        // substr clamps to the name's length, so a name shorter than the prefix just compares
        // unequal.
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

}  // namespace

namespace detail {

ReachabilityKind ClassifyInterfaces(std::span<const NetInterface> interfaces) {
    bool carrier = false;
    for (const NetInterface& i : interfaces) {
        const unsigned needed = IFF_UP | IFF_RUNNING;
        if ((i.flags & needed) != needed || (i.flags & IFF_LOOPBACK)) continue;
        if (i.family != AF_INET && i.family != AF_INET6) continue;
        if (!IsModem(i.name)) return ReachabilityKind::ViaLocalNetwork;
        // Only remembered, since a later entry may still be a local network: "rmnet0" followed by
        // "wlan0" gives ViaLocalNetwork.
        carrier = true;
    }
    return carrier ? ReachabilityKind::ViaCarrierData : ReachabilityKind::NotReachable;
}

}  // namespace detail

// Read afresh on every call: getifaddrs is one netlink round trip, cheap next to a frame, and a cache
// would lag behind a network that just went away.
ReachabilityKind Reachability::Current() {
    int forced = gOverride.load(std::memory_order_acquire);
    if (forced != kNoOverride) return static_cast<ReachabilityKind>(forced);

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return ReachabilityKind::NotReachable;
    std::vector<detail::NetInterface> interfaces;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An entry may have no address; AF_UNSPEC makes the classifier skip it. Names are copied,
        // so the list can be freed before classifying.
        interfaces.push_back({a->ifa_name ? a->ifa_name : "", a->ifa_flags,
                              a->ifa_addr ? a->ifa_addr->sa_family : AF_UNSPEC});
    }
    ::freeifaddrs(list);
    return detail::ClassifyInterfaces(interfaces);
}

void Reachability::SetOverride(std::optional<ReachabilityKind> kind) {
    gOverride.store(kind ? static_cast<int>(*kind) : kNoOverride, std::memory_order_release);
}

std::optional<ReachabilityKind> Reachability::Override() {
    int forced = gOverride.load(std::memory_order_acquire);
    if (forced == kNoOverride) return std::nullopt;
    return static_cast<ReachabilityKind>(forced);
}

}  // namespace velora
