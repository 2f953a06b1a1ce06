#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Cuts a byte stream into lines, as the program and its card process talk: one JSON text a line.
// A line longer than `max_line` bytes is dropped whole (up to its line feed), so that a runaway
// peer costs bounded memory and the lines after it still arrive.
class LineReader {
  public:
    explicit LineReader(std::size_t max_line) : max_line_(max_line) {}

    // The complete lines in `bytes` (and in what came before), without their line feeds.
    std::vector<std::string> feed(std::string_view bytes);
    // Whether a line was dropped for its length since the reader was made.
    bool dropped() const { return dropped_; }

  private:
    std::size_t max_line_;
    std::string partial_;
    bool skipping_ = false;
    bool dropped_ = false;
};

}  // namespace corvane
