/*
 * Recognises a JSON object already in canonical form and returns the spans of its top-level
 * members, so a caller can splice members into the text without building a document.
 * CanonicalScanner walks the text once with one cursor, pos_. Each reader starts at pos_, moves it
 * past what it accepted, and returns false at the first byte that breaks the form. After a false
 * the scan is abandoned and pos_ means nothing. Depth counts objects and arrays, and the top-level
 * object is level 1.
 */
#include "launch/canonical_json.hpp"

#include <charconv>

namespace corvane {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Anything else gives -1, which string() rejects.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper-case hex digits are valid JSON but not canonical
}

// A strict recursive-descent reader that gives up at the first byte that is not valid or not
// canonical. Giving up is always safe: the caller then takes the general path.
class CanonicalScanner {
  public:
    CanonicalScanner(std::string_view text, std::size_t max_depth)
        : text_(text), max_depth_(max_depth) {}

    std::optional<std::vector<JsonMember>> top_level_object() {
        std::vector<JsonMember> members;
        // The object must end exactly at the end of the text, so any trailing byte, white space
        // included, rejects the whole input.
        if (!object(1, &members) || pos_ != text_.size()) return std::nullopt;
        return members;
    }

  private:
    std::string_view text_;
    std::size_t max_depth_;
    std::size_t pos_ = 0;

    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // Dispatches on the first byte. Anything that is not an object, array, string or literal is
    // tried as a number, which also rejects white space and stray bytes. Nested objects pass no
    // member list, so only top-level members are recorded.
    bool value(std::size_t depth) {
        if (pos_ >= text_.size()) return false;
        switch (text_[pos_]) {
            case '{':
                return object(depth + 1, nullptr);
            case '[':
                return array(depth + 1);
            case '"':
                return string(nullptr);
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    bool object(std::size_t depth, std::vector<JsonMember>* members) {
        // Checking the depth before reading the brace bounds the recursion at max_depth levels.
        if (depth > max_depth_ || !at('{')) return false;
        ++pos_;
        if (at('}')) {
            ++pos_;
            return true;
        }
        std::string_view previous;
        bool first = true;
        for (;;) {
            const std::size_t begin = pos_;
            std::string_view key;
            if (!string(&key)) return false;
            // Keys must rise strictly, so a repeated key fails as well as one out of order. The
            // string_view comparison is byte by byte, with bytes compared as unsigned.
            if (!first && !(previous < key)) return false;
            if (!at(':')) return false;
            ++pos_;
            const std::size_t value_begin = pos_;
            if (!value(depth)) return false;
            // begin is the key's opening quote, so a recorded member runs from that quote to just
            // past its value and can be copied as it stands.
            if (members) members->push_back({key, begin, value_begin, pos_});
            previous = key;
            first = false;
            if (at(',')) {
                ++pos_;
                continue;
            }
            if (!at('}')) return false;
            ++pos_;
            return true;
        }
    }

    bool array(std::size_t depth) {
        if (depth > max_depth_ || !at('[')) return false;
        ++pos_;
        if (at(']')) {
            ++pos_;
            return true;
        }
        for (;;) {
            if (!value(depth)) return false;
            if (at(',')) {
                ++pos_;
                continue;
            }
            if (!at(']')) return false;
            ++pos_;
            return true;
        }
    }

    // With `key` given, the string is a member name: it must hold no escapes (keys compare as the
    // bytes in the text only then), and its characters are handed back.
    bool string(std::string_view* key) {
        if (!at('"')) return false;
        // start is the first character after the opening quote, and a key is the text from there
        // to the closing quote.
        const std::size_t start = ++pos_;
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                if (key) *key = text_.substr(start, pos_ - start);
                ++pos_;
                return true;
            }
            // Raw control bytes are invalid in JSON strings. Bytes 0x80 and above pass unchecked,
            // which is why the text must already be valid UTF-8.
            if (c < 0x20) return false;
            if (c != '\\') {
                ++pos_;
                continue;
            }
            // A backslash inside a key, or a backslash that is the last byte, ends the scan.
            if (key || pos_ + 1 >= text_.size()) return false;
            const char escape = text_[pos_ + 1];
            if (escape == '"' || escape == '\\' || escape == 'b' || escape == 'f' ||
                escape == 'n' || escape == 'r' || escape == 't') {
                pos_ += 2;
                continue;
            }
            // Only control characters without a short form are written as \u00xx.
            if (escape != 'u' || pos_ + 6 > text_.size() || text_[pos_ + 2] != '0' ||
                text_[pos_ + 3] != '0') {
                return false;
            }
            const int high = hex_value(text_[pos_ + 4]);
            const int low = hex_value(text_[pos_ + 5]);
            if (high < 0 || high > 1 || low < 0) return false;
            const int code = high * 16 + low;
            if (code == '\b' || code == '\f' || code == '\n' || code == '\r' || code == '\t') {
                return false;
            }
            pos_ += 6;
        }
        return false;
    }

    bool digits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        return pos_ > start;
    }

    bool number() {
        const std::size_t start = pos_;
        const bool negative = at('-');
        if (negative) ++pos_;
        // A leading zero stands alone: for "01" this accepts "0", and the caller then fails on the
        // "1".
        if (at('0')) {
            ++pos_;
        } else if (!digits()) {
            return false;
        }
        const std::size_t integer_end = pos_;
        bool is_float = false;
        if (at('.')) {
            ++pos_;
            if (!digits()) return false;
            is_float = true;
        }
        if (at('e') || at('E')) {
            ++pos_;
            if (at('+') || at('-')) ++pos_;
            if (!digits()) return false;
            is_float = true;
        }
        const std::string_view token = text_.substr(start, pos_ - start);
        if (is_float) {
            // Finite values keep their text; overflow, underflow and the like go the long way.
            double parsed = 0;
            // from_chars must use the whole token without error; a value out of double's range
            // reports result_out_of_range and is rejected.
            const auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), parsed);
            return error == std::errc() && end == token.data() + token.size();
        }
        // Integers are stored in 64 bits; a negative zero or anything out of range is rewritten
        // by the general path.
        const std::string_view magnitude =
            text_.substr(start + (negative ? 1 : 0), integer_end - start - (negative ? 1 : 0));
        if (negative && magnitude == "0") return false;
        // The limits are the magnitude of the most negative signed 64-bit value and the largest
        // unsigned 64-bit value. Leading zeros cannot occur, so a shorter digit string is smaller,
        // and at equal length the byte comparison follows numeric order. "18446744073709551616"
        // compares greater and fails.
        const std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
        return magnitude.size() < limit.size() ||
               (magnitude.size() == limit.size() && magnitude <= limit);
    }
};

}  // namespace

std::optional<std::vector<JsonMember>> scan_canonical_object(std::string_view text,
                                                             std::size_t max_depth) {
    // A fresh scanner for each call, so no state carries over between calls.
    return CanonicalScanner(text, max_depth).top_level_object();
}

}  // namespace corvane
