#pragma once

#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::gtk {

// Hands the address to the user's default handler for its scheme (GIO's choice); the error is
// GIO's text.
Status open_url(std::string_view url);

}  // namespace corvane::shell::gtk
