#include "platform/linux/card/card_host.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

#include "base/diagnostics.hpp"
#include "card/card_wire.hpp"
#include "card/commands.hpp"
#include "platform/linux/card/card_origin.hpp"
#include "platform/linux/launch_environment.hpp"

namespace corvane::shell::gtk {
namespace {

using nlohmann::json;

// How long the last words of a card process that ended may take to arrive: WebKit's own
// processes share its standard error and go a moment after it.
constexpr guint ERROR_LINE_GRACE_MS = 1000;
// The card program greets before it loads anything of the web engine; one that has not greeted by
// then is hung (or is not a card program), and the user would otherwise get neither card nor box.
constexpr guint GREETING_DEADLINE_S = 15;
constexpr std::size_t MAX_ERROR_LINE = 300;
constexpr std::size_t ERROR_READ_SLICE = 64 * 1024;
// What the program takes from a card process: the longest message (a page call copying a long
// text), what it lets wait for the card to read (its replies are small), and how long the card
// may read nothing while something waits for it.
constexpr LinkLimits CARD_LINK_LIMITS{4 * 1024 * 1024, 1024 * 1024, 5000};
// Addresses a card asks for that are refused are written one a line, this many per card at most.
constexpr int MAX_REFUSED_ADDRESS_LINES = 10;
constexpr std::size_t MAX_QUOTED_ADDRESS = 200;

// Only two folders fixed relative to the running program are searched, its own (the build) and
// the one where the Debian package puts a program's private executables, <prefix>/lib/
// brevant-portal-tray/ beside <prefix>/bin/: a card program found on a search path could be
// anybody's.
Result<std::string> card_program_path() {
    char* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program == nullptr) return Error{"the program's own folder is unknown"};
    char* folder = g_path_get_dirname(program);
    char* beside = g_build_filename(folder, CORVANE_CARD_PROGRAM_FILE, nullptr);
    char* packaged = g_build_filename(folder, "..", "lib", "brevant-portal-tray",
                                      CORVANE_CARD_PROGRAM_FILE, nullptr);
    // Without either file, the error names the one beside the program.
    const bool use_packaged = !g_file_test(beside, G_FILE_TEST_IS_EXECUTABLE) &&
                              g_file_test(packaged, G_FILE_TEST_IS_EXECUTABLE);
    std::string result(use_packaged ? packaged : beside);
    g_free(packaged);
    g_free(beside);
    g_free(folder);
    g_free(program);
    return result;
}

pid_t program_pid = 0;

// In the card process between fork and exec: it is killed when the program ends, however it ends;
// a program that ended before this took effect has no card either.
void card_child_setup(gpointer) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program_pid) _exit(127);
}

// An address as a diagnostic line may quote it: cut, and without control characters.
std::string quoted_address(const std::string& url) {
    std::string text = cut_utf8(url, MAX_QUOTED_ADDRESS);
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

gboolean run_news(gpointer data) noexcept {
    auto* news = static_cast<std::function<void()>*>(data);
    try {
        if (*news) (*news)();
    } catch (...) {
        // Nothing more to tell.
    }
    delete news;
    return G_SOURCE_REMOVE;
}

bool cancelled(GError* error) {
    const bool was = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    return was;
}

}  // namespace

CardHost::CardHost(CardPage page, WebWindowHooks hooks)
    : page_(std::move(page)),
      hooks_(std::move(hooks)),
      cancellable_(g_cancellable_new()),
      error_buffer_(ERROR_READ_SLICE),
      last_error_line_(MAX_ERROR_LINE) {}

CardHost::~CardHost() {
    // The card must not outlive the logic it calls. Its going is nobody's news any more.
    over_ = true;
    if (grace_ != 0) g_source_remove(grace_);
    if (greeting_deadline_ != 0) g_source_remove(greeting_deadline_);
    g_cancellable_cancel(cancellable_);
    // The card process reads the socket's end and closes its window; a card that hangs is ended.
    link_.reset();
    if (process_ != nullptr && !exited_) g_subprocess_send_signal(process_, SIGTERM);
    // GIO keeps watching the process and collects it once it has ended.
    if (process_ != nullptr) g_object_unref(process_);
    g_object_unref(cancellable_);
}

Result<std::unique_ptr<WebWindow>> CardHost::open(const WindowSettings& settings,
                                                  WebWindowHooks hooks) {
    // The token of the request that asked for the card (a tray click, a later start's hand-over).
    const std::string token = take_activation_token().value_or(std::string());
    return open_with_token(settings, std::move(hooks), token);
}

Result<std::unique_ptr<WebWindow>> CardHost::open_with_token(const WindowSettings& settings,
                                                             WebWindowHooks hooks,
                                                             std::string_view activation_token) {
    Result<CardPage> page = CardPage::create(CARD_ORIGIN, hooks.commands, settings.label);
    if (!page) return Error{page.error()};
    std::unique_ptr<CardHost> host(new CardHost(std::move(page.value()), std::move(hooks)));
    if (const Status started = host->start(settings, activation_token); !started) {
        return Error{started.error()};
    }
    return std::unique_ptr<WebWindow>(std::move(host));
}

Status CardHost::start(const WindowSettings& settings, std::string_view activation_token) {
    const Result<std::string> path = card_program_path();
    if (!path) return Error{path.error()};
    if (!g_file_test(path.value().c_str(), G_FILE_TEST_IS_EXECUTABLE)) {
        return Error{"the contact card program cannot be started: " + path.value() + " is missing"};
    }
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return Error{"no socket for the card process"};
    }
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_PIPE);
    g_subprocess_launcher_take_fd(launcher, ends[1], CARD_LINK_FD);
    // The desktop's permission to take the focus goes to the window that needs it; the program's
    // own start-up id was its own.
    const std::string token(activation_token);
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"}) {
        if (token.empty()) {
            g_subprocess_launcher_unsetenv(launcher, name);
        } else {
            g_subprocess_launcher_setenv(launcher, name, token.c_str(), TRUE);
        }
    }
    program_pid = getpid();
    g_subprocess_launcher_set_child_setup(launcher, card_child_setup, nullptr, nullptr);
    const std::string parent = std::to_string(program_pid);
    const std::string link_argument(CARD_LINK_ARGUMENT);
    const char* const argv[] = {path.value().c_str(), link_argument.c_str(), parent.c_str(),
                                nullptr};
    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, argv, &error);
    g_object_unref(launcher);
    if (process_ == nullptr) {
        ::close(ends[0]);
        std::string reason = error != nullptr ? error->message : "unknown error";
        if (error != nullptr) g_error_free(error);
        return Error{"the contact card program cannot be started: " + reason};
    }
    link_ = std::make_unique<LineChannel>(
        ends[0], CARD_LINK_LIMITS, [this](const json& message) { on_line(message); },
        [this](LinkEnd why) { on_link_end(why); },
        [this](const std::string& why) { on_bad_line(why); });
    link_->send(encode_card_launch(settings, hooks_.icon));
    greeting_deadline_ = g_timeout_add_seconds(
        GREETING_DEADLINE_S,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<CardHost*>(data);
            self->greeting_deadline_ = 0;
            if (!self->greeted_) {
                self->end_as_failed("the card program did not answer within " +
                                    std::to_string(GREETING_DEADLINE_S) + " seconds");
            }
            return G_SOURCE_REMOVE;
        },
        this);

    errors_ = g_subprocess_get_stderr_pipe(process_);
    read_errors();
    g_subprocess_wait_async(
        process_, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* failure = nullptr;
            if (!g_subprocess_wait_finish(G_SUBPROCESS(source), result, &failure) &&
                cancelled(failure)) {
                return;
            }
            static_cast<CardHost*>(data)->on_exit(G_SUBPROCESS(source));
        },
        this);
    return Ok{};
}

// Standard error is read in slices of raw bytes, never a line at a time: a card that writes
// without ever ending a line costs the last line's limit, no more.
void CardHost::read_errors() {
    g_input_stream_read_async(
        errors_, error_buffer_.data(), error_buffer_.size(), G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GError* failure = nullptr;
            const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &failure);
            if (got < 0 && cancelled(failure)) return;
            auto* self = static_cast<CardHost*>(data);
            if (got <= 0) {
                self->errors_done_ = true;
                self->settle();
                return;
            }
            self->last_error_line_.feed(
                {self->error_buffer_.data(), static_cast<std::size_t>(got)});
            self->read_errors();
        },
        this);
}

void CardHost::on_exit(GSubprocess* process) {
    exited_ = true;
    wait_status_ = g_subprocess_get_status(process);
    if (!errors_done_ && !over_) {
        grace_ = g_timeout_add(
            ERROR_LINE_GRACE_MS,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<CardHost*>(data);
                self->grace_ = 0;
                self->errors_done_ = true;
                self->settle();
                return G_SOURCE_REMOVE;
            },
            this);
    }
    settle();
}

std::string CardHost::failure_text() const {
    std::string text;
    if (WIFSIGNALED(wait_status_)) {
        const int signal = WTERMSIG(wait_status_);
        text = "the card process was ended by signal " + std::to_string(signal) + " (" +
               g_strsignal(signal) + ")";
    } else {
        text = "the card process ended with status " +
               std::to_string(WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1);
    }
    if (const std::string last = last_error_line_.text(); !last.empty()) text += ": " + last;
    return text;
}

void CardHost::settle() {
    if (over_ || !exited_ || !errors_done_) return;
    // The process's end may be seen before its last messages (a "closed" just before it ended).
    if (link_) link_->drain();
    if (over_) return;
    over_ = true;
    if (grace_ != 0) g_source_remove(grace_);
    grace_ = 0;
    link_.reset();
    announce([failed = std::move(hooks_.on_failed), text = failure_text()] {
        if (failed) failed(text);
    });
}

void CardHost::announce(std::function<void()> news) {
    // Told from the loop: whoever hears it may let go of this host, which must not happen while
    // its own code is still running.
    try {
        g_idle_add(run_news, new std::function<void()>(std::move(news)));
    } catch (...) {
        // Nobody hears of it.
    }
}

void CardHost::end_as_failed(const std::string& reason) {
    if (over_) return;
    over_ = true;
    // Not reset: this may run inside the link's own reading.
    if (link_) link_->close();
    if (process_ != nullptr && !exited_) g_subprocess_force_exit(process_);
    announce([failed = std::move(hooks_.on_failed), reason] {
        if (failed) failed(reason);
    });
}

void CardHost::on_link_end(LinkEnd why) {
    // The card process closing its end is told by its exit, with its status.
    if (why == LinkEnd::backlog_full) {
        end_as_failed("the card process did not read what the program sent it");
    } else if (why == LinkEnd::stalled) {
        end_as_failed("the card process stopped reading from the program");
    }
}

void CardHost::on_bad_line(const std::string& why) {
    if (told_bad_request_ || over_) return;
    told_bad_request_ = true;
    write_diagnostic("card request refused: " + why +
                     " (such messages from this card are dropped without a line)");
}

// The card process hosts a web engine: what it says is checked here as a page call would be,
// and nothing it says starts anything but what a page may start.
void CardHost::on_line(const json& message) {
    if (over_) return;
    const Result<CardRequest> decoded = decode_card_request(message);
    if (!decoded) {
        on_bad_line(decoded.error());
        return;
    }
    const CardRequest& request = decoded.value();
    if (!greeted_) {
        if (const Status greeting = check_card_greeting(request); !greeting) {
            end_as_failed(greeting.error());
            return;
        }
        greeted_ = true;
        if (greeting_deadline_ != 0) g_source_remove(greeting_deadline_);
        greeting_deadline_ = 0;
        return;
    }
    switch (request.kind) {
        case CardRequest::Kind::hello:
            on_bad_line("a second greeting");
            return;
        case CardRequest::Kind::page_call: {
            const std::optional<std::string> reply =
                page_.answer_message(request.text, request.url);
            if (link_) {
                link_->send({{"kind", "reply"},
                             {"call", request.call},
                             {"text", reply ? json(*reply) : json(nullptr)}});
            }
            return;
        }
        case CardRequest::Kind::open: {
            // The card's navigations go where a page's open_external may go, and nowhere else.
            if (const Status allowed = check_external_address(request.url); !allowed) {
                if (refused_addresses_++ < MAX_REFUSED_ADDRESS_LINES) {
                    write_diagnostic("card request refused: open " + quoted_address(request.url) +
                                     ": " + allowed.error());
                }
                return;
            }
            if (hooks_.open_url) hooks_.open_url(request.url);
            return;
        }
        case CardRequest::Kind::closed:
            over_ = true;
            announce(std::move(hooks_.on_destroyed));
            return;
        case CardRequest::Kind::failed:
            over_ = true;
            announce([failed = std::move(hooks_.on_failed), text = request.text] {
                if (failed) failed(text);
            });
            return;
    }
}

Status CardHost::ask(const char* kind, std::string_view activation_token) {
    if (over_ || !link_ || !link_->open()) return Error{"the card is closed"};
    json message = {{"kind", kind}};
    if (!activation_token.empty()) message["token"] = std::string(activation_token);
    if (!link_->send(message)) return Error{"the card process does not answer"};
    return Ok{};
}

Status CardHost::show() {
    return ask("show");
}

Status CardHost::unminimize() {
    return ask("unminimize");
}

Status CardHost::focus() {
    const std::string token = take_activation_token().value_or(std::string());
    return ask("focus", token);
}

Status CardHost::focus_with_token(std::string_view activation_token) {
    return ask("focus", activation_token);
}

Status CardHost::close() {
    return ask("close");
}

}  // namespace corvane::shell::gtk
