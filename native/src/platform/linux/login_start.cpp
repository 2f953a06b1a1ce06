/*
 * Builds the freedesktop autostart path from GLib's user config folder and writes the desktop
 * entry there, creating the folders first.
 */
#include "platform/linux/login_start.hpp"

#include <glib.h>

#include "app/autostart_entry.hpp"
#include "platform/linux/files.hpp"

namespace corvane::shell::gtk {

std::string autostart_file_path(std::string_view identifier) {
    std::string path = g_get_user_config_dir();
    path += "/autostart/";
    path += identifier;
    path += ".desktop";
    return path;
}

Status write_autostart_file(const std::string& path, std::string_view name,
                            std::string_view program_path) {
    // Everything before the last slash. The path from autostart_file_path always contains
    // "/autostart/".
    const std::string folder = path.substr(0, path.rfind('/'));
    // Each failure is prefixed with the folder or file it concerns.
    if (const Status made = make_folders(folder); !made) return Error{folder + ": " + made.error()};
    if (const Status written = replace_file(path, autostart_entry_text(name, program_path));
        !written) {
        return Error{path + ": " + written.error()};
    }
    return Ok{};
}

}  // namespace corvane::shell::gtk
