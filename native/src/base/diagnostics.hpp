#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/log_file.hpp"

namespace corvane {

// Writes one diagnostic line to standard error and, once a log is kept (keep_diagnostic_log), to
// the log file with the time and the process id. The program normally runs without a console, so
// a missing or broken stream is not an error: the line is then simply lost there; a log file that
// cannot be written likewise costs only the file's copy.
void write_diagnostic(std::string_view line);

// Writes the start of a run to the log file only (standard error stays as it is), so that a
// technician sees when the program started and which build runs:
//   "start: <program> on <platform>: <outcome>"
void write_start_note(std::string_view program, std::string_view outcome);

// From now on every diagnostic line of this process also goes to the log file in the folder that
// `os` names. A folder that cannot be named or created keeps no log. Replaces an earlier log.
void keep_diagnostic_log(std::unique_ptr<LogFileOs> os);
// Stops keeping the log (tests).
void stop_diagnostic_log();

// Sends every diagnostic line of this process to `sink` instead of standard error while alive.
// Lines written from any thread reach the sink one at a time. The log file, when kept, still gets
// them.
class DiagnosticCapture {
  public:
    explicit DiagnosticCapture(std::function<void(std::string_view)> sink);
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;
};

}  // namespace corvane
