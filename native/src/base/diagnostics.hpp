#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// Writes one diagnostic line to standard error. The program normally runs without a console, so a
// missing or broken stream is not an error: the line is then simply lost.
void write_diagnostic(std::string_view line);

// Sends every diagnostic line of this process to `sink` instead of standard error while alive.
// Lines written from any thread reach the sink one at a time.
class DiagnosticCapture {
  public:
    explicit DiagnosticCapture(std::function<void(std::string_view)> sink);
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;
};

}  // namespace corvane
