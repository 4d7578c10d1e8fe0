#include "platform/lookup.h"

namespace platform {
namespace {

// A PowerShell someone installed is not the system's own: look-ups are
// fetched in process.
class LinuxLookups final : public LookupServices
{
public:
    std::optional<LookupCommand> command(LookupKind, const std::string &) override { return std::nullopt; }
};

} // namespace

template <>
LookupServices &nativeService<LookupServices>()
{
    static LinuxLookups instance;
    return instance;
}

} // namespace platform
