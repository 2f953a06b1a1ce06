#include "preferences_merge.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "app_window.hpp"
#include "browser_profile.hpp"
#include "utf_text.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Writing a document back recurses once per nesting level, so a pathological file could exhaust
// the stack. The browser itself gives up far earlier (its reader stops at 200 levels), so a deeper
// file is no usable Preferences document and is treated like any other unusable content.
constexpr std::size_t MAX_NESTING = 512;

bool nesting_exceeds(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

bool starts_with_byte_order_mark(std::string_view text) {
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}

// The document to update: the file's top-level object, or an empty object for anything else.
json document_to_update(std::optional<std::string_view> existing) {
    if (!existing || starts_with_byte_order_mark(*existing) || !is_valid_utf8(*existing) ||
        nesting_exceeds(*existing, MAX_NESTING)) {
        return json::object();
    }
    json parsed = json::parse(existing->begin(), existing->end(), nullptr,
                              /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return json::object();
    return parsed;
}

json placement_record() {
    return json{
        {"bottom", APP_WINDOW_TOP + APP_WINDOW_HEIGHT},
        {"left", APP_WINDOW_LEFT},
        {"maximized", false},
        {"right", APP_WINDOW_LEFT + APP_WINDOW_WIDTH},
        {"top", APP_WINDOW_TOP},
    };
}

}  // namespace

Result<std::string> merge_window_placement(std::optional<std::string_view> existing) {
    try {
        json document = document_to_update(existing);
        json& browser = document["browser"];
        // A "browser" member of any other type than object (null, number, text, array) cannot
        // hold settings of its own; it becomes an object with just the placement.
        if (!browser.is_object()) browser = json::object();
        const json placement = placement_record();
        browser["window_placement"] = placement;
        browser["app_window_placement"] = placement;
        // The input was checked to be UTF-8 and the parser rejects ill-formed escapes, so the
        // writer never meets invalid text; replacing would only hide a fault.
        return document.dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
    } catch (const std::exception& e) {
        return make_error(std::string("cannot update the document: ") + e.what());
    }
}

Status write_window_placement(LauncherOs& os, std::string_view default_dir, PathStyle style) {
    const std::string path = preferences_path(default_dir, style);
    auto read = os.read_file(path);
    // Settings that could not be read are never overwritten.
    if (!read) return make_error(read.error());
    const std::optional<std::string>& existing = read.value();
    auto merged = existing ? merge_window_placement(std::string_view(*existing))
                           : merge_window_placement(std::nullopt);
    if (!merged) return make_error(merged.error());
    return os.replace_file(path, merged.value());
}

}  // namespace corvane
