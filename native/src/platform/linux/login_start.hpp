#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::gtk {

// The autostart file of the freedesktop session: $XDG_CONFIG_HOME/autostart/<identifier>.desktop
// (~/.config when the variable is unset or not absolute).
std::string autostart_file_path(std::string_view identifier);

// Writes the autostart file that runs `program_path` at login, replacing any earlier one whole.
Status write_autostart_file(const std::string& path, std::string_view name,
                            std::string_view program_path);

}  // namespace corvane::shell::gtk
