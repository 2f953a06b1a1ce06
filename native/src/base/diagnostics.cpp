#include "base/diagnostics.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane {
namespace {

std::mutex& sink_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(std::string_view)>& sink() {
    static std::function<void(std::string_view)> current;
    return current;
}

}  // namespace

void write_diagnostic(std::string_view line) {
    std::lock_guard lock(sink_mutex());
    if (sink()) {
        sink()(line);
        return;
    }
    std::string text(line);
    text += '\n';
    // Without a console stderr may be closed or invalid; fwrite then fails and that is fine.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DiagnosticCapture::DiagnosticCapture(std::function<void(std::string_view)> new_sink) {
    std::lock_guard lock(sink_mutex());
    sink() = std::move(new_sink);
}

DiagnosticCapture::~DiagnosticCapture() {
    std::lock_guard lock(sink_mutex());
    sink() = nullptr;
}

}  // namespace corvane
