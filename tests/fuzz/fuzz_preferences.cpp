// The Preferences merge on any file content. The result is always a JSON object whose "browser"
// member holds both placements; the shortcut for canonical text gives the same document as the
// general path; merging the result again changes nothing; a usable document keeps every other
// member as it was, and anything else gives the fresh document.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/oracle.hpp"
#include "launch/preferences_merge.hpp"

namespace {

using namespace corvane;
using nlohmann::json;
namespace ref = corvane::fuzz::utf8_reference;
using fuzz::expect;

constexpr std::string_view FRESH =
    R"({"browser":{"app_window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60},)"
    R"("window_placement":{"bottom":860,"left":80,"maximized":false,"right":680,"top":60}}})";
constexpr std::size_t MAX_NESTING = 512;

std::size_t depth(const json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& item : value) deepest = std::max(deepest, depth(item));
        return deepest + 1;
    }
    return 0;
}

bool has_unrepresentable_number(const json& value) {
    if (value.is_number_float()) return !std::isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const auto& item : value) {
            if (has_unrepresentable_number(item)) return true;
        }
    }
    return false;
}

// The document a browser would read from this content: one JSON object in UTF-8, no byte-order
// mark, no zero byte, nothing after it, every number finite, not absurdly deep.
std::optional<json> usable_document(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.substr(0, 3) == "\xEF\xBB\xBF" || !ref::is_valid(text)) return std::nullopt;
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    if (depth(parsed) > MAX_NESTING || has_unrepresentable_number(parsed)) return std::nullopt;
    return parsed;
}

// The shortcut keeps a fraction or exponent as the file spells it (the browser writes its own
// spelling); the general path writes the same value its way. Everything else must be the same
// bytes.
std::string respell_floats(std::string_view text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (in_string) {
            out += c;
            if (c == '\\' && i + 1 < text.size()) out += text[++i];
            if (c == '"') in_string = false;
            ++i;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t end =
                std::min(text.find_first_not_of("0123456789+-.eE", i), text.size());
            const std::string_view token = text.substr(i, end - i);
            const bool is_float = token.find_first_of(".eE") != std::string_view::npos;
            out += is_float ? json::parse(token).dump() : std::string(token);
            i = end;
        } else {
            in_string = c == '"';
            out += c;
            ++i;
        }
    }
    return out;
}

std::string merged(std::optional<std::string_view> content, bool general) {
    auto result =
        general ? merge_window_placement_by_document(content) : merge_window_placement(content);
    expect(result.ok(), "the merge failed", result.ok() ? "" : result.error());
    return result.value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const std::string out = merged(content, false);
    expect(respell_floats(out) == merged(content, true), "the shortcut and the general path differ",
           content);
    expect(merged(out, false) == out, "a second merge changes the document", out);

    const json written = json::parse(out, nullptr, false);
    expect(written.is_object(), "the result is not a JSON object", out);
    const json placement = json::parse(std::string(FRESH)).at("browser").at("window_placement");
    const auto browser = written.find("browser");
    expect(browser != written.end() && browser->is_object(), "no browser object", out);
    for (const char* key : {"window_placement", "app_window_placement"}) {
        const auto member = browser->find(key);
        expect(member != browser->end() && *member == placement, "a placement is missing", out);
    }

    const auto original = usable_document(content);
    if (!original) {
        expect(out == FRESH, "unusable content did not give the fresh document", content);
        return 0;
    }
    for (const auto& [key, value] : original->items()) {
        if (key == "browser") continue;
        const auto kept = written.find(key);
        expect(kept != written.end() && *kept == value, "a member was lost or changed", key);
    }
    const auto old_browser = original->find("browser");
    if (old_browser != original->end() && old_browser->is_object()) {
        for (const auto& [key, value] : old_browser->items()) {
            if (key == "window_placement" || key == "app_window_placement") continue;
            const auto kept = browser->find(key);
            expect(kept != browser->end() && *kept == value, "a browser member was lost", key);
        }
    }
    return 0;
}
