#include "platform/linux/card/line_channel.hpp"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace corvane::shell::gtk {
namespace {

// What one wake-up reads at most: a flood from the peer is taken in slices, with everything else
// the loop has to do (a tray click) between them.
constexpr std::size_t READ_SLICE = 64 * 1024;

}  // namespace

LineChannel::LineChannel(int fd, LinkLimits limits, LineHandler on_line, EndHandler on_end,
                         BadLineHandler on_bad_line)
    : fd_(fd),
      limits_(limits),
      on_line_(std::move(on_line)),
      on_end_(std::move(on_end)),
      on_bad_line_(std::move(on_bad_line)),
      reader_(limits.max_line) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    read_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                &LineChannel::on_readable, this);
}

LineChannel::~LineChannel() {
    on_end_ = nullptr;
    close();
    if (tell_end_ != 0) g_source_remove(tell_end_);
}

void LineChannel::close() {
    for (guint* source : {&read_watch_, &write_watch_, &stall_timer_}) {
        if (*source != 0) g_source_remove(*source);
        *source = 0;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    queue_.clear();
    sent_ = 0;
}

void LineChannel::finish(LinkEnd why) {
    if (fd_ < 0) return;
    close();
    end_ = why;
    if (on_end_ && tell_end_ == 0) tell_end_ = g_idle_add(&LineChannel::on_tell_end, this);
}

gboolean LineChannel::on_tell_end(gpointer data) noexcept {
    auto* self = static_cast<LineChannel*>(data);
    self->tell_end_ = 0;
    EndHandler told = std::move(self->on_end_);
    self->on_end_ = nullptr;
    try {
        // The owner may let go of the channel here: nothing of it is touched after.
        if (told) told(self->end_);
    } catch (...) {
        // Nobody hears of it.
    }
    return G_SOURCE_REMOVE;
}

bool LineChannel::send(const nlohmann::json& message) {
    if (fd_ < 0) return false;
    // Invalid UTF-8 from a page becomes U+FFFD rather than an exception.
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    if (backlog() + line.size() > limits_.max_backlog) {
        finish(LinkEnd::backlog_full);
        return false;
    }
    if (backlog() == 0) {
        // Nothing of the old queue is left to keep; the clock starts with what waits now.
        queue_.clear();
        sent_ = 0;
        last_progress_ = g_get_monotonic_time();
    }
    queue_.append(line);
    if (write_watch_ != 0) return true;  // the socket is full: the watch writes it out
    if (!flush()) {
        finish(LinkEnd::peer_gone);
        return false;
    }
    watch_backlog();
    return true;
}

bool LineChannel::flush() {
    while (backlog() > 0) {
        // MSG_NOSIGNAL: a peer that is gone is an error here, not a SIGPIPE for the process.
        const ssize_t written =
            ::send(fd_, queue_.data() + sent_, backlog(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (written <= 0) return false;
        sent_ += static_cast<std::size_t>(written);
        last_progress_ = g_get_monotonic_time();
    }
    if (backlog() == 0) {
        queue_.clear();
        sent_ = 0;
    } else if (sent_ > queue_.size() / 2) {
        queue_.erase(0, sent_);
        sent_ = 0;
    }
    return true;
}

// With something left in the queue, the socket's readiness writes it out and the clock watches
// the peer; with nothing, neither runs.
void LineChannel::watch_backlog() {
    if (backlog() == 0) {
        if (write_watch_ != 0) g_source_remove(write_watch_);
        if (stall_timer_ != 0) g_source_remove(stall_timer_);
        write_watch_ = 0;
        stall_timer_ = 0;
        return;
    }
    if (write_watch_ == 0) {
        write_watch_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR),
                                     &LineChannel::on_writable, this);
    }
    if (stall_timer_ == 0) {
        stall_timer_ = g_timeout_add(limits_.stall_ms, &LineChannel::on_stall_check, this);
    }
}

gboolean LineChannel::on_writable(gint, GIOCondition, gpointer data) noexcept {
    auto* self = static_cast<LineChannel*>(data);
    if (!self->flush()) {
        self->write_watch_ = 0;  // goes with this return
        self->finish(LinkEnd::peer_gone);
        return G_SOURCE_REMOVE;
    }
    if (self->backlog() > 0) return G_SOURCE_CONTINUE;
    self->write_watch_ = 0;
    self->watch_backlog();
    return G_SOURCE_REMOVE;
}

gboolean LineChannel::on_stall_check(gpointer data) noexcept {
    auto* self = static_cast<LineChannel*>(data);
    self->stall_timer_ = 0;  // goes with this return
    if (self->backlog() == 0) return G_SOURCE_REMOVE;
    const gint64 waited_ms = (g_get_monotonic_time() - self->last_progress_) / 1000;
    if (waited_ms >= static_cast<gint64>(self->limits_.stall_ms)) {
        self->finish(LinkEnd::stalled);
        return G_SOURCE_REMOVE;
    }
    self->stall_timer_ = g_timeout_add(self->limits_.stall_ms - static_cast<guint>(waited_ms),
                                       &LineChannel::on_stall_check, self);
    return G_SOURCE_REMOVE;
}

gboolean LineChannel::on_readable(gint, GIOCondition, gpointer data) noexcept {
    auto* self = static_cast<LineChannel*>(data);
    // The source goes with the channel's end; close() has removed it then.
    return self->read_slice() == Read::over ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

void LineChannel::drain() {
    while (fd_ >= 0 && read_slice() == Read::more) {
    }
}

LineChannel::Read LineChannel::read_slice() noexcept {
    char buffer[READ_SLICE];
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::waiting;
    if (got <= 0) {
        finish(LinkEnd::peer_gone);
        return Read::over;
    }
    try {
        const bool dropped_before = reader_.dropped();
        const std::vector<std::string> lines =
            reader_.feed({buffer, static_cast<std::size_t>(got)});
        if (!dropped_before && reader_.dropped() && on_bad_line_) {
            on_bad_line_("a line longer than " + std::to_string(limits_.max_line) + " bytes");
        }
        for (const std::string& line : lines) {
            const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
            if (!message.is_object()) {
                if (on_bad_line_) on_bad_line_("a line that is no JSON object");
            } else if (on_line_) {
                on_line_(message);
            }
            // A handler may have closed the channel: nothing more is taken from it then.
            if (fd_ < 0) return Read::over;
        }
    } catch (...) {
        // One bad message is dropped; the channel stays.
    }
    return Read::more;
}

bool read_first_line(int fd, std::size_t max_line, std::string& line) {
    line.clear();
    char buffer[65536];
    while (line.size() <= max_line) {
        // Peeked first, so that nothing after the line is taken from the channel's reader.
        const ssize_t seen = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
        if (seen < 0 && errno == EINTR) continue;
        if (seen <= 0) return false;
        const std::string_view view(buffer, static_cast<std::size_t>(seen));
        const std::size_t end = view.find('\n');
        const std::size_t take = end == std::string_view::npos ? view.size() : end + 1;
        const ssize_t got = ::recv(fd, buffer, take, 0);
        if (got != static_cast<ssize_t>(take)) return false;
        if (end != std::string_view::npos) {
            line.append(buffer, end);
            return line.size() <= max_line;
        }
        line.append(buffer, take);
    }
    return false;
}

}  // namespace corvane::shell::gtk
