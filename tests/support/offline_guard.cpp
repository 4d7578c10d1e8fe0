// Linked into every test, benchmark and tool that builds a main window on this
// machine. A window that lives past its first second pings the default gateway
// and, after 1.2 s, looks up location and weather; neither may leave the
// machine from here. Adapter and counter readings stay real: they are local.

#include "platform/network.h"
#include "shell/live_info.h"

#include <QCoreApplication>
#include <QNetworkProxy>

namespace {

bool isLoopback(const platform::IpAddress &address)
{
    if (address.family == platform::IpFamily::V4)
        return address.bytes[0] == 127;
    for (std::size_t i = 0; i < 15; ++i) {
        if (address.bytes[i] != 0)
            return false;
    }
    return address.bytes[15] == 1;
}

class LoopbackOnlyNetwork : public platform::NetworkServices
{
public:
    std::optional<platform::NetworkAdapter> defaultRouteAdapter() override
    {
        return native().defaultRouteAdapter();
    }
    std::optional<platform::ByteCounters> byteCounters(const std::string &adapterId) override
    {
        return native().byteCounters(adapterId);
    }
    std::optional<std::chrono::microseconds> echo(const platform::IpAddress &target, std::uint32_t timeoutMs) override
    {
        if (!isLoopback(target))
            return std::nullopt;
        return native().echo(target, timeoutMs);
    }

private:
    static platform::NetworkServices &native() { return platform::nativeService<platform::NetworkServices>(); }
};

void keepWindowOffline()
{
    static LoopbackOnlyNetwork network;
    // Lives until exit; a test's own fake installed later nests above it.
    static platform::ScopedServiceOverride<platform::NetworkServices> guard(network);

    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LiveLookupSettings &settings = liveLookupSettings();
    settings.geolocationBase = QStringLiteral("http://127.0.0.1:1");
    settings.weatherBase = QStringLiteral("http://127.0.0.1:1");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepWindowOffline)
