// The card process: the contact card's WebKit window for the program that started it, on the
// socket it was handed. Whatever befalls WebKit here (an abort, a sandbox that cannot start, a
// crash) ends this process only; the program sees its end and carries on. The card's web logic
// (its files, navigations) is the portable card page; its page calls go to the program, which
// runs the commands, so copies and opened addresses belong to the program.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "card/bridge_script.hpp"
#include "card/card_page.hpp"
#include "card/card_wire.hpp"
#include "platform/linux/card/card_origin.hpp"
#include "platform/linux/card/card_window.hpp"
#include "platform/linux/card/line_channel.hpp"
#include "platform/linux/card/script_bridge.hpp"

namespace {

using corvane::CardLaunch;
using corvane::CardPage;
using corvane::shell::gtk::LineChannel;
using corvane::shell::gtk::LinkEnd;
using nlohmann::json;
namespace gtk = corvane::shell::gtk;
namespace card_module = corvane::card_module;

// The page's background: shown until the page paints, so that no white flash shows.
constexpr unsigned int CARD_BACKGROUND = 0x0a0a0a;
constexpr std::size_t MAX_SETTINGS_LINE = 4 * 1024 * 1024;
// What the card takes from the program, and lets wait for it: a program that reads nothing for a
// few seconds while the card has something for it is as good as gone.
constexpr corvane::shell::gtk::LinkLimits PROGRAM_LINK_LIMITS{4 * 1024 * 1024, 8 * 1024 * 1024,
                                                              5000};
// The program takes no longer message than this; a page call past it is answered here.
constexpr std::size_t MAX_PAGE_CALL = 1024 * 1024;

struct CardProcess {
    std::unique_ptr<CardPage> page;
    std::unique_ptr<LineChannel> link;
    CorvaneCardHost host{};
    CorvaneCard* card = nullptr;
    std::map<long long, CorvaneCardReply*> waiting;
    long long next_call = 1;
    int status = 0;

    void fail_waiting(const char* error) {
        for (auto& [id, reply] : waiting) card_module::fail_card_reply(reply, error);
        waiting.clear();
    }
};

void quit_loop() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

int answer_request(void* context, const char* url, CorvaneCardResponseSink sink,
                   void* sink_context) noexcept {
    try {
        const auto* self = static_cast<CardProcess*>(context);
        const std::optional<corvane::PageResponse> answer = self->page->answer_request(url);
        if (!answer) return 0;
        const std::string reason(answer->reason);
        const CorvaneCardResponse response{
            .status = answer->status,
            .reason = reason.c_str(),
            .content_type = answer->content_type.c_str(),
            .content_security_policy = answer->content_security_policy.c_str(),
            .body = answer->body.data(),
            .body_size = answer->body.size(),
        };
        sink(sink_context, &response);
        return 1;
    } catch (...) {
        return 0;
    }
}

CorvaneCardNavigation decide_navigation(void* context, const char* url) noexcept {
    try {
        switch (static_cast<CardProcess*>(context)->page->decide_navigation(url)) {
            case corvane::Navigation::load:
                return CORVANE_CARD_LOAD;
            case corvane::Navigation::open_outside:
                return CORVANE_CARD_OPEN_OUTSIDE;
            case corvane::Navigation::refuse:
                return CORVANE_CARD_REFUSE;
        }
    } catch (...) {
        // Refused below.
    }
    return CORVANE_CARD_REFUSE;
}

// The program checks the call (its page address included) and runs the command; its reply
// comes back on the socket.
void answer_message(void* context, const char* message, const char* page_url,
                    CorvaneCardReply* reply) noexcept {
    auto* self = static_cast<CardProcess*>(context);
    try {
        if (std::strlen(message) + std::strlen(page_url) > MAX_PAGE_CALL) {
            card_module::fail_card_reply(reply, "the call is too large");
            return;
        }
        const long long id = self->next_call++;
        if (self->link &&
            self->link->send(
                {{"kind", "message"}, {"call", id}, {"text", message}, {"url", page_url}})) {
            self->waiting.emplace(id, reply);
            return;
        }
    } catch (...) {
        // Failed below.
    }
    card_module::fail_card_reply(reply, "the program is gone");
}

void open_outside(void* context, const char* url) noexcept {
    try {
        auto* self = static_cast<CardProcess*>(context);
        if (self->link) self->link->send({{"kind", "open"}, {"url", url}});
    } catch (...) {
        // The address is not opened.
    }
}

void on_closed(void* context) noexcept {
    auto* self = static_cast<CardProcess*>(context);
    self->card = nullptr;
    try {
        if (self->link) self->link->send({{"kind", "closed"}});
        self->fail_waiting("the card is closed");
    } catch (...) {
        // The program learns it from the process's end.
    }
    quit_loop();
}

void on_failed(void* context, const char* error) noexcept {
    auto* self = static_cast<CardProcess*>(context);
    self->card = nullptr;
    self->status = 1;
    try {
        if (self->link) self->link->send({{"kind", "failed"}, {"error", error ? error : ""}});
        self->fail_waiting("the card is closed");
    } catch (...) {
        // The program learns it from the process's end.
    }
    quit_loop();
}

// What the program asks of the open card.
void on_program_line(CardProcess& self, const json& message) {
    const std::string kind = message.value("kind", "");
    if (kind == "reply") {
        const auto found = self.waiting.find(message.value("call", -1LL));
        if (found == self.waiting.end()) return;
        CorvaneCardReply* reply = found->second;
        self.waiting.erase(found);
        const json& text = message.contains("text") ? message["text"] : json();
        if (text.is_string()) {
            card_module::settle_card_reply(reply, text.get<std::string>().c_str());
        } else {
            card_module::settle_card_reply(reply, nullptr);
        }
        return;
    }
    if (self.card == nullptr) return;
    const card_module::CardState& state = *self.card->state;
    if (kind == "show") {
        card_module::show_card(state);
    } else if (kind == "unminimize") {
        card_module::unminimize_card(state);
    } else if (kind == "focus") {
        card_module::focus_card(state, message.value("token", ""));
    } else if (kind == "close") {
        card_module::close_card(state);
    }
}

// The program is gone (it ended, or let go of the card, or stopped reading what the card sends):
// so is the card, at once.
void on_program_gone(CardProcess& self, LinkEnd why) {
    if (why != LinkEnd::peer_gone) {
        std::fprintf(stderr, "card: the program stopped reading from the card; the card closes\n");
        self.status = 1;
    }
    self.fail_waiting("the program is gone");
    if (self.card != nullptr) card_module::destroy_card(*self.card->state);
    quit_loop();
}

int run_card(CardProcess& self, const CardLaunch& launch) {
    corvane::Result<CardPage> page =
        CardPage::create(gtk::CARD_ORIGIN, nullptr, launch.window.label);
    if (!page) {
        std::fprintf(stderr, "card: %s\n", page.error().c_str());
        return 1;
    }
    self.page = std::make_unique<CardPage>(std::move(page.value()));
    self.host.context = &self;
    self.host.answer_request = answer_request;
    self.host.decide_navigation = decide_navigation;
    self.host.answer_message = answer_message;
    self.host.open_outside = open_outside;
    self.host.closed = on_closed;
    self.host.failed = on_failed;

    const std::string scheme(gtk::CARD_SCHEME);
    const std::string origin(gtk::CARD_ORIGIN);
    const std::string start_url = self.page->url_of(launch.window.page);
    const std::string script =
        corvane::bridge_script(corvane::BridgeTransport::webkit_message_handler);
    const std::string handler(corvane::BRIDGE_MESSAGE_HANDLER);
    const bool has_icon = !launch.icon.pixels.empty();
    const CorvaneCardSettings settings{
        .title = launch.window.title.c_str(),
        .scheme = scheme.c_str(),
        .own_origin = origin.c_str(),
        .start_url = start_url.c_str(),
        .bridge_script = script.c_str(),
        .message_handler = handler.c_str(),
        .width = launch.window.width,
        .height = launch.window.height,
        .resizable = launch.window.resizable ? 1 : 0,
        .keep_above = launch.window.always_on_top ? 1 : 0,
        .centered = launch.window.centered ? 1 : 0,
        .skip_taskbar = launch.window.skip_taskbar ? 1 : 0,
        .focused = launch.window.focused ? 1 : 0,
        .icon_rgba = has_icon ? launch.icon.pixels.data() : nullptr,
        .icon_width = has_icon ? static_cast<int>(launch.icon.width) : 0,
        .icon_height = has_icon ? static_cast<int>(launch.icon.height) : 0,
        .background_rgb = CARD_BACKGROUND,
        .dialog_title = launch.window.title.c_str(),
    };
    std::string error = "the card window could not be created";
    self.card = card_module::create_card(settings, self.host, error);
    if (self.card == nullptr) {
        self.link->send({{"kind", "failed"}, {"error", error}});
        std::fprintf(stderr, "card: %s\n", error.c_str());
        return 1;
    }
    gtk_main();
    self.fail_waiting("the card is closed");
    return self.status;
}

bool is_socket(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
    // Never outlive the program, whatever way it ends (set again here for a start by hand).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 3 || gtk::CARD_LINK_ARGUMENT != argv[1] || !is_socket(gtk::CARD_LINK_FD)) {
        std::fprintf(stderr, "brevant-portal-tray-card: only brevant-portal-tray starts this\n");
        return 2;
    }
    // The program ended before the line above could take effect.
    if (getppid() != static_cast<pid_t>(std::strtol(argv[2], nullptr, 10))) return 1;
    // First of all the card says which link version it speaks: a program of another one refuses
    // it. A short line on a fresh socket: it never blocks.
    const std::string hello = corvane::encode_card_hello().dump() + "\n";
    if (::send(gtk::CARD_LINK_FD, hello.data(), hello.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(hello.size())) {
        return 1;
    }
    // WebKit's own processes must not hold the socket: the program reads its end as this one's.
    fcntl(gtk::CARD_LINK_FD, F_SETFD, FD_CLOEXEC);

    // As the program: on a Wayland desktop the card runs on Xwayland where it is there, since a
    // Wayland window cannot be kept above or centred. A GDK_BACKEND the user set still wins.
    gdk_set_allowed_backends("x11,*");
    int gtk_argc = 1;
    if (!gtk_init_check(&gtk_argc, &argv)) {
        std::fprintf(stderr, "card: cannot open the display\n");
        return 1;
    }
    std::string first;
    if (!gtk::read_first_line(gtk::CARD_LINK_FD, MAX_SETTINGS_LINE, first)) {
        std::fprintf(stderr, "card: no settings from the program\n");
        return 1;
    }
    const corvane::Result<CardLaunch> launch =
        corvane::decode_card_launch(json::parse(first, nullptr, false));
    if (!launch) {
        std::fprintf(stderr, "card: %s\n", launch.error().c_str());
        return 1;
    }
    try {
        CardProcess self;
        self.link = std::make_unique<LineChannel>(
            gtk::CARD_LINK_FD, PROGRAM_LINK_LIMITS,
            [&self](const json& message) { on_program_line(self, message); },
            [&self](LinkEnd why) { on_program_gone(self, why); });
        return run_card(self, launch.value());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "card: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "card: failed\n");
    }
    return 1;
}
