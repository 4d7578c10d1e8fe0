/*
 * Feeds hand-written kernel tables to the Linux network backend and checks which default route,
 * adapter and byte counts come out. The parse tests pass table text straight to the two route
 * parsers. The reader tests write the same kind of text into a temporary proc and sys tree through
 * NetFixture, then hand both roots to the reader, so routes, link state and interface type are
 * judged together. The fixture's files have to be in place before the reader is called. The last
 * two tests use the machine's real loopback interface and skip where it gives no reading.
 */
#include "linux_test_support.h"

#include "platform/linux/network_linux.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace linuxtest;
using platform::AdapterKind;
using platform::IpAddress;
using platform::IpFamily;
namespace lb = platform::linux_backend;

namespace {

// Column titles as the kernel prints them. The parser has to get past this line without taking it
// for a route.
const char kRouteHeader[] =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// The result of inet_pton is not checked, so text must be a valid literal; a typo would leave the
// bytes as they were and show up as a failed comparison. The family keeps its default, whereas
// ipv6() sets it.
IpAddress ipv4(const char *text)
{
    IpAddress address;
    ::inet_pton(AF_INET, text, address.bytes.data());
    return address;
}

// The scope stays 0 for addresses taken from a route table alone, since that names the interface
// but not its index. The reader's result for a link-local gateway carries the index.
IpAddress ipv6(const char *text, std::uint32_t scope = 0)
{
    IpAddress address;
    address.family = IpFamily::V6;
    ::inet_pton(AF_INET6, text, address.bytes.data());
    address.scopeId = scope;
    return address;
}

// A /proc and /sys pair with the files the readers look at.
struct NetFixture
{
    TempDir dir;
    fs::path proc() const { return dir / "proc"; }
    fs::path sys() const { return dir / "sys"; }

    // Rewrites all three tables at once. Arguments left out give empty files, which is a different
    // case from the missing files in MissingTablesMeanNoAdapter.
    void routes(const std::string &ipv4Rows, const std::string &ipv6Rows = {}, const std::string &ipv6Addrs = {})
    {
        writeFile(proc() / "net/route", kRouteHeader + ipv4Rows);
        writeFile(proc() / "net/ipv6_route", ipv6Rows);
        writeFile(proc() / "net/if_inet6", ipv6Addrs);
    }
    // Calling it again for the same name overwrites the state, which is how a test brings a link
    // up between two reads. It does not remove a wireless directory made earlier. The index
    // matters where a gateway needs a scope.
    void link(const std::string &name, const std::string &operstate, const std::string &type, bool wireless = false,
              int index = 2)
    {
        const fs::path base = sys() / "class/net" / name;
        writeFile(base / "operstate", operstate + "\n");
        writeFile(base / "type", type + "\n");
        writeFile(base / "ifindex", std::to_string(index) + "\n");
        if (wireless)
            fs::create_directories(base / "wireless");
    }
    // The text is written exactly as given, so a caller adds the newline itself and can pass a
    // malformed number.
    void counters(const std::string &name, const std::string &rx, const std::string &tx)
    {
        writeFile(sys() / "class/net" / name / "statistics/rx_bytes", rx);
        writeFile(sys() / "class/net" / name / "statistics/tx_bytes", tx);
    }
};

} // namespace

// Addresses in this table are hex in little-endian order: 0101A8C0 holds the bytes C0 A8 01 01,
// which is 192.168.1.1. Three of the seven rows survive. The second has a destination, 0201
// carries the reject flag, 0002 lacks the up flag, and the last is no row at all. blk0 and down0
// have metric 1, so they would sort first if they slipped through.
TEST(NetworkLinuxParse, Ipv4DefaultRoutesByMetricWithGatewayBytes)
{
    const std::string table = std::string(kRouteHeader) +
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                              "eth0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n"
                              "wlan0\t00000000\t01B2A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                              "tun0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
                              "blk0\t00000000\t00000000\t0201\t0\t0\t1\t00000000\t0\t0\t0\n"
                              "down0\t00000000\t0101A8C0\t0002\t0\t0\t1\t00000000\t0\t0\t0\n"
                              "garbage line\n";

    const auto routes = lb::parseIpv4DefaultRoutes(table);

    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[0].interfaceName, "tun0");
    EXPECT_FALSE(routes[0].gateway); // on-link default route
    EXPECT_EQ(routes[1].interfaceName, "wlan0");
    EXPECT_EQ(routes[1].metric, 100u);
    EXPECT_EQ(routes[1].gateway, ipv4("192.168.178.1"));
    EXPECT_EQ(routes[2].interfaceName, "eth0");
    EXPECT_EQ(routes[2].gateway, ipv4("192.168.1.1"));
}

// Here the address digits are in reading order and the numbers are hex, so metric 00000400 is
// 1024. The first row has prefix length 40 hex, a /64 network and no default route. The lo row has
// an all-zero destination like a real default route and has to be dropped on other grounds.
TEST(NetworkLinuxParse, Ipv6DefaultRoutesSkipLoopbackAndRejects)
{
    const std::string table =
        "20010db8000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe80000000000000021122fffe334455 00000400 00000002 00000000 00000003     eth0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

    const auto routes = lb::parseIpv6DefaultRoutes(table);

    ASSERT_EQ(routes.size(), 1u);
    EXPECT_EQ(routes[0].interfaceName, "eth0");
    EXPECT_EQ(routes[0].metric, 0x400u);
    EXPECT_EQ(routes[0].gateway, ipv6("fe80::211:22ff:fe33:4455"));
}

TEST(NetworkLinuxReader, DefaultRouteAdapterKindFamiliesAndGateway)
{
    struct Case
    {
        const char *name;
        std::string ipv4Rows;
        std::string ipv6Rows;
        std::string ipv6Addrs;
        // The one link state that varies; wlan0 is up and tun0 unknown in each case.
        const char *eth0State;
        // Empty when no adapter is expected; the fields after it are then not compared.
        std::optional<std::string> adapter;
        AdapterKind kind;
        bool hasIpv4;
        bool hasIpv6;
        std::optional<IpAddress> gateway;
    };
    const std::string eth0Default = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const std::string wlanDefault = "wlan0\t00000000\t01B2A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
    const std::string v6Default = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                  "fe80000000000000021122fffe334455 00000400 00000002 00000000 00000003  wlan0\n";
    // The address row is what makes hasIpv6 true in the Wi-Fi case, whose IPv6 route table is
    // empty.
    const std::string wlanAddr = "fe80000000000000021122fffe334466 03 40 20 80    wlan0\n";
    const Case cases[] = {
        {"ethernet over IPv4", eth0Default, "", "", "up", "eth0", AdapterKind::Ethernet, true, false, ipv4("192.168.1.1")},
        {"link down", eth0Default, "", "", "down", std::nullopt,
         AdapterKind::Other, false, false, std::nullopt},
        {"wi-fi", wlanDefault, "", wlanAddr, "up", "wlan0", AdapterKind::WiFi, true, true,
         ipv4("192.168.178.1")},
        {"IPv6 only, link-local gateway scoped", "", v6Default, wlanAddr, "up", "wlan0", AdapterKind::WiFi, false, true,
         ipv6("fe80::211:22ff:fe33:4455", 3)},
        {"no default route", "eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "", "", "up",
         std::nullopt,
         AdapterKind::Other, false, false, std::nullopt},
        {"tunnel keeps its name", "tun0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "", "", "up",
         "tun0",
         AdapterKind::Other, true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetFixture fx;
        ASSERT_TRUE(fx.dir.valid());
        fx.routes(c.ipv4Rows, c.ipv6Rows, c.ipv6Addrs);
        fx.link("eth0", c.eth0State, "1");
        // Index 3 is the scope expected on the link-local gateway, so the two must change
        // together. The wireless directory is what tells this link from eth0, as both have type 1.
        fx.link("wlan0", "up", "1", true, 3);
        // A tunnel reports its state as unknown, and that has to count as usable.
        fx.link("tun0", "unknown", "65534");

        const auto adapter = lb::readDefaultRouteAdapter(fx.proc(), fx.sys());

        ASSERT_EQ(adapter.has_value(), c.adapter.has_value());
        if (!adapter)
            continue;
        EXPECT_EQ(adapter->id, *c.adapter);
        EXPECT_EQ(adapter->name, *c.adapter);
        EXPECT_EQ(adapter->kind, c.kind);
        EXPECT_EQ(adapter->hasIpv4, c.hasIpv4);
        EXPECT_EQ(adapter->hasIpv6, c.hasIpv6);
        EXPECT_EQ(adapter->gateway, c.gateway);
    }
}

// The lower metric wins only among links that are up. eth0 at 100 stays down throughout, so the
// answer goes from none to wlan0 at 600 once that link changes from dormant to up. The second read
// must see the new file contents.
TEST(NetworkLinuxReader, SecondRouteTakesOverWhenFirstLinkIsDown)
{
    NetFixture fx;
    fx.routes("eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
              "wlan0\t00000000\t01B2A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
    fx.link("eth0", "lowerlayerdown", "1");
    fx.link("wlan0", "dormant", "1", true);
    EXPECT_FALSE(lb::readDefaultRouteAdapter(fx.proc(), fx.sys()));

    fx.link("wlan0", "up", "1", true);
    const auto adapter = lb::readDefaultRouteAdapter(fx.proc(), fx.sys());
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->id, "wlan0");
}

TEST(NetworkLinuxReader, MissingTablesMeanNoAdapter)
{
    NetFixture fx;
    EXPECT_FALSE(lb::readDefaultRouteAdapter(fx.proc(), fx.sys()));
}

// Both counters must be plain numbers for a reading: bad0 has a good tx_bytes, but 12x in rx_bytes
// voids the whole result. An unknown interface and a name with a path step in it give none either.
TEST(NetworkLinuxReader, ByteCounters)
{
    NetFixture fx;
    fx.counters("eth0", "1250000\n", "98765\n");
    fx.counters("bad0", "12x\n", "1\n");

    const auto counters = lb::readByteCounters(fx.sys(), "eth0");
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->received, 1250000u);
    EXPECT_EQ(counters->sent, 98765u);
    EXPECT_FALSE(lb::readByteCounters(fx.sys(), "bad0"));
    EXPECT_FALSE(lb::readByteCounters(fx.sys(), "missing0"));
    EXPECT_FALSE(lb::readByteCounters(fx.sys(), "../eth0"));
}

TEST(NetworkLinuxReader, LiveLoopbackCountersNeverGoBack)
{
    const auto first = lb::readByteCounters("/sys", "lo");
    if (!first)
        GTEST_SKIP() << "no /sys/class/net/lo statistics here";
    // Sends some traffic through lo between the two readings. Its result is ignored because the
    // checks also accept equal counters, so the test holds where echo is not permitted.
    lb::icmpEcho(ipv4("127.0.0.1"), 200);
    const auto second = lb::readByteCounters("/sys", "lo");
    ASSERT_TRUE(second);
    EXPECT_GE(second->received, first->received);
    EXPECT_GE(second->sent, first->sent);
}

// No answer leads to a skip, not a failure, because sending ICMP echo depends on the rights the
// system grants the process.
TEST(NetworkLinuxEcho, LoopbackAnswers)
{
    const auto roundTrip = lb::icmpEcho(ipv4("127.0.0.1"), 1000);
    if (!roundTrip)
        GTEST_SKIP() << "this system lets the process send no ICMP echo";
    // Measured, not rounded to milliseconds: loopback answers in microseconds.
    EXPECT_GT(roundTrip->count(), 0);
    EXPECT_LT(*roundTrip, std::chrono::seconds(1));
}
