#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Appends `argument` so that the usual Windows command-line parsers (CommandLineToArgvW and the C
// runtime's) give it back unchanged: quoted when it is empty or holds a blank or a tab, with the
// backslashes before every double quote (and before the closing quote) doubled and each double
// quote escaped.
void append_windows_argument(std::string& command_line, std::string_view argument);

// The program path in double quotes, then each argument after a blank. A Windows path cannot hold
// a double quote, and the parsers take the first word literally up to the closing quote.
std::string windows_command_line(std::string_view program,
                                 const std::vector<std::string>& arguments);

}  // namespace corvane
