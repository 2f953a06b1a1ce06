#include "core/configuration.hpp"
#include "platform/win32/check/probes.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

// Long enough for a busy machine; a window that takes longer is hung to a user too.
constexpr UINT ANSWER_WAIT_MS = 2000;

}  // namespace

HWND find_handover_window() {
    const std::string base(APP_IDENTIFIER);
    return FindWindowW(to_utf16(base + "-sic").c_str(), to_utf16(base + "-siw").c_str());
}

bool window_answers(HWND window) {
    DWORD_PTR ignored = 0;
    return window != nullptr &&
           SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, ANSWER_WAIT_MS,
                               &ignored) != 0;
}

InstanceFacts probe_instance(HWND& handover_window) {
    InstanceFacts facts;
    const std::string base(APP_IDENTIFIER);
    // Opened for waiting only, and closed at once: the instance's mutex is left as it was.
    const UniqueKernelHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, to_utf16(base + "-sim").c_str()));
    // One this user may not open (an instance started as administrator) exists all the same.
    facts.running = mutex || GetLastError() == ERROR_ACCESS_DENIED;

    handover_window = find_handover_window();
    if (handover_window == nullptr) return facts;
    facts.window_found = true;
    DWORD process = 0;
    GetWindowThreadProcessId(handover_window, &process);
    facts.window_process = process;
    // WM_NULL does nothing in any window procedure: only whether the window's thread answers.
    const ULONGLONG started = GetTickCount64();
    DWORD_PTR ignored = 0;
    if (SendMessageTimeoutW(handover_window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG,
                            ANSWER_WAIT_MS, &ignored) != 0) {
        facts.answer_ms = static_cast<unsigned>(GetTickCount64() - started);
    }
    return facts;
}

}  // namespace corvane::check::win32
