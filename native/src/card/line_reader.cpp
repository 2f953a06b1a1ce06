#include "card/line_reader.hpp"

namespace corvane {

std::vector<std::string> LineReader::feed(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!skipping_) {
            if (partial_.size() + piece.size() > max_line_) {
                partial_.clear();
                skipping_ = true;
                dropped_ = true;
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) break;
        if (!skipping_) lines.push_back(std::move(partial_));
        partial_.clear();
        skipping_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace corvane
