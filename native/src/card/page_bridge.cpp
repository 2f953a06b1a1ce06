#include "card/page_bridge.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace corvane {
namespace {

// Member order matters in values such as the contact record, so values keep theirs.
using Json = nlohmann::ordered_json;

// Largest integer a page's number holds exactly.
constexpr std::int64_t MAX_CALL_ID = (std::int64_t{1} << 53) - 1;
// Our own calls nest two levels; writing a value back out recurses once per level.
constexpr std::size_t MAX_NESTING = 32;

std::string write_ascii(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string error_reply(std::int64_t id, const std::string& text) {
    return write_ascii(Json{{"id", id}, {"ok", false}, {"error", text}});
}

std::optional<std::int64_t> usable_id(const Json& message) {
    if (!message.is_object()) return std::nullopt;
    const auto id = message.find("id");
    if (id == message.end()) return std::nullopt;
    if (id->is_number_unsigned()) {
        const auto value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(MAX_CALL_ID)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (id->is_number_integer()) {
        const auto value = id->get<std::int64_t>();
        if (value < -MAX_CALL_ID || value > MAX_CALL_ID) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::string dispatch(const shell::CommandHandler& handler, std::int64_t id, const Json& message,
                     std::string_view page_url, std::string_view window_label) {
    const auto command = message.find("cmd");
    if (command == message.end() || !command->is_string()) {
        return error_reply(id, "invalid call: \"cmd\" must be a command name");
    }
    const auto args = message.find("args");
    if (args != message.end() && !args->is_object()) {
        return error_reply(id, "invalid call: \"args\" must be an object");
    }
    const shell::CommandCall call{
        .name = command->get<std::string>(),
        .args_json = args == message.end() ? "{}" : args->dump(),
        .page_url = std::string(page_url),
        .window_label = std::string(window_label),
    };
    std::optional<shell::CommandAnswer> answer;
    if (handler) answer = handler(call);
    if (!answer) return error_reply(id, "command " + call.name + " not found");
    return bridge_reply(id, *answer);
}

}  // namespace

std::string bridge_reply(std::int64_t id, const shell::CommandAnswer& answer) {
    if (!answer) return error_reply(id, answer.error());
    Json value = Json::parse(answer.value(), nullptr, false);
    if (value.is_discarded() || json_nesting_exceeds(answer.value(), MAX_NESTING)) {
        return error_reply(id, "the command's answer could not be read");
    }
    return write_ascii(Json{{"id", id}, {"ok", true}, {"value", std::move(value)}});
}

std::optional<std::string> answer_page_message(const shell::CommandHandler& handler,
                                               std::string_view message, std::string_view page_url,
                                               const Origin& own_origin,
                                               std::string_view window_label) {
    // The parser takes a zero byte for the end of the input, which would answer a call whose
    // text goes on. JSON text never holds one, so such a message is no call at all.
    if (message.find('\0') != std::string_view::npos) return std::nullopt;
    std::optional<std::int64_t> id;
    try {
        const Json parsed = Json::parse(message, nullptr, false);
        id = usable_id(parsed);
        if (!id) return std::nullopt;
        if (parse_origin(page_url) != own_origin) {
            return error_reply(*id, "calls from this page are not allowed");
        }
        if (json_nesting_exceeds(message, MAX_NESTING)) {
            return error_reply(*id, "invalid call: nested too deeply");
        }
        return dispatch(handler, *id, parsed, page_url, window_label);
    } catch (const std::exception& e) {
        if (!id) return std::nullopt;
        return error_reply(*id, std::string("the call failed: ") + e.what());
    } catch (...) {
        if (!id) return std::nullopt;
        return error_reply(*id, "the call failed");
    }
}

}  // namespace corvane
