#include "card/card_wire.hpp"

#include <cstdint>

namespace corvane {
namespace {

using nlohmann::json;

// Far beyond any window or icon this program makes; a size past it is a broken message.
constexpr int MAX_WINDOW_SIDE = 16384;
constexpr std::uint32_t MAX_ICON_SIDE = 1024;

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
    json message = {{"label", window.label},
                    {"title", window.title},
                    {"page", window.page},
                    {"width", window.width},
                    {"height", window.height}};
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

}  // namespace corvane
