// The IP Helper API: the forward table for the default route, the interface
// row for kind, name and byte counters, and the ICMP helper for one echo.

#include "platform/network.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <netioapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// ICMPV6_ECHO_REPLY of the Windows SDK, which mingw's headers leave out.
struct Icmpv6EchoReply
{
    // Field order and types must match what Icmp6SendEcho2 writes, because echo() reads the raw
    // reply buffer through this struct.
    IPV6_ADDRESS_EX address;
    ULONG status;
    unsigned int roundTripTime;
};

// The IP Helper allocates these tables itself, so they must go back through FreeMibTable and not
// delete. A null table never reaches this call.
struct MibTableDeleter
{
    void operator()(void *table) const noexcept { FreeMibTable(table); }
};
template <class Table>
using MibTable = std::unique_ptr<Table, MibTableDeleter>;

// Sole owner of an ICMP handle, which has its own closing function in place of CloseHandle.
// Copying is barred because two owners would close it twice.
class IcmpHandle
{
public:
    explicit IcmpHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~IcmpHandle()
    {
        if (valid())
            IcmpCloseHandle(m_handle);
    }
    IcmpHandle(const IcmpHandle &) = delete;
    IcmpHandle &operator=(const IcmpHandle &) = delete;

    HANDLE get() const noexcept { return m_handle; }
    bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }

private:
    HANDLE m_handle;
};

std::string utf8(const wchar_t *text)
{
    // The length leaves out the terminator, so none ends up in the result. Zero has to return
    // early, since the conversion rejects an empty input length.
    const int wideLength = static_cast<int>(std::wcslen(text));
    if (wideLength == 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, wideLength, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, wideLength, out.data(), size, nullptr, nullptr);
    return out;
}

// Turns an adapter id made by defaultRouteAdapter() back into the interface's LUID. The
// digits-only test matters because std::stoull would accept leading blanks and a sign, and would
// stop quietly at trailing text.
std::optional<NET_LUID> luidFromId(const std::string &id)
{
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos || id.size() > 20)
        return std::nullopt;
    NET_LUID luid{};
    luid.Value = std::stoull(id);
    return luid;
}

std::optional<MIB_IF_ROW2> interfaceRow(NET_LUID luid)
{
    MIB_IF_ROW2 row{};
    // The LUID is the search key here; the call fills in the rest of the row.
    row.InterfaceLuid = luid;
    if (GetIfEntry2(&row) != NO_ERROR)
        return std::nullopt;
    return row;
}

// The gateway of a route, or nothing when the next hop is all zeros, which marks a destination
// reached directly on the link. Address bytes are copied in network order.
std::optional<IpAddress> nextHop(const MIB_IPFORWARD_ROW2 &route)
{
    IpAddress address;
    if (route.NextHop.si_family == AF_INET) {
        if (route.NextHop.Ipv4.sin_addr.s_addr == 0)
            return std::nullopt;
        std::memcpy(address.bytes.data(), &route.NextHop.Ipv4.sin_addr, 4);
        return address;
    }
    if (route.NextHop.si_family == AF_INET6) {
        const IN6_ADDR &hop = route.NextHop.Ipv6.sin6_addr;
        if (std::all_of(std::begin(hop.s6_addr), std::end(hop.s6_addr), [](UCHAR b) { return b == 0; }))
            return std::nullopt;
        address.family = IpFamily::V6;
        std::memcpy(address.bytes.data(), hop.s6_addr, 16);
        // Link-local addresses, fe80::/10, exist on every link, so they need the interface to be
        // reachable. The mask checks the two bits after the first byte: febf passes as 0xbf & 0xc0
        // is 0x80, while fec0 gives 0xc0 and does not.
        if (hop.s6_addr[0] == 0xfe && (hop.s6_addr[1] & 0xc0) == 0x80)
            address.scopeId = route.InterfaceIndex;
        return address;
    }
    return std::nullopt;
}

// Only ever sets the flags, so they keep their earlier values when the table cannot be read or
// lists no address for this interface.
void addressFamilies(NET_LUID luid, NetworkAdapter &adapter)
{
    PMIB_UNICASTIPADDRESS_TABLE raw = nullptr;
    if (GetUnicastIpAddressTable(AF_UNSPEC, &raw) != NO_ERROR)
        return;
    MibTable<MIB_UNICASTIPADDRESS_TABLE> table(raw);
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_UNICASTIPADDRESS_ROW &row = table->Table[i];
        if (row.InterfaceLuid.Value != luid.Value)
            continue;
        if (row.Address.si_family == AF_INET)
            adapter.hasIpv4 = true;
        else if (row.Address.si_family == AF_INET6)
            adapter.hasIpv6 = true;
    }
}

class WindowsNetwork final : public NetworkServices
{
public:
    // Gathers the default routes whose interface is up, ranks them, and describes the interface of
    // the best one. Gives nothing when the route table cannot be read or no such route exists.
    std::optional<NetworkAdapter> defaultRouteAdapter() override
    {
        PMIB_IPFORWARD_TABLE2 raw = nullptr;
        if (GetIpForwardTable2(AF_UNSPEC, &raw) != NO_ERROR)
            return std::nullopt;
        MibTable<MIB_IPFORWARD_TABLE2> table(raw);

        struct Candidate
        {
            // Points into the route table, which must therefore live until the adapter has been
            // filled. The interface row is a copy of its own.
            const MIB_IPFORWARD_ROW2 *route;
            MIB_IF_ROW2 link;
            bool ipv4;
            unsigned long long metric;
        };
        // The effective metric of a route adds its interface's own metric. Not
        // every system can list those; the route metrics alone still rank.
        PMIB_IPINTERFACE_TABLE rawInterfaces = nullptr;
        // A failed listing leaves this null; the loop below then never runs and every interface
        // metric counts as 0.
        MibTable<MIB_IPINTERFACE_TABLE> interfaces(
            GetIpInterfaceTable(AF_UNSPEC, &rawInterfaces) == NO_ERROR ? rawInterfaces : nullptr);
        auto interfaceMetric = [&interfaces](NET_LUID luid, ADDRESS_FAMILY family) -> unsigned long long {
            for (ULONG i = 0; interfaces && i < interfaces->NumEntries; ++i) {
                const MIB_IPINTERFACE_ROW &row = interfaces->Table[i];
                // The family must match too, as one interface has separate rows and metrics for
                // IPv4 and IPv6.
                if (row.InterfaceLuid.Value == luid.Value && row.Family == family)
                    return row.Metric;
            }
            return 0;
        };
        std::vector<Candidate> candidates;
        for (ULONG i = 0; i < table->NumEntries; ++i) {
            const MIB_IPFORWARD_ROW2 &route = table->Table[i];
            if (route.DestinationPrefix.PrefixLength != 0)
                continue;
            auto link = interfaceRow(route.InterfaceLuid);
            if (!link || link->OperStatus != IfOperStatusUp || link->Type == IF_TYPE_SOFTWARE_LOOPBACK)
                continue;
            const ADDRESS_FAMILY family = route.DestinationPrefix.Prefix.si_family;
            // The lower sum wins: route metric 0 on an interface with 25 gives 25 and beats 10 +
            // 20 = 30. The wide type keeps the sum of two 32-bit values from wrapping.
            candidates.push_back(
                {&route, *link, family == AF_INET, route.Metric + interfaceMetric(route.InterfaceLuid, family)});
        }
        if (candidates.empty())
            return std::nullopt;
        // IPv4 first, as on every system where both exist its gateway is the familiar one.
        const Candidate &best = *std::min_element(candidates.begin(), candidates.end(),
                                                  [](const Candidate &a, const Candidate &b) {
                                                      // Family is settled before metric, so an IPv4 route
                                                      // at 500 still beats an IPv6 route at 5. Among
                                                      // equals, the one listed first in the table stays.
                                                      if (a.ipv4 != b.ipv4)
                                                          return a.ipv4;
                                                      return a.metric < b.metric;
                                                  });

        NetworkAdapter adapter;
        adapter.id = std::to_string(best.route->InterfaceLuid.Value);
        adapter.name = utf8(best.link.Alias);
        // Other interface types leave the kind at its initial value.
        if (best.link.Type == IF_TYPE_ETHERNET_CSMACD)
            adapter.kind = AdapterKind::Ethernet;
        else if (best.link.Type == IF_TYPE_IEEE80211)
            adapter.kind = AdapterKind::WiFi;
        adapter.gateway = nextHop(*best.route);
        addressFamilies(best.route->InterfaceLuid, adapter);
        return adapter;
    }

    // These are running totals of the interface, so a rate takes two calls and the difference. An
    // id that is malformed or names no present interface gives nothing.
    std::optional<ByteCounters> byteCounters(const std::string &adapterId) override
    {
        auto luid = luidFromId(adapterId);
        if (!luid)
            return std::nullopt;
        auto row = interfaceRow(*luid);
        if (!row)
            return std::nullopt;
        return ByteCounters{row->InOctets, row->OutOctets};
    }

    // Sends one echo and blocks until the answer or the timeout. The system reports whole
    // milliseconds, so a reply in under one reads as zero.
    std::optional<std::chrono::microseconds> echo(const IpAddress &target, std::uint32_t timeoutMs) override
    {
        char payload[16];
        // The text is exactly 16 characters and fills the array without a terminator; it is sent
        // as raw bytes.
        std::memcpy(payload, "veyra-echo-probe", sizeof payload);
        // Room for the reply record, the echoed data, an ICMP error and the
        // status block the calls append; far more than they need.
        std::vector<unsigned char> reply(512);

        if (target.family == IpFamily::V4) {
            IcmpHandle handle(IcmpCreateFile());
            if (!handle.valid())
                return std::nullopt;
            IPAddr destination;
            std::memcpy(&destination, target.bytes.data(), 4);
            const DWORD replies =
                IcmpSendEcho2(handle.get(), nullptr, nullptr, nullptr, destination, payload, sizeof payload, nullptr,
                              reply.data(), static_cast<DWORD>(reply.size()), timeoutMs);
            if (replies == 0)
                return std::nullopt;
            const auto *answer = reinterpret_cast<const ICMP_ECHO_REPLY *>(reply.data());
            // A reply can also be an error sent by a router on the way, so both the status and the
            // sender are checked before the time counts.
            if (answer->Status != IP_SUCCESS || answer->Address != destination)
                return std::nullopt;
            return std::chrono::milliseconds(answer->RoundTripTime);
        }

        IcmpHandle handle(Icmp6CreateFile());
        if (!handle.valid())
            return std::nullopt;
        // The source address stays all zeros, which leaves the choice to the system.
        sockaddr_in6 source{};
        source.sin6_family = AF_INET6;
        sockaddr_in6 destination{};
        destination.sin6_family = AF_INET6;
        std::memcpy(&destination.sin6_addr, target.bytes.data(), 16);
        // Without the scope, a link-local target such as the gateway from nextHop() would not say
        // which link it is on.
        destination.sin6_scope_id = target.scopeId;
        const DWORD replies =
            Icmp6SendEcho2(handle.get(), nullptr, nullptr, nullptr, &source, &destination, payload, sizeof payload,
                           nullptr, reply.data(), static_cast<DWORD>(reply.size()), timeoutMs);
        if (replies == 0)
            return std::nullopt;
        const auto *answer = reinterpret_cast<const Icmpv6EchoReply *>(reply.data());
        if (answer->status != IP_SUCCESS)
            return std::nullopt;
        return std::chrono::milliseconds(answer->roundTripTime);
    }
};

} // namespace

// The shared instance keeps no state between calls.
template <>
NetworkServices &nativeService<NetworkServices>()
{
    static WindowsNetwork instance;
    return instance;
}

} // namespace platform
