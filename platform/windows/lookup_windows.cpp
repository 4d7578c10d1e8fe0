#include "platform/lookup.h"
#include "platform/windows/powershell_windows.h"

namespace platform {
namespace {

// PowerShell writes to a pipe in the console's OEM code page unless told
// otherwise; UTF-8 without a byte-order mark keeps any place name intact.
constexpr wchar_t kUtf8Output[] = L"[Console]::OutputEncoding=New-Object System.Text.UTF8Encoding $false; ";

std::wstring lookupScript(LookupKind kind, const std::wstring &url)
{
    if (kind == LookupKind::Location)
        return kUtf8Output + (L"$i=Invoke-RestMethod " + win::singleQuoted(url) +
                              L"; \"$($i.city)|$($i.regionName)|$($i.country)\"");
    return kUtf8Output + (L"$w=Invoke-RestMethod " + win::singleQuoted(url) +
                          L"; $c=$w.current_condition[0]; \"$($c.temp_C)C, $($c.weatherDesc[0].value)\"");
}

// Every supported Windows ships Windows PowerShell and its web requests.
class PowerShellLookups final : public LookupServices
{
public:
    std::optional<LookupCommand> command(LookupKind kind, const std::string &url) override
    {
        LookupCommand command;
        command.program = win::toUtf8(win::findPowerShell());
        for (const std::wstring &option : win::powerShellOptions())
            command.arguments.push_back(win::toUtf8(option));
        command.arguments.push_back(win::toUtf8(lookupScript(kind, win::fromUtf8(url))));
        return command;
    }
};

} // namespace

template <>
LookupServices &nativeService<LookupServices>()
{
    static PowerShellLookups instance;
    return instance;
}

} // namespace platform
