#pragma once

#include <glib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "card/line_reader.hpp"

namespace corvane::shell::gtk {

// One end of the socket between the program and its card process: one JSON object a line, read
// from the main loop. The other end going away (or a read error) is told once through `on_end`;
// after that nothing more is read or sent. Owns the descriptor.
class LineChannel {
  public:
    using LineHandler = std::function<void(const nlohmann::json& message)>;
    using EndHandler = std::function<void()>;

    LineChannel(int fd, LineHandler on_line, EndHandler on_end);
    ~LineChannel();
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    // Writes one message; false once the other end is gone.
    bool send(const nlohmann::json& message);
    // Closes the socket now: the other end reads its end.
    void close();
    bool open() const { return fd_ >= 0; }

  private:
    static gboolean on_ready(GIOChannel* channel, GIOCondition condition, gpointer data) noexcept;
    void end();

    int fd_;
    LineHandler on_line_;
    EndHandler on_end_;
    LineReader reader_;
    GIOChannel* channel_ = nullptr;
    guint watch_ = 0;
};

// Reads one line from `fd` before any loop runs (the card's settings), at most `max_line` bytes.
bool read_first_line(int fd, std::size_t max_line, std::string& line);

}  // namespace corvane::shell::gtk
