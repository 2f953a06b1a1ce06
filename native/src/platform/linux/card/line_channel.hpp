#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "card/line_reader.hpp"

namespace corvane::shell::gtk {

// How much one end of the link takes from the other before it gives up on it.
struct LinkLimits {
    std::size_t max_line = 0;     // a longer line read is dropped whole
    std::size_t max_backlog = 0;  // bytes waiting for the peer to read them, at most
    guint stall_ms = 0;           // how long the peer may read nothing while something waits
};

// Why a link is over.
enum class LinkEnd {
    peer_gone,     // the other end closed its socket (or it failed)
    backlog_full,  // the peer left more than max_backlog bytes unread
    stalled,       // the peer read nothing for stall_ms while something waited for it
};

// One end of the socket between the program and its card process: one JSON object a line. Reading
// and writing never block: what the socket does not take at once waits in a queue of at most
// max_backlog bytes, written out as the socket becomes writable. A peer that reads too little
// ends the link. The end is told once, through `on_end`, from the main loop (never from inside
// send() or a line handler); after it nothing more is read or sent. Owns the descriptor.
class LineChannel {
  public:
    using LineHandler = std::function<void(const nlohmann::json& message)>;
    using EndHandler = std::function<void(LinkEnd)>;
    // A line dropped unread: too long, or not a JSON object. `why` says which.
    using BadLineHandler = std::function<void(const std::string& why)>;

    LineChannel(int fd, LinkLimits limits, LineHandler on_line, EndHandler on_end,
                BadLineHandler on_bad_line = nullptr);
    ~LineChannel();
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    // Queues one message for the peer; false once the link is over, or when this message would
    // take the backlog past its bound (which ends the link).
    bool send(const nlohmann::json& message);
    // Takes now what the peer sent and the socket still holds (a peer that has ended may have
    // said its last words), as the loop would.
    void drain();
    // Closes the socket now: the other end reads its end. Nothing is told.
    void close();
    bool open() const { return fd_ >= 0; }
    // Bytes queued and not yet taken by the socket.
    std::size_t backlog() const { return queue_.size() - sent_; }

  private:
    enum class Read { more, waiting, over };

    static gboolean on_readable(gint fd, GIOCondition condition, gpointer data) noexcept;
    static gboolean on_writable(gint fd, GIOCondition condition, gpointer data) noexcept;
    static gboolean on_stall_check(gpointer data) noexcept;
    static gboolean on_tell_end(gpointer data) noexcept;
    // Reads one slice and hands on its lines.
    Read read_slice() noexcept;
    // Writes what the socket takes now; false when the peer is gone.
    bool flush();
    void watch_backlog();
    // The link is over: closed at once, told from the loop.
    void finish(LinkEnd why);

    int fd_;
    LinkLimits limits_;
    LineHandler on_line_;
    EndHandler on_end_;
    BadLineHandler on_bad_line_;
    LineReader reader_;
    std::string queue_;
    std::size_t sent_ = 0;      // of queue_, already written
    gint64 last_progress_ = 0;  // monotonic µs: the peer last took bytes, or the queue began
    guint read_watch_ = 0;
    guint write_watch_ = 0;
    guint stall_timer_ = 0;
    guint tell_end_ = 0;
    LinkEnd end_ = LinkEnd::peer_gone;
};

// Reads one line from `fd` before any loop runs (the card's settings), at most `max_line` bytes.
bool read_first_line(int fd, std::size_t max_line, std::string& line);

}  // namespace corvane::shell::gtk
