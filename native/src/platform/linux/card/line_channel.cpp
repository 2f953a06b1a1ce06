#include "platform/linux/card/line_channel.hpp"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string_view>

namespace corvane::shell::gtk {
namespace {

// Far above any message of the card (the settings with the icon are the largest).
constexpr std::size_t MAX_LINE = 4 * 1024 * 1024;

}  // namespace

LineChannel::LineChannel(int fd, LineHandler on_line, EndHandler on_end)
    : fd_(fd), on_line_(std::move(on_line)), on_end_(std::move(on_end)), reader_(MAX_LINE) {
    channel_ = g_io_channel_unix_new(fd_);
    watch_ = g_io_add_watch(channel_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                            &LineChannel::on_ready, this);
}

LineChannel::~LineChannel() {
    on_end_ = nullptr;
    close();
}

void LineChannel::close() {
    if (watch_ != 0) g_source_remove(watch_);
    watch_ = 0;
    if (channel_ != nullptr) g_io_channel_unref(channel_);
    channel_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void LineChannel::end() {
    EndHandler told = std::move(on_end_);
    on_end_ = nullptr;
    close();
    if (told) told();
}

bool LineChannel::send(const nlohmann::json& message) {
    if (fd_ < 0) return false;
    // Invalid UTF-8 from a page becomes U+FFFD rather than an exception.
    std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    line.push_back('\n');
    std::size_t sent = 0;
    while (sent < line.size()) {
        // MSG_NOSIGNAL: a peer that is gone is an error here, not a SIGPIPE for the program.
        const ssize_t written = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

gboolean LineChannel::on_ready(GIOChannel*, GIOCondition, gpointer data) noexcept {
    auto* self = static_cast<LineChannel*>(data);
    char buffer[65536];
    ssize_t got = 0;
    do {
        got = ::read(self->fd_, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The source goes with this return; close() must not remove it again.
        self->watch_ = 0;
        try {
            self->end();
        } catch (...) {
            // The channel is closed all the same.
        }
        return G_SOURCE_REMOVE;
    }
    try {
        for (const std::string& line :
             self->reader_.feed({buffer, static_cast<std::size_t>(got)})) {
            const nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
            // A handler may close the channel (and its owner may go with it): stop at once then.
            if (message.is_object() && self->on_line_) self->on_line_(message);
            if (self->fd_ < 0) return G_SOURCE_REMOVE;
        }
    } catch (...) {
        // One bad message is dropped; the channel stays.
    }
    return G_SOURCE_CONTINUE;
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
