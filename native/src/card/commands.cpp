#include "card/commands.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

#include "card/contact_card.hpp"
#include "core/provider.hpp"

namespace corvane {
namespace {

using nlohmann::json;

constexpr std::string_view JSON_NULL = "null";
constexpr std::array<std::string_view, 4> OPENABLE_SCHEMES = {"http", "https", "mailto", "tel"};

// The one string argument `name` of the call, or the argument error naming command and argument.
Result<std::string> string_argument(const shell::CommandCall& call, std::string_view name) {
    const std::string where =
        "invalid args `" + std::string(name) + "` for command `" + call.name + "`: ";
    const json args = json::parse(call.args_json, nullptr, false);
    if (!args.is_object()) return Error{where + "the arguments are not an object"};
    const auto member = args.find(name);
    if (member == args.end()) {
        return Error{where + "command " + call.name + " missing required key " + std::string(name)};
    }
    if (!member->is_string()) {
        return Error{where + "expected a string, got " + std::string(member->type_name())};
    }
    return member->get<std::string>();
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

shell::CommandAnswer answer(const Status& status) {
    if (!status) return Error{status.error()};
    return std::string(JSON_NULL);
}

shell::CommandAnswer copy_text(const App& app, const shell::CommandCall& call) {
    auto text = string_argument(call, "text");
    if (!text) return Error{text.error()};
    return answer(app.actions.set_clipboard_text(text.value()));
}

shell::CommandAnswer open_external(const App& app, const shell::CommandCall& call) {
    auto url = string_argument(call, "url");
    if (!url) return Error{url.error()};
    const Status allowed = check_external_address(url.value());
    if (!allowed) return Error{allowed.error()};
    // The opener's failure goes back to the page only; nothing is written to standard error.
    return answer(app.shell.open_url(url.value()));
}

shell::CommandAnswer close_about(const App& app) {
    // A close request that cannot be delivered changes nothing the page could act on.
    if (auto card = find_contact_window(app)) (void)app.shell.close_window(*card);
    return std::string(JSON_NULL);
}

}  // namespace

Status check_external_address(std::string_view url) {
    // The address goes to whatever handler the system has for its scheme: a page must never be
    // able to start a program or open a local file that way.
    const auto colon = url.find(':');
    const std::string_view scheme = colon == std::string_view::npos ? "" : url.substr(0, colon);
    bool known = false;
    for (std::string_view allowed : OPENABLE_SCHEMES) {
        known = known || equal_ignoring_ascii_case(scheme, allowed);
    }
    if (!known) return Error{"only http, https, mailto and tel addresses can be opened"};
    // A handler's command line carries the address as one argument; a blank or quotation mark
    // could end that argument early and add others of the page's choosing.
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"') {
            return Error{
                "addresses with blanks, quotation marks or control characters cannot be opened"};
        }
    }
    return Ok{};
}

std::optional<shell::CommandAnswer> handle_command(const App& app, const shell::CommandCall& call) {
    if (call.name == "get_contact_info") {
        return shell::CommandAnswer(contact_info_json(make_contact_info()));
    }
    if (call.name == "copy_text") return copy_text(app, call);
    if (call.name == "open_external") return open_external(app, call);
    if (call.name == "close_about") return close_about(app);
    return std::nullopt;
}

}  // namespace corvane
