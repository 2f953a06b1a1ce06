#include "card/last_line.hpp"

namespace corvane {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
constexpr std::string_view BLANKS = " \t\r\n\v\f";

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is none.
std::size_t sequence_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
    std::string out;
    while (!text.empty()) {
        const std::size_t length = sequence_length(text);
        const std::string_view piece = length == 0 ? REPLACEMENT : text.substr(0, length);
        if (out.size() + piece.size() > max_bytes) break;
        out.append(piece);
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return out;
}

void LastLine::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Beyond the limit the rest of the line is skipped unread: the memory stays bounded.
        if (current_.size() < max_line_) {
            current_.append(piece.substr(0, max_line_ - current_.size()));
        }
        if (end == std::string_view::npos) return;
        if (current_.find_first_not_of(BLANKS) != std::string::npos) last_.swap(current_);
        current_.clear();
        bytes.remove_prefix(end + 1);
    }
}

std::string LastLine::text() const {
    const bool pending = current_.find_first_not_of(BLANKS) != std::string::npos;
    const std::string_view line = pending ? current_ : last_;
    const std::size_t first = line.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const std::size_t last = line.find_last_not_of(BLANKS);
    // A character split by the cut is a bad sequence at the very end: it is left out, not replaced.
    std::string_view trimmed = line.substr(first, last - first + 1);
    if (line.size() >= max_line_) {
        std::size_t keep = trimmed.size();
        for (std::size_t back = 1; back <= 3 && back <= trimmed.size(); ++back) {
            const auto byte = static_cast<unsigned char>(trimmed[trimmed.size() - back]);
            if (byte >= 0xC0) {
                if (sequence_length(trimmed.substr(trimmed.size() - back)) == 0) {
                    keep = trimmed.size() - back;
                }
                break;
            }
            if (byte < 0x80) break;
        }
        trimmed = trimmed.substr(0, keep);
    }
    return cut_utf8(trimmed, 3 * max_line_);
}

}  // namespace corvane
