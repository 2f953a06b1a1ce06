// Serves the program's asset table over HTTP on 127.0.0.1 for the page tests, the way the shell
// serves it to the card window: the bytes of lookup_asset, the content type of the file kind and,
// for HTML pages, the policy header. Nothing is read from disk; unknown paths get 404.
//
// Prints "http://127.0.0.1:<port>" as its first line, then serves until its standard input closes
// (so it never outlives the test that started it) or it is killed.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "card/asset_response.hpp"

namespace {

class Socket {
  public:
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&&) = delete;
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

constexpr std::size_t MAX_REQUEST_HEAD = 16 * 1024;

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void send_status(int fd, std::string_view status) {
    const std::string body = std::string(status) + "\n";
    send_all(fd, "HTTP/1.1 " + std::string(status) +
                     "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void serve(Socket client) noexcept {
    try {
        timeval timeout{5, 0};
        ::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < MAX_REQUEST_HEAD) {
            const ssize_t got = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;  // closed early or idle (a browser's spare connection)
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }

        const std::string_view line(
            head.data(), head.find("\r\n") == std::string::npos ? head.size() : head.find("\r\n"));
        const auto first_space = line.find(' ');
        const auto second_space = line.find(' ', first_space + 1);
        if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
            send_status(client.get(), "400 Bad Request");
            return;
        }
        const std::string_view method = line.substr(0, first_space);
        std::string_view target = line.substr(first_space + 1, second_space - first_space - 1);
        target = target.substr(0, target.find_first_of("?#"));
        std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(method.size()), method.data(),
                     static_cast<int>(target.size()), target.data());
        if (method != "GET" && method != "HEAD") {
            send_status(client.get(), "405 Method Not Allowed");
            return;
        }

        const auto response = corvane::asset_response(target);
        if (!response) {
            send_status(client.get(), "404 Not Found");
            return;
        }
        std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(response->content_type) +
            "\r\nContent-Length: " + std::to_string(response->body.size()) +
            "\r\nCache-Control: no-store\r\nConnection: close\r\n";
        if (!response->content_security_policy.empty()) {
            reply += "Content-Security-Policy: " + response->content_security_policy + "\r\n";
        }
        reply += "\r\n";
        if (method == "GET") {
            reply.append(response->body.begin(), response->body.end());
        }
        send_all(client.get(), reply);
    } catch (...) {
        // The connection simply ends; the browser reports the failed request to the test.
    }
}

}  // namespace

int main() {
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 64) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("asset_server: cannot listen on 127.0.0.1");
        return 1;
    }
    std::printf("http://127.0.0.1:%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::thread([] {
        char ignored[256];
        while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
        }
        std::_Exit(0);
    }).detach();

    for (;;) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::thread(serve, Socket(fd)).detach();
    }
}
