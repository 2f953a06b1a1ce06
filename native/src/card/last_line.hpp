#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// The last line a helper process wrote on its standard error, for the line that tells of its end.
// However much it writes, and whether or not it ever ends a line, it costs at most `max_line`
// bytes (twice): a longer line is kept cut to its first `max_line` bytes.
class LastLine {
  public:
    explicit LastLine(std::size_t max_line) : max_line_(max_line) {}

    void feed(std::string_view bytes);
    // The last line with text in it (a line still without its end included), blanks trimmed at
    // both ends, valid UTF-8 (a bad sequence becomes U+FFFD; a character the cut split is left
    // out), empty when none came.
    std::string text() const;

  private:
    std::size_t max_line_;
    std::string last_;
    std::string current_;
};

// `text` as valid UTF-8 of at most `max_bytes` bytes: bad sequences become U+FFFD (which may
// make it longer before it is cut), and a character that does not fit whole is left out.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace corvane
