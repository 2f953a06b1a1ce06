#pragma once

#include <optional>

#include "app.hpp"

namespace corvane {

// The program's page commands: get_contact_info, copy_text, open_external and close_about. Any
// other name is declined (nullopt); a taken call is answered exactly once.
std::optional<shell::CommandAnswer> handle_command(const App& app, const shell::CommandCall& call);

// Whether `url` is an address a page may hand to the URL opener (http, https, mailto, tel).
bool is_openable_address(std::string_view url);

}  // namespace corvane
