#pragma once

#include "service.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class IpFamily { V4, V6 };

struct IpAddress
{
    IpFamily family = IpFamily::V4;
    // Network byte order; an IPv4 address uses the first four bytes.
    std::array<std::uint8_t, 16> bytes{};
    // Interface index for IPv6 link-local addresses, else 0.
    std::uint32_t scopeId = 0;

    bool operator==(const IpAddress &other) const
    {
        return family == other.family && bytes == other.bytes && scopeId == other.scopeId;
    }
    bool operator!=(const IpAddress &other) const { return !(*this == other); }
};

enum class AdapterKind { Ethernet, WiFi, Other };

// The adapter that carries the default route, as one reading.
struct NetworkAdapter
{
    // Identifies the adapter for as long as it exists (an interface name or LUID).
    std::string id;
    // What the system calls it, UTF-8.
    std::string name;
    AdapterKind kind = AdapterKind::Other;
    bool hasIpv4 = false;
    bool hasIpv6 = false;
    // The default route's next hop; none when the route has no gateway.
    std::optional<IpAddress> gateway;
};

struct ByteCounters
{
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

class NetworkServices
{
public:
    virtual ~NetworkServices() = default;

    // None when no adapter that is up carries a default route.
    virtual std::optional<NetworkAdapter> defaultRouteAdapter() = 0;

    // The adapter's received and sent byte totals; none when they cannot be read.
    virtual std::optional<ByteCounters> byteCounters(const std::string &adapterId) = 0;

    // Sends one ICMP echo request and waits up to timeoutMs for its reply; the
    // round trip as finely as the system measures it (Linux: microseconds;
    // Windows: whole milliseconds, 0 for under one), or none when nothing
    // answered or the system does not let this process send one. Safe to call
    // from any thread.
    virtual std::optional<std::chrono::microseconds> echo(const IpAddress &target, std::uint32_t timeoutMs) = 0;
};

template <>
NetworkServices &nativeService<NetworkServices>();

inline NetworkServices &network() { return service<NetworkServices>(); }

} // namespace platform
