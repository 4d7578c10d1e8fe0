// Linked into every test, benchmark and tool that builds a main window on this
// machine. A window that lives past its first second pings the default gateway
// and, after 1.2 s, looks up location and weather; neither may leave the
// machine from here. Adapter and counter readings stay real: they are local.
// A window also asks what its open buttons would start: that may only ever
// start stand-ins a test put in a temporary folder.

#include "platform/desktop.h"
#include "platform/filesystem.h"
#include "platform/network.h"
#include "shell/live_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QStandardPaths>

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

// A program a test may start: one below the temporary folder.
bool isStandIn(const QString &program)
{
    const QString found = QFileInfo(program).isAbsolute() ? program : QStandardPaths::findExecutable(program);
    const QString path = QFileInfo(found).canonicalFilePath();
    const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
    return !path.isEmpty() && !temp.isEmpty() && path.startsWith(temp + QLatin1Char('/'));
}

QString programOf(const std::vector<platform::NativeString> &launch)
{
    return launch.empty() ? QString()
                          : QString::fromStdWString(platform::wideFromPath(std::filesystem::path(launch.front())));
}

class StandInsOnlyDesktop : public platform::DesktopServices
{
public:
    platform::OpenChoice choose(platform::OpenTarget target) override
    {
        // The default browser is asked of xdg-settings: only of a stand-in.
        if (target == platform::OpenTarget::BrowserClearData && !isStandIn(QStringLiteral("xdg-settings")))
            return {};
        return native().choose(target);
    }
    platform::OpenChoice chooseFolder(const std::filesystem::path &folder) override
    {
        return native().chooseFolder(folder);
    }
    platform::OpenOutcome open(const platform::OpenChoice &choice) override
    {
        for (const auto &launch : choice.launches) {
            if (!isStandIn(programOf(launch)))
                return platform::OpenOutcome::Failed;
        }
        return native().open(choice);
    }
    platform::SystemVocabulary vocabulary() override { return native().vocabulary(); }

private:
    static platform::DesktopServices &native() { return platform::nativeService<platform::DesktopServices>(); }
};

void keepWindowOffline()
{
    static LoopbackOnlyNetwork network;
    // Lives until exit; a test's own fake installed later nests above it.
    static platform::ScopedServiceOverride<platform::NetworkServices> guard(network);
    static StandInsOnlyDesktop desktop;
    static platform::ScopedServiceOverride<platform::DesktopServices> desktopGuard(desktop);

    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    LiveLookupSettings &settings = liveLookupSettings();
    settings.geolocationBase = QStringLiteral("http://127.0.0.1:1");
    settings.weatherBase = QStringLiteral("http://127.0.0.1:1");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepWindowOffline)
