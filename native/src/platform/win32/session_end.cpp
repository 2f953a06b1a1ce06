#include "platform/win32/session_end.hpp"

#include <utility>

namespace corvane::shell::win32 {
namespace {

std::function<void(const std::string&)>& end_handler() {
    static std::function<void(const std::string&)> end;
    return end;
}

}  // namespace

void set_end_on_request(std::function<void(const std::string& reason)> end) {
    end_handler() = std::move(end);
}

std::optional<LRESULT> answer_end_request(UINT message, WPARAM wparam, LPARAM lparam,
                                          bool close_ends) {
    // A copy: ending clears the handler while it runs.
    const auto end = end_handler();
    if (!end) return std::nullopt;
    switch (message) {
        case WM_QUERYENDSESSION:
            // Nothing to save and nothing to ask: the program never holds up a logoff or an
            // installation.
            return TRUE;
        case WM_ENDSESSION:
            // FALSE: someone else refused and the session goes on, and so does the program.
            if (wparam == FALSE) return 0;
            if ((static_cast<DWORD>(lparam) & ENDSESSION_CLOSEAPP) != 0) {
                end("Windows asked the program to close (an installation needs its files); it "
                    "ends");
            } else {
                end("the session ends (logoff or shutdown); the program ends");
            }
            return 0;
        case WM_CLOSE:
            if (!close_ends) return std::nullopt;
            end("the program was asked to close; it ends");
            return 0;
        default:
            return std::nullopt;
    }
}

}  // namespace corvane::shell::win32
