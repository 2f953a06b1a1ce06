#pragma once

#include <string_view>

#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// Opens `url` with the user's default handler for its scheme; answers once the system has.
Status open_url(std::string_view url);

}  // namespace corvane::shell::win32
