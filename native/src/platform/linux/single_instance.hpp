#pragma once

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/glib_handles.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// How long a second start waits for the running instance before it gives up and ends.
inline constexpr std::chrono::milliseconds HANDOVER_TIMEOUT{5000};

// One instance per session: a GApplication that owns the program's identifier on the session bus.
// A later start sends its arguments and working folder to the running instance through GIO's
// command-line call, and waits for the answer at most HANDOVER_TIMEOUT.
class SingleInstanceGuard {
  public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // handed_over: another instance runs and has answered this start's hand-over, or did not
    // answer in time (one line says so). ready: this process goes on as the instance, and
    // `handler` is called on the main loop for each later start. Without a session bus this process
    // runs on its own (one line says so).
    Result<BuildOutcome> claim(std::string_view identifier, SecondInstanceHandler handler,
                               const std::vector<std::string>& arguments);

    // Gives the name up once this instance's loop has ended, so that a start arriving while it
    // cleans up becomes the instance instead of waiting for it. Hand-overs already on their way
    // are not answered; their starts then try again.
    void step_down();

  private:
    using Clock = std::chrono::steady_clock;
    // One attempt: registers the application; as a second start, hands over. Nothing, with
    // `error` set, when the running instance could not be reached.
    std::optional<BuildOutcome> try_claim(GDBusConnection* bus, const std::string& id,
                                          const std::vector<std::string>& arguments,
                                          Clock::time_point deadline, GError** error);
    static gint on_command_line(GApplication* application, GApplicationCommandLine* command_line,
                                gpointer self) noexcept;
    static void on_activate(GApplication* application, gpointer self) noexcept;
    void deliver(std::vector<std::string> arguments, std::string working_directory) noexcept;

    SecondInstanceHandler handler_;
    GObjectPtr<GApplication> application_;
};

// The arguments this process was started with, the program as named first.
std::vector<std::string> process_arguments();

}  // namespace corvane::shell::gtk
