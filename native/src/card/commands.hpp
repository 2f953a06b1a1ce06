#pragma once

#include <optional>
#include <string_view>

#include "core/app_handle.hpp"

namespace corvane {

// The program's page commands: get_contact_info, copy_text, open_external and close_about, names
// compared byte for byte. Any other name is declined (nullopt); a taken call is answered exactly
// once, with a JSON value text or an error text.
std::optional<shell::CommandAnswer> handle_command(const App& app, const shell::CommandCall& call);

// Whether a page may hand `url` to the URL opener: only http, https, mailto and tel addresses
// (scheme in any letter case), and none with blanks, quotation marks or control characters.
Status check_external_address(std::string_view url);

}  // namespace corvane
