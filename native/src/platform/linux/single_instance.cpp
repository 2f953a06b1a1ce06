#include "platform/linux/single_instance.hpp"

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/diagnostics.hpp"
#include "platform/linux/launch_environment.hpp"

namespace corvane::shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// GIO's object path for an application id: dots become slashes, dashes underscores.
std::string object_path_for(std::string_view identifier) {
    std::string path = "/";
    for (const char c : identifier) {
        if (c == '.') {
            path.push_back('/');
        } else if (c == '-') {
            path.push_back('_');
        } else {
            path.push_back(c);
        }
    }
    return path;
}

// Cancels `cancellable` once `deadline` has passed, unless stopped first: GIO's registration of a
// second instance asks the running one for its actions and would wait 25 s for an answer.
class CancelAt {
  public:
    CancelAt(GCancellable* cancellable, Clock::time_point deadline)
        : worker_([this, cancellable, deadline] {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_until(lock, deadline, [this] { return stopped_; })) {
                  g_cancellable_cancel(cancellable);
              }
          }) {}
    ~CancelAt() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    CancelAt(const CancelAt&) = delete;
    CancelAt& operator=(const CancelAt&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    std::thread worker_;
};

std::string valid_text(const char* bytes) {
    if (bytes == nullptr) return {};
    const GCharsPtr text(g_utf8_make_valid(bytes, -1));
    return text.get();
}

bool timed_out(const GError* error) {
    return error != nullptr && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
                                g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                                g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT));
}

// The running instance ended while this start talked to it (the bus answers for a program that
// left without replying), or had already left the name.
bool instance_gone(const GError* error) {
    return error != nullptr &&
           (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
}

bool name_has_owner(GDBusConnection* bus, const std::string& name) {
    const GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    gboolean owned = TRUE;  // unknown counts as owned: no second instance on a guess
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

// The session bus, or why there is none; nothing when it did not answer before `deadline`. The
// connection is made on a thread of its own: GIO's own wait for a bus that accepts and never
// answers is far longer than the hand-over's limit and cannot be cut short. A thread left behind
// ends with the process.
std::optional<GObjectPtr<GDBusConnection>> session_bus_before(Clock::time_point deadline,
                                                              std::string& error_text) {
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        GDBusConnection* bus = nullptr;
        std::string error;
    };
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt] {
            GError* error = nullptr;
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            std::string text = bus == nullptr ? take_error_text(error) : std::string();
            const std::lock_guard lock(attempt->mutex);
            attempt->bus = bus;
            attempt->error = std::move(text);
            attempt->finished = true;
            attempt->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        GError* error = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (!bus) error_text = take_error_text(error);
        return bus;
    }
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_until(lock, deadline, [&] { return attempt->finished; })) {
        return std::nullopt;
    }
    error_text = attempt->error;
    return GObjectPtr<GDBusConnection>(std::exchange(attempt->bus, nullptr));
}

// The focus token this start was given, for the window the running instance opens for it.
void add_activation_tokens(GVariantBuilder* platform) {
    static constexpr std::pair<const char*, const char*> KEYS[] = {
        {"activation-token", "XDG_ACTIVATION_TOKEN"}, {"desktop-startup-id", "DESKTOP_STARTUP_ID"}};
    for (const auto& [key, variable] : KEYS) {
        const char* token = g_getenv(variable);
        if (token != nullptr && *token != '\0' && g_utf8_validate(token, -1, nullptr)) {
            g_variant_builder_add(platform, "{sv}", key, g_variant_new_string(token));
        }
    }
}

void write_no_answer() {
    write_diagnostic("the running instance did not respond within " +
                     std::to_string(HANDOVER_TIMEOUT.count() / 1000) + " seconds; this start ends");
}

// This start's arguments and working folder, as GIO's command-line call carries them.
GVariant* command_line_parameters(const std::string& object_path,
                                  const std::vector<std::string>& arguments) {
    GVariantBuilder argv;
    g_variant_builder_init(&argv, G_VARIANT_TYPE("aay"));
    for (const auto& argument : arguments) {
        g_variant_builder_add_value(&argv, g_variant_new_bytestring(argument.c_str()));
    }
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    const GCharsPtr folder(g_get_current_dir());
    g_variant_builder_add(&platform, "{sv}", "cwd", g_variant_new_bytestring(folder.get()));
    add_activation_tokens(&platform);
    const std::string reply_path = object_path + "/CommandLine";
    return g_variant_new("(oaaya{sv})", reply_path.c_str(), &argv, &platform);
}

}  // namespace

std::vector<std::string> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\0', start);
        arguments.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
}

Result<BuildOutcome> SingleInstanceGuard::claim(std::string_view identifier,
                                                SecondInstanceHandler handler,
                                                const std::vector<std::string>& arguments) {
    const std::string id(identifier);
    if (!g_application_id_is_valid(id.c_str())) return Error{"invalid application id " + id};
    // The limit covers the whole start, the connection to the bus included.
    const auto deadline = Clock::now() + HANDOVER_TIMEOUT;
    std::string bus_error;
    auto connected = session_bus_before(deadline, bus_error);
    if (!connected) {
        write_no_answer();
        return BuildOutcome::handed_over;
    }
    const GObjectPtr<GDBusConnection> bus = std::move(*connected);
    if (!bus) {
        write_diagnostic("no session bus (" + bus_error +
                         "); running without the single-instance guard");
        return BuildOutcome::ready;
    }
    handler_ = std::move(handler);
    // A running instance that ends while this start talks to it leaves the name free: this start
    // then tries again, and becomes the instance (or hands over to one that was quicker).
    for (;;) {
        GError* error = nullptr;
        const auto outcome = try_claim(bus.get(), id, arguments, deadline, &error);
        if (outcome) return *outcome;
        const bool gone =
            !timed_out(error) && (instance_gone(error) || !name_has_owner(bus.get(), id));
        if (gone && Clock::now() < deadline) {
            g_clear_error(&error);
            // The bus may still list the old instance for a moment after its end.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (gone || timed_out(error)) {
            g_clear_error(&error);
            write_no_answer();
            return BuildOutcome::handed_over;
        }
        // Never a second icon beside a running instance, even one that answers nonsense.
        write_diagnostic("hand-over failed: " + take_error_text(error));
        return BuildOutcome::handed_over;
    }
}

std::optional<BuildOutcome> SingleInstanceGuard::try_claim(
    GDBusConnection* bus, const std::string& id, const std::vector<std::string>& arguments,
    Clock::time_point deadline, GError** error) {
    if (application_) g_signal_handlers_disconnect_by_data(application_.get(), this);
    application_.reset(g_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    g_signal_connect(application_.get(), "command-line", G_CALLBACK(&on_command_line), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(&on_activate), this);
    bool registered = false;
    {
        const GObjectPtr<GCancellable> cancellable(g_cancellable_new());
        const CancelAt cancel(cancellable.get(), deadline);
        registered = g_application_register(application_.get(), cancellable.get(), error);
    }
    if (!registered) return std::nullopt;
    if (!g_application_get_is_remote(application_.get())) return BuildOutcome::ready;

    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const std::string object_path = object_path_for(id);
    const GVariantPtr reply(g_dbus_connection_call_sync(
        bus, id.c_str(), object_path.c_str(), "org.gtk.Application", "CommandLine",
        command_line_parameters(object_path, arguments), G_VARIANT_TYPE("(i)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<gint>(std::max<long long>(left, 1)), nullptr,
        error));
    if (!reply) return std::nullopt;
    return BuildOutcome::handed_over;
}

void SingleInstanceGuard::step_down() {
    if (!application_ || g_application_get_is_remote(application_.get())) return;
    GDBusConnection* bus = g_application_get_dbus_connection(application_.get());
    const char* id = g_application_get_application_id(application_.get());
    if (bus == nullptr || id == nullptr) return;
    g_signal_handlers_disconnect_by_data(application_.get(), this);
    const GVariantPtr released(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", id), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr));
}

gint SingleInstanceGuard::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                          gpointer self) noexcept {
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> arguments;
    try {
        for (gint i = 0; i < argc; ++i) arguments.push_back(valid_text(argv[i]));
    } catch (...) {
        arguments.clear();
    }
    g_strfreev(argv);
    try {
        // The later start's focus token, for the window this start asks for.
        GVariantPtr platform(g_application_command_line_get_platform_data(command_line));
        for (const char* key : {"activation-token", "desktop-startup-id"}) {
            const gchar* token = nullptr;
            if (platform && g_variant_lookup(platform.get(), key, "&s", &token)) {
                set_activation_token(token);
                break;
            }
        }
    } catch (...) {
    }
    try {
        static_cast<SingleInstanceGuard*>(self)->deliver(
            std::move(arguments), valid_text(g_application_command_line_get_cwd(command_line)));
    } catch (...) {
    }
    return 0;
}

void SingleInstanceGuard::on_activate(GApplication*, gpointer self) noexcept {
    // An activation over the bus (a desktop launcher, say) is a start without arguments.
    static_cast<SingleInstanceGuard*>(self)->deliver({}, {});
}

void SingleInstanceGuard::deliver(std::vector<std::string> arguments,
                                  std::string working_directory) noexcept {
    try {
        if (handler_) handler_(std::move(arguments), std::move(working_directory));
    } catch (...) {
        // A failing handler loses this hand-over; the running instance goes on.
    }
}

}  // namespace corvane::shell::gtk
