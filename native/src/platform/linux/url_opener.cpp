#include "platform/linux/url_opener.hpp"

#include <string>

#include "platform/linux/glib_handles.hpp"

namespace corvane::shell::gtk {

Status open_url(std::string_view url) {
    const std::string address(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return Ok{};
    return Error{take_error_text(error)};
}

}  // namespace corvane::shell::gtk
