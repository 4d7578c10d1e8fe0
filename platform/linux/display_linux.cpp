/*
 * Asks the X server through RandR how fast a named output refreshes. The lookup runs from the
 * screen to the output, from there to the CRTC driving it and on to that CRTC's mode, whose
 * timings modeRefreshHz turns into a rate. Each call opens a connection of its own and keeps
 * nothing afterwards; the owning pointers free the replies and disconnect on every return path.
 */
#include "platform/linux/display_linux.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::linux_backend {
namespace {

struct ConnectionCloser
{
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Replies are malloc'd by xcb and freed by the caller.
struct FreeReply
{
    void operator()(void *reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// Steps through the server's screens to the one DISPLAY selects; a number past the last screen
// runs the iterator out and gives null.
xcb_screen_t *screenNumber(xcb_connection_t *connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem && i < number; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

} // namespace

std::optional<double> modeRefreshHz(const ModeTiming &mode)
{
    // Held as a double so that halving an odd total keeps its half line: an interlaced mode with a
    // 74250000 Hz clock, 2200 dots and 1125 lines gives 74250000 / (2200 * 562.5) = 60.
    double lines = mode.vTotal;
    if (mode.doubleScan)
        lines *= 2;
    if (mode.interlaced)
        lines /= 2;
    if (mode.dotClockHz == 0 || mode.hTotal == 0 || lines <= 0)
        return std::nullopt;
    return static_cast<double>(mode.dotClockHz) / (static_cast<double>(mode.hTotal) * lines);
}

std::optional<double> randrRefreshRateHz(const std::string &outputName)
{
    if (outputName.empty())
        return std::nullopt;
    int number = 0;
    Connection connection(xcb_connect(nullptr, &number));
    // xcb_connect reports failure through the connection's error state rather than a null pointer,
    // and even a failed connection has to be disconnected, which the owner does.
    if (!connection || xcb_connection_has_error(connection.get()))
        return std::nullopt;
    xcb_connection_t *c = connection.get();

    // This has to come before the first RandR request: xcb shuts the connection down when asked to
    // send a request of an extension the server lacks.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_randr_id);
    if (!extension || !extension->present)
        return std::nullopt;
    const ReplyPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 2), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 2))
        return std::nullopt;
    const xcb_screen_t *screen = screenNumber(c, number);
    if (!screen)
        return std::nullopt;

    // The "current" request returns the configuration the server already holds, while the plain
    // one may make it probe the hardware, which can be slow.
    const ReplyPtr<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, screen->root),
                                                     nullptr));
    if (!resources)
        return std::nullopt;
    // Both arrays lie inside the reply, so it has to outlive the loops below.
    const xcb_randr_output_t *outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    const xcb_randr_mode_info_t *modes = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());

    for (int o = 0; o < outputCount; ++o) {
        const ReplyPtr<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[o], resources->config_timestamp), nullptr));
        if (!output)
            continue;
        // The name in the reply has a length but no terminating zero.
        const std::string_view name(reinterpret_cast<const char *>(xcb_randr_get_output_info_name(output.get())),
                                    static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
        if (name != outputName)
            continue;
        // The output exists but is switched off, so there is no rate to report and no reason to
        // look further.
        if (output->crtc == XCB_NONE)
            return std::nullopt;
        const ReplyPtr<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, output->crtc, resources->config_timestamp), nullptr));
        if (!crtc || crtc->mode == XCB_NONE)
            return std::nullopt;
        // The CRTC names its mode by ID only; the timings are in the list that came with the
        // screen resources.
        for (int m = 0; m < modeCount; ++m) {
            if (modes[m].id != crtc->mode)
                continue;
            ModeTiming timing;
            timing.dotClockHz = modes[m].dot_clock;
            timing.hTotal = modes[m].htotal;
            timing.vTotal = modes[m].vtotal;
            timing.doubleScan = (modes[m].mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0;
            timing.interlaced = (modes[m].mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0;
            return modeRefreshHz(timing);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace platform::linux_backend
