/*
 * Finds the network adapter that carries the default route, reads its byte counters and times an
 * ICMP echo. The kernel's IPv4 and IPv6 route tables are parsed into lists sorted by metric, and
 * readDefaultRouteAdapter() takes the first route whose interface is up and adds details from
 * sysfs. The adapter's id is the interface name, which byteCounters() takes back to find the
 * counters; its gateway can go to icmpEcho() with its scope id filled in. LinuxNetwork passes its
 * two root folders to these functions, and the echo sequence counter is shared between calls.
 */
#include "network_linux.h"

#include "fd.h"

#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

namespace platform {

namespace linux_backend {

namespace {

namespace fs = std::filesystem;

// Bits of the hexadecimal flags column, the same in both route tables: 0003 is a route that is up
// and leads through a gateway.
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteGateway = 0x0002;
constexpr unsigned kRouteReject = 0x0200;

// Runs of blanks count as one separator, so padded columns give no empty fields. The results are
// views into line and stay valid only as long as its text does.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r'))
            ++pos;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
            ++end;
        if (end > pos)
            out.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

template <class Visit>
void forEachLine(std::string_view text, Visit visit)
{
    while (!text.empty()) {
        // find() gives npos on a last line without a newline; min() turns that into the end of the
        // text, and the second min() keeps remove_prefix() from going past it.
        const std::size_t end = std::min(text.find('\n'), text.size());
        visit(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The whole text must be hex digits without a "0x" prefix. An empty text, a stray character or a
// value above 32 bits gives nullopt, which makes the route parsers skip the line.
std::optional<std::uint32_t> hex32(std::string_view text)
{
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> decimal32(std::string_view text)
{
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Takes exactly 32 digits without colons, as the kernel's IPv6 tables print addresses. Pairs are
// read from left to right, so the bytes end up in network order: "fe80..." starts with 0xfe, 0x80.
std::optional<std::array<std::uint8_t, 16>> hex128(std::string_view text)
{
    if (text.size() != 32)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        auto byte = hex32(text.substr(i * 2, 2));
        if (!byte)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(*byte);
    }
    return bytes;
}

// Interface names come from kernel tables and become path parts.
bool plausibleInterfaceName(std::string_view name)
{
    // An empty name or "." would point at the folder of interfaces itself, and ".." or a slash
    // would lead out of it.
    return !name.empty() && name.size() < 64 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos;
}

// A lower metric is preferred. The stable sort keeps routes with equal metrics in the order of the
// kernel's table.
void sortByMetric(std::vector<DefaultRoute> &routes)
{
    std::stable_sort(routes.begin(), routes.end(),
                     [](const DefaultRoute &a, const DefaultRoute &b) { return a.metric < b.metric; });
}

std::optional<std::string> readText(const fs::path &path)
{
    return readWholeFile(AT_FDCWD, path.c_str());
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Reads a sysfs file that holds a single decimal number, so it serves for the interface index as
// well as for the byte counts. The trailing newline has to go first, because anything left after
// the digits gives nullopt.
std::optional<std::uint64_t> readCounter(const fs::path &path)
{
    auto text = readText(path);
    if (!text)
        return std::nullopt;
    const std::string_view digits = trimmed(*text);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

bool pathExists(const fs::path &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// "unknown" is what tunnels and many virtual links report while they work.
bool interfaceUp(const fs::path &sysRoot, const std::string &name)
{
    auto state = readText(sysRoot / "class/net" / name / "operstate");
    // Without a readable state the interface counts as down, and the caller moves on to the next
    // route.
    if (!state)
        return false;
    const std::string_view value = trimmed(*state);
    return value == "up" || value == "unknown";
}

AdapterKind interfaceKind(const fs::path &sysRoot, const std::string &name)
{
    const fs::path dir = sysRoot / "class/net" / name;
    // Wi-Fi has to be tested first, since wireless interfaces also report type 1 and would pass
    // for Ethernet.
    if (pathExists(dir / "wireless") || pathExists(dir / "phy80211"))
        return AdapterKind::WiFi;
    auto type = readText(dir / "type");
    if (type && trimmed(*type) == "1") // ARPHRD_ETHER
        return AdapterKind::Ethernet;
    return AdapterKind::Other;
}

// The kernel keeps a route for every IPv4 address it configures, so an
// interface with an IPv4 address shows in the IPv4 table.
bool listedInIpv4Routes(std::string_view routeTable, std::string_view name)
{
    bool found = false;
    bool header = true;
    forEachLine(routeTable, [&](std::string_view line) {
        // exchange() returns the old value, so the first line, which holds the column titles, is
        // skipped and later ones are not.
        if (std::exchange(header, false))
            return;
        auto f = fields(line);
        if (f.size() >= 4 && f[0] == name) {
            auto flags = hex32(f[3]);
            if (flags && (*flags & kRouteUp))
                found = true;
        }
    });
    return found;
}

// This table has no title line, and the interface name is the sixth column.
bool listedInIpv6Addresses(std::string_view ifInet6, std::string_view name)
{
    bool found = false;
    forEachLine(ifInet6, [&](std::string_view line) {
        auto f = fields(line);
        if (f.size() >= 6 && f[5] == name)
            found = true;
    });
    return found;
}

} // namespace

// Turns the text of /proc/net/route into its usable default routes, lowest metric first. A line
// with missing or unreadable columns is left out without affecting the others.
std::vector<DefaultRoute> parseIpv4DefaultRoutes(std::string_view routeTable)
{
    std::vector<DefaultRoute> routes;
    bool header = true;
    forEachLine(routeTable, [&](std::string_view line) {
        if (std::exchange(header, false))
            return;
        auto f = fields(line);
        if (f.size() < 8)
            return;
        auto destination = hex32(f[1]);
        auto gateway = hex32(f[2]);
        auto flags = hex32(f[3]);
        // The metric is the decimal column among hexadecimal ones; in the IPv6 table it is
        // hexadecimal too.
        auto metric = decimal32(f[6]);
        auto mask = hex32(f[7]);
        if (!destination || !gateway || !flags || !metric || !mask)
            return;
        if (*destination != 0 || *mask != 0 || !(*flags & kRouteUp) || (*flags & kRouteReject) ||
            !plausibleInterfaceName(f[0]))
            return;
        DefaultRoute route;
        route.interfaceName = std::string(f[0]);
        route.metric = *metric;
        // A route without a gateway, as on point-to-point links, is kept with its gateway left
        // unset.
        if ((*flags & kRouteGateway) && *gateway != 0) {
            IpAddress address;
            // Printed as the host reads the address's network-order bytes.
            const std::uint32_t raw = *gateway;
            std::memcpy(address.bytes.data(), &raw, 4);
            route.gateway = address;
        }
        routes.push_back(std::move(route));
    });
    sortByMetric(routes);
    return routes;
}

// Works like the IPv4 parser, but the table has no title line, addresses are 32 hex digits and the
// prefix length takes the place of the mask.
std::vector<DefaultRoute> parseIpv6DefaultRoutes(std::string_view ipv6RouteTable)
{
    std::vector<DefaultRoute> routes;
    forEachLine(ipv6RouteTable, [&](std::string_view line) {
        auto f = fields(line);
        if (f.size() < 10)
            return;
        auto destination = hex128(f[0]);
        auto prefix = hex32(f[1]);
        auto nextHop = hex128(f[4]);
        auto metric = hex32(f[5]);
        auto flags = hex32(f[8]);
        if (!destination || !prefix || !nextHop || !metric || !flags)
            return;
        const bool allZero = std::all_of(destination->begin(), destination->end(), [](auto b) { return b == 0; });
        // The kernel may list default entries on "lo" that lead nowhere, so that interface is left
        // out by name.
        if (!allZero || *prefix != 0 || !(*flags & kRouteUp) || (*flags & kRouteReject) || f[9] == "lo" ||
            !plausibleInterfaceName(f[9]))
            return;
        DefaultRoute route;
        route.interfaceName = std::string(f[9]);
        route.metric = *metric;
        const bool hopZero = std::all_of(nextHop->begin(), nextHop->end(), [](auto b) { return b == 0; });
        if ((*flags & kRouteGateway) && !hopZero) {
            IpAddress address;
            address.family = IpFamily::V6;
            address.bytes = *nextHop;
            route.gateway = address;
        }
        routes.push_back(std::move(route));
    });
    sortByMetric(routes);
    return routes;
}

std::optional<NetworkAdapter> readDefaultRouteAdapter(const fs::path &procRoot, const fs::path &sysRoot)
{
    // A table that can't be read becomes empty text and so yields no routes; a system without IPv6
    // still gets its IPv4 answer.
    const std::string ipv4Table = readText(procRoot / "net/route").value_or(std::string());
    const std::string ipv6Table = readText(procRoot / "net/ipv6_route").value_or(std::string());
    const std::string ipv6Addresses = readText(procRoot / "net/if_inet6").value_or(std::string());

    // IPv4 first: where both exist, its gateway is the one people know.
    std::vector<DefaultRoute> candidates = parseIpv4DefaultRoutes(ipv4Table);
    // The lists are joined without sorting again. Metrics therefore decide only within one family:
    // an IPv4 route with metric 600 still comes before an IPv6 route with metric 100.
    for (DefaultRoute &route : parseIpv6DefaultRoutes(ipv6Table))
        candidates.push_back(std::move(route));

    for (const DefaultRoute &route : candidates) {
        // A route can outlive its link, so a preferred route on an interface that is down gives
        // way to the next candidate.
        if (!interfaceUp(sysRoot, route.interfaceName))
            continue;
        NetworkAdapter adapter;
        adapter.id = route.interfaceName;
        adapter.name = route.interfaceName;
        adapter.kind = interfaceKind(sysRoot, route.interfaceName);
        adapter.hasIpv4 = listedInIpv4Routes(ipv4Table, route.interfaceName);
        adapter.hasIpv6 = listedInIpv6Addresses(ipv6Addresses, route.interfaceName);
        adapter.gateway = route.gateway;
        // Tests the top ten bits for fe80::/10. For fe80::1 the second byte 0x80 & 0xc0 is 0x80, a
        // match, while fec0::1 gives 0xc0 and is no match.
        if (adapter.gateway && adapter.gateway->family == IpFamily::V6 && adapter.gateway->bytes[0] == 0xfe &&
            (adapter.gateway->bytes[1] & 0xc0) == 0x80) {
            // A link-local gateway is only reachable through its own interface.
            auto index = readCounter(sysRoot / "class/net" / route.interfaceName / "ifindex");
            // icmpEcho() passes this index to the socket as the scope. An index that can't be read
            // leaves 0, which names no interface.
            adapter.gateway->scopeId = index ? static_cast<std::uint32_t>(*index) : 0;
        }
        return adapter;
    }
    return std::nullopt;
}

// The name comes from the caller, so it is checked before it becomes part of a path. Both counters
// must be readable, or there is no result.
std::optional<ByteCounters> readByteCounters(const fs::path &sysRoot, const std::string &name)
{
    if (!plausibleInterfaceName(name))
        return std::nullopt;
    const fs::path statistics = sysRoot / "class/net" / name / "statistics";
    auto received = readCounter(statistics / "rx_bytes");
    auto sent = readCounter(statistics / "tx_bytes");
    if (!received || !sent)
        return std::nullopt;
    return ByteCounters{*received, *sent};
}

namespace {

// The ones' complement sum over 16-bit words, high byte first; an odd last byte counts as the high
// half of a word. The checksum field must be zero while the sum is taken.
std::uint16_t internetChecksum(const std::uint8_t *data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    // Adds the carries back until none are left: 0x2FFFE becomes 0xFFFE + 2 = 0x10000, and then 0
    // + 1 = 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

// Atomic so that probes running at the same time get different numbers. It wraps from 65535 to 0,
// as the packet field has only 16 bits.
std::atomic<std::uint16_t> g_echoSequence{1};

} // namespace

// Sends one echo request and waits for its reply until the deadline. nullopt stands alike for no
// usable socket, a failed send, a receive error and a timeout, so callers can't tell them apart.
std::optional<std::chrono::microseconds> icmpEcho(const IpAddress &target, std::uint32_t timeoutMs)
{
    const bool v6 = target.family == IpFamily::V6;
    const int domain = v6 ? AF_INET6 : AF_INET;
    const int protocol = v6 ? int{IPPROTO_ICMPV6} : int{IPPROTO_ICMP};

    bool raw = false;
    // The datagram kind works without privileges where the system's ping group range permits it.
    // The raw kind needs the right to open raw sockets, so it is only the second choice.
    UniqueFd socketFd(::socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, protocol));
    if (!socketFd) {
        socketFd.reset(::socket(domain, SOCK_RAW | SOCK_CLOEXEC, protocol));
        raw = true;
    }
    if (!socketFd)
        return std::nullopt;

    sockaddr_storage address{};
    socklen_t addressSize = 0;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        std::memcpy(&in6->sin6_addr, target.bytes.data(), 16);
        // A link-local address can't be reached without the index of its interface;
        // readDefaultRouteAdapter() fills it in for gateways.
        in6->sin6_scope_id = target.scopeId;
        addressSize = sizeof(sockaddr_in6);
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
        in4->sin_family = AF_INET;
        std::memcpy(&in4->sin_addr, target.bytes.data(), 4);
        addressSize = sizeof(sockaddr_in);
    }

    // A datagram socket gets its identifier from the kernel; a raw one uses ours.
    const std::uint16_t identifier = static_cast<std::uint16_t>(::getpid());
    const std::uint16_t sequence = g_echoSequence.fetch_add(1);
    // 8 bytes of ICMP header and 16 of payload. Zeroing it sets the code to 0 and leaves the
    // checksum field at 0 for the sum below.
    std::uint8_t request[24] = {};
    request[0] = v6 ? std::uint8_t{ICMP6_ECHO_REQUEST} : std::uint8_t{ICMP_ECHO};
    request[4] = static_cast<std::uint8_t>(identifier >> 8);
    request[5] = static_cast<std::uint8_t>(identifier);
    request[6] = static_cast<std::uint8_t>(sequence >> 8);
    request[7] = static_cast<std::uint8_t>(sequence);
    std::memcpy(request + 8, "veyra-echo-probe", 16);
    if (!v6) { // the kernel fills in the ICMPv6 checksum itself
        // Must come after the other bytes are set, since the sum covers the header and the
        // payload.
        const std::uint16_t sum = internetChecksum(request, sizeof request);
        request[2] = static_cast<std::uint8_t>(sum >> 8);
        request[3] = static_cast<std::uint8_t>(sum);
    }

    using Clock = std::chrono::steady_clock;
    // The clock starts before the send, so the result includes the time spent in sendto().
    const auto sentAt = Clock::now();
    const auto deadline = sentAt + std::chrono::milliseconds(timeoutMs);
    ssize_t sent;
    do
        sent = ::sendto(socketFd.get(), request, sizeof request, 0, reinterpret_cast<sockaddr *>(&address),
                        addressSize);
    while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof request))
        return std::nullopt;

    const std::uint8_t replyType = v6 ? std::uint8_t{ICMP6_ECHO_REPLY} : std::uint8_t{ICMP_ECHOREPLY};
    std::uint8_t reply[1500];
    for (;;) {
        // Worked out afresh in each round, so unrelated packets and interrupted calls don't extend
        // the wait. Less than a whole millisecond counts as expired, so a timeout of 0 sends the
        // request and returns nullopt.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd waitFor{socketFd.get(), POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;

        sockaddr_storage from{};
        socklen_t fromSize = sizeof from;
        const ssize_t got =
            ::recvfrom(socketFd.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return std::nullopt;
        }
        const std::uint8_t *icmp = reply;
        std::size_t size = static_cast<std::size_t>(got);
        if (raw && !v6) { // raw IPv4 sockets hand over the IP header too
            if (size < 20)
                continue;
            // The low four bits of the first byte give the header length in 32-bit words: 0x45
            // means 5 * 4 = 20 bytes. Options make it longer, so the ICMP part can't be assumed to
            // start at 20.
            const std::size_t headerSize = static_cast<std::size_t>(reply[0] & 0x0f) * 4;
            if (headerSize < 20 || headerSize > size)
                continue;
            icmp += headerSize;
            size -= headerSize;
        }
        // A raw socket also receives other ICMP traffic, including our own request when the target
        // is this machine, so the type must be that of a reply.
        if (size < 8 || icmp[0] != replyType)
            continue;
        const std::uint16_t gotSequence = static_cast<std::uint16_t>(icmp[6] << 8 | icmp[7]);
        const std::uint16_t gotIdentifier = static_cast<std::uint16_t>(icmp[4] << 8 | icmp[5]);
        // The sequence number rules out late replies to earlier probes. The identifier is compared
        // only on raw sockets, because on a datagram socket the kernel has replaced ours and
        // already sorts replies by it.
        if (gotSequence != sequence || (raw && gotIdentifier != identifier))
            continue;
        const bool fromTarget =
            v6 ? std::memcmp(&reinterpret_cast<sockaddr_in6 *>(&from)->sin6_addr, target.bytes.data(), 16) == 0
               : std::memcmp(&reinterpret_cast<sockaddr_in *>(&from)->sin_addr, target.bytes.data(), 4) == 0;
        // A matching packet from another address is ignored and the wait goes on.
        if (!fromTarget)
            continue;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sentAt);
    }
}

LinuxNetwork::LinuxNetwork(fs::path procRoot, fs::path sysRoot)
    : m_procRoot(std::move(procRoot))
    , m_sysRoot(std::move(sysRoot))
{
}

std::optional<NetworkAdapter> LinuxNetwork::defaultRouteAdapter()
{
    return readDefaultRouteAdapter(m_procRoot, m_sysRoot);
}

// adapterId is the interface name that defaultRouteAdapter() returned as the adapter's id.
std::optional<ByteCounters> LinuxNetwork::byteCounters(const std::string &adapterId)
{
    return readByteCounters(m_sysRoot, adapterId);
}

std::optional<std::chrono::microseconds> LinuxNetwork::echo(const IpAddress &target, std::uint32_t timeoutMs)
{
    return icmpEcho(target, timeoutMs);
}

} // namespace linux_backend

template <>
NetworkServices &nativeService<NetworkServices>()
{
    // Created on the first call and kept for the rest of the run, so callers share one instance.
    static linux_backend::LinuxNetwork instance;
    return instance;
}

} // namespace platform
