/*
 * Opens an address with the desktop's default handler for its scheme, launching through a GIO
 * launch context that prepare_launch_context fills in.
 */
#include "platform/linux/url_opener.hpp"

#include <string>

#include "platform/linux/glib_handles.hpp"
#include "platform/linux/launch_environment.hpp"

namespace corvane::shell::gtk {

Status open_url(std::string_view url) {
    // Copied because GIO needs a NUL-terminated string, which a string_view need not be.
    const std::string address(url);
    const GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    prepare_launch_context(context.get());
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), context.get(), &error)) return Ok{};
    return Error{take_error_text(error)};
}

}  // namespace corvane::shell::gtk
