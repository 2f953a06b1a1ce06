#include "commands.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "contact_card.hpp"
#include "provider.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// The one string argument `name` of `command`, or the argument error naming both.
Result<std::string> string_argument(const shell::CommandCall& call, const char* name) {
    const json args = json::parse(call.args_json, nullptr, false);
    const std::string where = "invalid args `" + std::string(name) + "` for command `" + call.name + "`: ";
    if (!args.is_object()) return Error{where + "the arguments are not an object"};
    const auto member = args.find(name);
    if (member == args.end()) return Error{where + "command " + call.name + " missing required key " + name};
    if (!member->is_string()) return Error{where + "expected a string"};
    return member->get<std::string>();
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool is_openable_address(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = lower_ascii(url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::optional<shell::CommandAnswer> handle_command(const App& app, const shell::CommandCall& call) {
    if (call.name == "get_contact_info") {
        return shell::CommandAnswer(contact_info_json(make_contact_info()));
    }
    if (call.name == "copy_text") {
        auto text = string_argument(call, "text");
        if (!text) return shell::CommandAnswer(Error{text.error()});
        const Status copied = app.actions.set_clipboard_text(text.value());
        if (!copied) return shell::CommandAnswer(Error{copied.error()});
        return shell::CommandAnswer(std::string("null"));
    }
    if (call.name == "open_external") {
        auto url = string_argument(call, "url");
        if (!url) return shell::CommandAnswer(Error{url.error()});
        // A page may only open web, mail and telephone addresses: never a program or a local file.
        if (!is_openable_address(url.value())) {
            return shell::CommandAnswer(
                Error{"only http, https, mailto and tel addresses can be opened"});
        }
        const Status opened = app.shell.open_url(url.value());
        if (!opened) return shell::CommandAnswer(Error{opened.error()});
        return shell::CommandAnswer(std::string("null"));
    }
    if (call.name == "close_about") {
        if (auto card = find_contact_window(app)) (void)app.shell.close_window(*card);
        return shell::CommandAnswer(std::string("null"));
    }
    return std::nullopt;
}

}  // namespace corvane
