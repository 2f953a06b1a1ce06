#include "launch/preferences_merge.hpp"

#include <exception>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "base/utf16.hpp"
#include "launch/app_window.hpp"
#include "launch/browser_profile.hpp"
#include "launch/canonical_json.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Writing a document back recurses once per nesting level, so a pathological file could exhaust
// the stack. The browser itself gives up far earlier (its reader stops at 200 levels), so a deeper
// file is no usable Preferences document and is treated like any other unusable content.
constexpr std::size_t MAX_NESTING = 512;

bool starts_with_byte_order_mark(std::string_view text) {
    return text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
}

// Content that can be parsed at all: the parser would skip a byte-order mark, which the browser
// does not accept, and it must only ever see UTF-8. The parser also takes a zero byte for the end
// of the input; JSON text never holds one, so one means trailing text like any other.
bool is_usable_text(std::string_view text) {
    return !starts_with_byte_order_mark(text) && text.find('\0') == std::string_view::npos &&
           is_valid_utf8(text);
}

// The placement record in canonical form; its keys are already in order.
std::string placement_text() {
    return "{\"bottom\":" + std::to_string(APP_WINDOW_TOP + APP_WINDOW_HEIGHT) +
           ",\"left\":" + std::to_string(APP_WINDOW_LEFT) +
           ",\"maximized\":false,\"right\":" + std::to_string(APP_WINDOW_LEFT + APP_WINDOW_WIDTH) +
           ",\"top\":" + std::to_string(APP_WINDOW_TOP) + "}";
}

struct Replacement {
    std::string_view key;
    std::string_view value;
};

// Writes the object whose members are `members` (spans of `text`) with each replacement set,
// added or replaced; both lists are in ascending key order and so is the result.
void write_with_replacements(std::string& out, std::string_view text,
                             const std::vector<JsonMember>& members,
                             const std::vector<Replacement>& replacements) {
    out += '{';
    bool first = true;
    const auto separate = [&] {
        if (!first) out += ',';
        first = false;
    };
    const auto write_replacement = [&](const Replacement& r) {
        separate();
        out += '"';
        out += r.key;
        out += "\":";
        out += r.value;
    };
    auto next = replacements.begin();
    for (const auto& member : members) {
        while (next != replacements.end() && next->key < member.key) write_replacement(*next++);
        if (next != replacements.end() && next->key == member.key) {
            write_replacement(*next++);
            continue;
        }
        separate();
        out += text.substr(member.begin, member.end - member.begin);
    }
    while (next != replacements.end()) write_replacement(*next++);
    out += '}';
}

// The merge for content already in canonical form, by splicing: nothing is parsed into a
// document. Nothing when the content is not in that form.
std::optional<std::string> merge_canonical(std::string_view text) {
    const auto members = scan_canonical_object(text, MAX_NESTING);
    if (!members) return std::nullopt;
    const std::string placement = placement_text();
    const std::vector<Replacement> placements = {{"app_window_placement", placement},
                                                 {"window_placement", placement}};
    std::string browser;
    const JsonMember* old_browser = nullptr;
    for (const auto& member : *members) {
        if (member.key == "browser") old_browser = &member;
    }
    if (old_browser != nullptr && text[old_browser->value_begin] == '{') {
        const std::string_view value =
            text.substr(old_browser->value_begin, old_browser->end - old_browser->value_begin);
        const auto inner = scan_canonical_object(value, MAX_NESTING);
        if (!inner) return std::nullopt;
        write_with_replacements(browser, value, *inner, placements);
    } else {
        // Missing, null or any other type: an object with just the placement.
        write_with_replacements(browser, {}, {}, placements);
    }
    std::string out;
    out.reserve(text.size() + 2 * placement.size() + 64);
    write_with_replacements(out, text, *members, {{"browser", browser}});
    return out;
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

// The document to update: the file's top-level object, or an empty object for anything else.
json document_to_update(std::optional<std::string_view> existing) {
    if (!existing || !is_usable_text(*existing) || json_nesting_exceeds(*existing, MAX_NESTING)) {
        return json::object();
    }
    json parsed = json::parse(existing->begin(), existing->end(), nullptr,
                              /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return json::object();
    return parsed;
}

}  // namespace

Result<std::string> merge_window_placement_by_document(std::optional<std::string_view> existing) {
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

Result<std::string> merge_window_placement(std::optional<std::string_view> existing) {
    try {
        if (existing && is_usable_text(*existing)) {
            if (auto spliced = merge_canonical(*existing)) return std::move(*spliced);
        }
    } catch (const std::exception& e) {
        return make_error(std::string("cannot update the document: ") + e.what());
    }
    return merge_window_placement_by_document(existing);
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
