#include "platform/win32/dpi_awareness.hpp"

#include "platform/win32/library_loading.hpp"
#include "platform/win32/win32_api.hpp"

namespace corvane::shell::win32 {
namespace {

// The newer functions are looked up at run time: older systems lack them and the program must
// still start there.
template <class Function>
Function find_function(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    const FARPROC found = GetProcAddress(module, name);
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

void enable_dpi_awareness() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (const auto set_context =
            find_function<SetContext>(user32, "SetProcessDpiAwarenessContext")) {
        const auto per_monitor_v2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
        const auto per_monitor = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3));
        if (set_context(per_monitor_v2) || set_context(per_monitor)) return;
    }
    using SetAwareness = HRESULT(WINAPI*)(int);
    if (const HMODULE shcore = load_system_library(L"shcore.dll")) {
        const auto set_awareness = find_function<SetAwareness>(shcore, "SetProcessDpiAwareness");
        constexpr int PROCESS_PER_MONITOR_AWARE = 2;
        const bool done =
            set_awareness != nullptr && SUCCEEDED(set_awareness(PROCESS_PER_MONITOR_AWARE));
        FreeLibrary(shcore);
        if (done) return;
    }
    using SetAware = BOOL(WINAPI*)();
    if (const auto set_aware = find_function<SetAware>(user32, "SetProcessDPIAware")) set_aware();
}

}  // namespace corvane::shell::win32
