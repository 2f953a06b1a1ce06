/*
 * Keeps one process-wide sink that routes each diagnostic line to a test's capture or to standard
 * error, and then to the log file when one is kept. One mutex guards the capture, the log services
 * and the folder, so writers, the log setup and captures all take turns. Start notes go to the log
 * only.
 */
#include "base/diagnostics.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane {
namespace {

struct DiagnosticSink {
    std::mutex mutex;
    std::function<void(std::string_view)> capture;
    std::unique_ptr<LogFileOs> log_os;
    std::string log_folder;
};

// Built on first use, so a diagnostic written during start-up finds it ready.
DiagnosticSink& sink() {
    static DiagnosticSink current;
    return current;
}

// Under the sink's lock. Whatever the file does, the caller goes on.
void append_to_log(DiagnosticSink& state, std::string_view line) noexcept {
    // Returns quietly until keep_diagnostic_log has stored log services.
    if (!state.log_os) return;
    try {
        (void)append_log_line(
            *state.log_os, state.log_folder,
            format_log_line(state.log_os->now(), state.log_os->process_id(), line));
    } catch (...) {
    }
}

}  // namespace

void write_diagnostic(std::string_view line) {
    DiagnosticSink& state = sink();
    // Held through the log write too, so lines from different threads never interleave in either
    // place.
    std::lock_guard lock(state.mutex);
    if (state.capture) {
        state.capture(line);
    } else {
        std::string text(line);
        text += '\n';
        // Without a console stderr may be closed or invalid; fwrite then fails and that is fine.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
    append_to_log(state, line);
}

void write_start_note(std::string_view program, std::string_view outcome) {
    DiagnosticSink& state = sink();
    std::lock_guard lock(state.mutex);
    if (!state.log_os) return;
    try {
        // append_to_log is called with the lock already held, as it requires; the try covers
        // building the text.
        append_to_log(state, "start: " + std::string(program) + " on " +
                                 state.log_os->platform_name() + ": " + std::string(outcome));
    } catch (...) {
    }
}

void keep_diagnostic_log(std::unique_ptr<LogFileOs> os) {
    DiagnosticSink& state = sink();
    std::lock_guard lock(state.mutex);
    // Cleared first, so a replacement that fails leaves no log rather than the old one.
    state.log_os.reset();
    state.log_folder.clear();
    if (!os) return;
    try {
        std::string folder = os->log_folder();
        // An empty folder name or one that cannot be created leaves logging off.
        if (folder.empty() || !os->create_folders(folder)) return;
        state.log_folder = std::move(folder);
        state.log_os = std::move(os);
    } catch (...) {
    }
}

void stop_diagnostic_log() {
    keep_diagnostic_log(nullptr);
}

DiagnosticCapture::DiagnosticCapture(std::function<void(std::string_view)> new_sink) {
    DiagnosticSink& state = sink();
    std::lock_guard lock(state.mutex);
    state.capture = std::move(new_sink);
}

// Clears the sink rather than restoring an earlier one, so lines go back to standard error.
DiagnosticCapture::~DiagnosticCapture() {
    DiagnosticSink& state = sink();
    std::lock_guard lock(state.mutex);
    state.capture = nullptr;
}

}  // namespace corvane
