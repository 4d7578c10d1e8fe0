#pragma once

#include "platform/network.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::linux_backend {

// One default route of /proc/net/route or /proc/net/ipv6_route.
struct DefaultRoute
{
    std::string interfaceName;
    std::optional<IpAddress> gateway;
    std::uint32_t metric = 0;
};

// Usable default routes of each table, lowest metric first.
std::vector<DefaultRoute> parseIpv4DefaultRoutes(std::string_view routeTable);
std::vector<DefaultRoute> parseIpv6DefaultRoutes(std::string_view ipv6RouteTable);

// The readers take the /proc and /sys roots so that fixture trees can stand in.
std::optional<NetworkAdapter> readDefaultRouteAdapter(const std::filesystem::path &procRoot,
                                                      const std::filesystem::path &sysRoot);
std::optional<ByteCounters> readByteCounters(const std::filesystem::path &sysRoot, const std::string &name);

// An ICMP datagram socket where the system allows one, else a raw socket when
// this process may open one, else no answer.
std::optional<std::chrono::microseconds> icmpEcho(const IpAddress &target, std::uint32_t timeoutMs);

class LinuxNetwork final : public NetworkServices
{
public:
    explicit LinuxNetwork(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys");

    std::optional<NetworkAdapter> defaultRouteAdapter() override;
    std::optional<ByteCounters> byteCounters(const std::string &adapterId) override;
    std::optional<std::chrono::microseconds> echo(const IpAddress &target, std::uint32_t timeoutMs) override;

private:
    std::filesystem::path m_procRoot;
    std::filesystem::path m_sysRoot;
};

} // namespace platform::linux_backend
