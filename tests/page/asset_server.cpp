// Serves the program's asset table over HTTP on 127.0.0.1 for the page tests, the way the shell
// serves it to the card window: through the card page (CardPage) with this server's origin as the
// card's own, so the bytes of the table, the content type of the file kind and, for HTML pages, the
// policy header. Nothing is read from disk; unknown paths get 404.
//
// Prints "http://127.0.0.1:<port>" as its first line, then serves until its standard input closes
// (so it never outlives the test that started it) or it is killed.
//
// `asset_server --bridge-script webview2|webkit` prints the page bridge script of that transport
// instead, for the tests that run it in the browser.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "card/bridge_script.hpp"
#include "card/card_page.hpp"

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

void serve(const corvane::CardPage& page, Socket client) noexcept {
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

        const auto response = page.answer_request(page.own_origin() + std::string(target));
        if (!response || response->status != 200) {
            send_status(client.get(), "404 Not Found");
            return;
        }
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: " + response->content_type +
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

int print_bridge_script(std::string_view transport) {
    if (transport == "webview2") {
        std::fputs(corvane::bridge_script(corvane::BridgeTransport::webview2_web_messages).c_str(),
                   stdout);
    } else if (transport == "webkit") {
        std::fputs(corvane::bridge_script(corvane::BridgeTransport::webkit_message_handler).c_str(),
                   stdout);
    } else {
        std::fprintf(stderr, "asset_server: no transport %.*s\n",
                     static_cast<int>(transport.size()), transport.data());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--bridge-script") {
        return print_bridge_script(argv[2]);
    }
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
    const std::string origin =
        "http://127.0.0.1:" + std::to_string(static_cast<unsigned>(ntohs(address.sin_port)));
    auto page = corvane::CardPage::create(origin, nullptr);
    if (!page) {
        std::fprintf(stderr, "asset_server: %s\n", page.error().c_str());
        return 1;
    }
    std::printf("%s\n", origin.c_str());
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
        std::thread(serve, std::cref(page.value()), Socket(fd)).detach();
    }
}
