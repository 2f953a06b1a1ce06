#include "launch/windows_quoting.hpp"

namespace corvane {

void append_windows_argument(std::string& command_line, std::string_view argument) {
    const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    if (quoted) command_line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // 2n+1 backslashes before a quote read back as n backslashes and a literal quote.
            command_line.append(2 * backslashes + 1, '\\');
        } else {
            command_line.append(backslashes, '\\');
        }
        backslashes = 0;
        command_line += c;
    }
    // Trailing backslashes are doubled only where a closing quote follows them.
    command_line.append(quoted ? 2 * backslashes : backslashes, '\\');
    if (quoted) command_line += '"';
}

std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments) {
    std::string line = "\"";
    line += program;
    line += '"';
    for (const auto& argument : arguments) {
        line += ' ';
        append_windows_argument(line, argument);
    }
    return line;
}

}  // namespace corvane
