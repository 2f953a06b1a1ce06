#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The login entry of a freedesktop session: an autostart desktop file that runs the program with no
// arguments.

// The Exec value running `program_path`, quoted by the Desktop Entry rules: the path inside double
// quotes with '"', '`', '$' and '\' escaped by a backslash, '%' doubled, and then the general
// escapes of a string value applied ("\\" for '\', "\n", "\t", "\r"), so that any path comes back
// intact.
std::string desktop_exec_value(std::string_view program_path);

// The login entry's Exec value: `program_path` alone, or run through /bin/sh where the path holds a
// '%', which GLib's reader of desktop entries would otherwise refuse.
std::string autostart_exec_value(std::string_view program_path);

// The whole file: an application entry named `name` that runs the program at login.
std::string autostart_entry_text(std::string_view name, std::string_view program_path);

}  // namespace corvane
