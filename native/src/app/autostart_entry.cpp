#include "app/autostart_entry.hpp"

namespace corvane {
namespace {

// The escapes every string value of a desktop file has; applied after the Exec quoting.
std::string escape_string_value(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    // A leading blank would otherwise be dropped as the space around '='.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

}  // namespace

std::string desktop_exec_value(std::string_view program_path) {
    std::string quoted = "\"";
    for (const char c : program_path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        // A lone '%' would start a field code; '%%' stands for the character itself.
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return escape_string_value(quoted);
}

std::string autostart_exec_value(std::string_view program_path) {
    if (program_path.find('%') == std::string_view::npos) return desktop_exec_value(program_path);
    // GLib looks for the program named first before it reads "%%" as '%', and refuses the entry
    // when it is not there; the shell, named first instead, gets the path whole and runs it.
    return "/bin/sh -c " + desktop_exec_value("exec \"$0\"") + " " +
           desktop_exec_value(program_path);
}

std::string autostart_entry_text(std::string_view name, std::string_view program_path) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += escape_string_value(name);
    // An entry left behind once the program is removed then does nothing.
    text += "\nTryExec=";
    text += escape_string_value(program_path);
    text += "\nExec=";
    text += autostart_exec_value(program_path);
    text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

}  // namespace corvane
