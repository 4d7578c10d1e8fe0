#include "platform/network.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

platform::NetworkServices &network() { return platform::nativeService<platform::NetworkServices>(); }

} // namespace

TEST(NetworkWindows, EchoToLoopback)
{
    platform::IpAddress loopback;
    loopback.bytes[0] = 127;
    loopback.bytes[3] = 1;
    const auto roundTrip = network().echo(loopback, 1000);
    if (!roundTrip)
        GTEST_SKIP() << "this system answers no ICMP echo here";
    EXPECT_LT(*roundTrip, std::chrono::seconds(1));
    // The system measures whole milliseconds.
    EXPECT_EQ(roundTrip->count() % 1000, 0);
}

TEST(NetworkWindows, DefaultRouteAdapterHasReadableCounters)
{
    const auto adapter = network().defaultRouteAdapter();
    if (!adapter)
        GTEST_SKIP() << "no adapter with a default route";
    EXPECT_FALSE(adapter->id.empty());
    EXPECT_FALSE(adapter->name.empty());
    EXPECT_TRUE(adapter->hasIpv4 || adapter->hasIpv6);
    const auto first = network().byteCounters(adapter->id);
    ASSERT_TRUE(first);
    const auto second = network().byteCounters(adapter->id);
    ASSERT_TRUE(second);
    EXPECT_GE(second->received, first->received);
    EXPECT_GE(second->sent, first->sent);
}

TEST(NetworkWindows, UnknownAdapterHasNoCounters)
{
    // Empty, not a number, too large for 64 bits, and a well-formed number that should match no
    // adapter.
    for (const char *id : {"", "not-a-luid", "123456789012345678901234", "1"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(network().byteCounters(id));
    }
}
