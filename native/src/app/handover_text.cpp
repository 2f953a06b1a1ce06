/*
 * Packs a second start's working directory and arguments into one zero-ended text and reads such a
 * text back. Pieces are split only on '|', so a payload from compose_handover_text round-trips
 * only when no piece holds '|' or a zero byte.
 */
#include "app/handover_text.hpp"

#include "base/utf16.hpp"

namespace corvane {

// For example, "/w" with arguments {"a", "b"} gives "/w|a|b" followed by one zero byte.
std::string compose_handover_text(std::string_view working_directory,
                                  const std::vector<std::string>& arguments) {
    std::string text(working_directory);
    for (const auto& argument : arguments) text.append("|").append(argument);
    text.push_back('\0');
    return text;
}

HandOver parse_handover_text(std::string_view payload) {
    // npos when no zero arrived, and substr(0, npos) then keeps the whole payload.
    const std::size_t zero = payload.find('\0');
    // Through UTF-16 and back: each ill-formed part becomes one U+FFFD.
    const std::string text = utf16_to_utf8(utf8_to_utf16(payload.substr(0, zero)));
    HandOver result;
    std::size_t start = 0;
    bool first = true;
    // For "/w||b" this gives the directory "/w" and the arguments "" and "b"; an empty payload
    // gives an empty directory and no arguments.
    while (true) {
        const std::size_t bar = text.find('|', start);
        std::string piece = text.substr(start, bar == std::string::npos ? bar : bar - start);
        if (first) {
            result.working_directory = std::move(piece);
            first = false;
        } else {
            result.arguments.push_back(std::move(piece));
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return result;
}

}  // namespace corvane
