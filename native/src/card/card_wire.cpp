#include "card/card_wire.hpp"

#include <cstdint>

#include "card/last_line.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Far beyond any window or icon this program makes; a size past it is a broken message.
constexpr int MAX_WINDOW_SIDE = 16384;
constexpr std::uint32_t MAX_ICON_SIDE = 1024;
// A card's reason for its failure goes into one diagnostic line.
constexpr std::size_t MAX_FAILURE_TEXT = 300;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(HEX_DIGITS[byte >> 4]);
        text.push_back(HEX_DIGITS[byte & 0xF]);
    }
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool from_hex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) return false;
    bytes.resize(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = hex_value(text[2 * i]);
        const int low = hex_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

const char* const FLAGS[] = {"resizable",     "minimizable", "maximizable", "closable",
                             "always_on_top", "centered",    "visible",     "focused",
                             "decorated",     "skip_taskbar"};

bool* flag(shell::WindowSettings& window, std::string_view name) {
    if (name == "resizable") return &window.resizable;
    if (name == "minimizable") return &window.minimizable;
    if (name == "maximizable") return &window.maximizable;
    if (name == "closable") return &window.closable;
    if (name == "always_on_top") return &window.always_on_top;
    if (name == "centered") return &window.centered;
    if (name == "visible") return &window.visible;
    if (name == "focused") return &window.focused;
    if (name == "decorated") return &window.decorated;
    return &window.skip_taskbar;
}

}  // namespace

json encode_card_launch(const shell::WindowSettings& window, const shell::RgbaImage* icon) {
    json message = {{"version", CARD_LINK_VERSION}, {"label", window.label},
                    {"title", window.title},        {"page", window.page},
                    {"width", window.width},        {"height", window.height}};
    shell::WindowSettings copy = window;
    for (const char* name : FLAGS) message[name] = *flag(copy, name);
    if (icon != nullptr && icon->width > 0 && icon->height > 0 &&
        icon->pixels.size() == std::size_t{icon->width} * icon->height * 4) {
        message["icon"] = {
            {"width", icon->width}, {"height", icon->height}, {"rgba", to_hex(icon->pixels)}};
    }
    return message;
}

Result<CardLaunch> decode_card_launch(const json& message) {
    if (!message.is_object()) return Error{"the card's settings are not an object"};
    const auto version = message.find("version");
    if (version == message.end() || !version->is_number_integer() ||
        version->get<long long>() != CARD_LINK_VERSION) {
        const std::string theirs = version != message.end() && version->is_number_integer()
                                       ? std::to_string(version->get<long long>())
                                       : std::string("none");
        return Error{"the program speaks link version " + theirs + ", this card program " +
                     std::to_string(CARD_LINK_VERSION)};
    }
    CardLaunch launch;
    for (const char* name : {"label", "title", "page"}) {
        if (!message.contains(name) || !message[name].is_string()) {
            return Error{std::string("the card's settings have no text ") + name};
        }
    }
    launch.window.label = message["label"].get<std::string>();
    launch.window.title = message["title"].get<std::string>();
    launch.window.page = message["page"].get<std::string>();
    for (const char* name : {"width", "height"}) {
        if (!message.contains(name) || !message[name].is_number_integer() ||
            message[name].get<long long>() <= 0 ||
            message[name].get<long long>() > MAX_WINDOW_SIDE) {
            return Error{std::string("the card's settings have no usable ") + name};
        }
    }
    launch.window.width = message["width"].get<int>();
    launch.window.height = message["height"].get<int>();
    for (const char* name : FLAGS) {
        if (!message.contains(name) || !message[name].is_boolean()) {
            return Error{std::string("the card's settings have no flag ") + name};
        }
        *flag(launch.window, name) = message[name].get<bool>();
    }
    if (message.contains("icon")) {
        const json& icon = message["icon"];
        if (!icon.is_object() || !icon.contains("width") || !icon.contains("height") ||
            !icon.contains("rgba") || !icon["width"].is_number_unsigned() ||
            !icon["height"].is_number_unsigned() || !icon["rgba"].is_string()) {
            return Error{"the card's icon is not an image"};
        }
        const auto width = icon["width"].get<std::uint64_t>();
        const auto height = icon["height"].get<std::uint64_t>();
        if (width == 0 || height == 0 || width > MAX_ICON_SIDE || height > MAX_ICON_SIDE) {
            return Error{"the card's icon has no usable size"};
        }
        launch.icon.width = static_cast<std::uint32_t>(width);
        launch.icon.height = static_cast<std::uint32_t>(height);
        if (!from_hex(icon["rgba"].get<std::string>(), launch.icon.pixels) ||
            launch.icon.pixels.size() != width * height * 4) {
            return Error{"the card's icon pixels do not match its size"};
        }
    }
    return launch;
}

json encode_card_hello() {
    return {{"kind", "hello"}, {"version", CARD_LINK_VERSION}};
}

Result<CardRequest> decode_card_request(const json& message) {
    if (!message.is_object()) return Error{"a message that is not an object"};
    const auto text_of = [&](const char* key) -> const json* {
        const auto found = message.find(key);
        return found != message.end() && found->is_string() ? &*found : nullptr;
    };
    const json* kind = text_of("kind");
    if (kind == nullptr) return Error{"a message without a kind"};
    const std::string& name = kind->get_ref<const std::string&>();
    CardRequest request;
    if (name == "hello") {
        const auto version = message.find("version");
        if (version == message.end() || !version->is_number_integer() ||
            version->get<long long>() < 0 || version->get<long long>() > 1'000'000) {
            return Error{"a greeting without a link version"};
        }
        request.kind = CardRequest::Kind::hello;
        request.version = version->get<int>();
    } else if (name == "message") {
        const auto call = message.find("call");
        const json* text = text_of("text");
        const json* url = text_of("url");
        if (call == message.end() || !call->is_number_integer() || text == nullptr ||
            url == nullptr) {
            return Error{"a page call without its number, text or address"};
        }
        request.kind = CardRequest::Kind::page_call;
        request.call = call->get<std::int64_t>();
        request.text = text->get<std::string>();
        request.url = url->get<std::string>();
    } else if (name == "open") {
        const json* url = text_of("url");
        if (url == nullptr) return Error{"an address to open that is no text"};
        request.kind = CardRequest::Kind::open;
        request.url = url->get<std::string>();
    } else if (name == "closed") {
        request.kind = CardRequest::Kind::closed;
    } else if (name == "failed") {
        const json* error = text_of("error");
        request.kind = CardRequest::Kind::failed;
        request.text = error != nullptr
                           ? cut_utf8(error->get_ref<const std::string&>(), MAX_FAILURE_TEXT)
                           : std::string();
    } else {
        return Error{"a message of an unknown kind"};
    }
    return request;
}

Status check_card_greeting(const CardRequest& first) {
    if (first.kind != CardRequest::Kind::hello) {
        return Error{"the card program did not say which link version it speaks"};
    }
    if (first.version != CARD_LINK_VERSION) {
        return Error{"the card program speaks link version " + std::to_string(first.version) +
                     ", this program " + std::to_string(CARD_LINK_VERSION) +
                     " (its package changed while the program ran; start the program again)"};
    }
    return Ok{};
}

}  // namespace corvane
