#include "platform/win32/url_opener.hpp"

#include "platform/win32/win32_api.hpp"

#include <objbase.h>
#include <shellapi.h>

#include "platform/win32/library_loading.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

// Shell execution may hand the address to shell extensions, which expect COM on the calling
// thread (single-threaded apartment, no OLE1 DDE). COM is loaded only here, when an address is
// first opened: linking it would load it, and what it needs, at every start of the program.
// Initialised once per thread, released at its end.
class ComForThread {
  public:
    ComForThread() {
        ole32_ = load_system_library(L"ole32.dll");
        if (ole32_ == nullptr) return;
        using Initialize = HRESULT(WINAPI*)(void*, DWORD);
        const auto initialize = reinterpret_cast<Initialize>(
            reinterpret_cast<void (*)()>(GetProcAddress(ole32_, "CoInitializeEx")));
        uninitialize_ = reinterpret_cast<Uninitialize>(
            reinterpret_cast<void (*)()>(GetProcAddress(ole32_, "CoUninitialize")));
        initialised_ =
            initialize != nullptr && uninitialize_ != nullptr &&
            SUCCEEDED(initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ~ComForThread() {
        if (initialised_) uninitialize_();
        if (ole32_ != nullptr) FreeLibrary(ole32_);
    }
    ComForThread(const ComForThread&) = delete;
    ComForThread& operator=(const ComForThread&) = delete;

  private:
    using Uninitialize = void(WINAPI*)();
    HMODULE ole32_ = nullptr;
    Uninitialize uninitialize_ = nullptr;
    bool initialised_ = false;
};

bool is_web_address(std::string_view url) {
    const auto starts_with = [&](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            const char c = url[i];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    return starts_with("http:") || starts_with("https:");
}

}  // namespace

Status open_url(std::string_view url) {
    if (url.empty()) return Error{"the address is empty"};
    static thread_local ComForThread com;
    const std::wstring address = to_utf16(url);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // No return before the system has handed the address over. For mail and telephone addresses
    // the system's own dialogs stay on: where no program handles them (mailto: on a terminal
    // server with no mail program) Windows asks which program to use, where suppressing them
    // would fail without a trace. Web addresses always have a browser; a handler that cannot start
    // is the caller's failure to report, not a modal box that holds up the tray.
    info.fMask = SEE_MASK_NOASYNC;
    if (is_web_address(url)) info.fMask |= SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return Error{last_error_text()};
    return Ok{};
}

}  // namespace corvane::shell::win32
