#include "platform/win32/desktop_start.hpp"

#include "platform/win32/win32_api.hpp"

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <optional>

#include "platform/win32/com_handler.hpp"
#include "platform/win32/com_runtime.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

std::optional<bool> is_elevated(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    const UniqueKernelHandle owner(token);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)) {
        return std::nullopt;
    }
    return elevation.TokenIsElevated != 0;
}

class Bstr {
  public:
    explicit Bstr(const std::wstring& text) : text_(allocate_bstr(text.c_str())) {}
    ~Bstr() { free_bstr(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR get() const { return text_; }

  private:
    BSTR text_;
};

VARIANT text_variant(BSTR text) {
    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

Error failed(const char* what, HRESULT code) {
    return Error{std::string("the desktop's shell cannot start it: ") + what + " (" +
                 system_error_text(static_cast<DWORD>(code)) + ")"};
}

// The desktop's folder view, as Explorer's own windows list has it, and the window that shows it.
struct Desktop {
    ComRef<IDispatch> view;
    HWND window = nullptr;
};

Result<Desktop> find_desktop() {
    const HRESULT com = initialize_com_apartment();
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return failed("COM is not available", com);
    ComRef<IShellWindows> windows;
    HRESULT hr = create_com_instance(CLSID_ShellWindows, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                     reinterpret_cast<void**>(windows.put()));
    if (FAILED(hr) || !windows) return failed("no list of shell windows", FAILED(hr) ? hr : E_FAIL);
    VARIANT location{};
    location.vt = VT_I4;
    location.lVal = CSIDL_DESKTOP;
    VARIANT none{};
    long window = 0;
    ComRef<IDispatch> desktop;
    hr = windows->FindWindowSW(&location, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                               desktop.put());
    // S_FALSE: no desktop among the shell's windows.
    if (hr != S_OK || !desktop) return failed("no desktop window", hr == S_FALSE ? E_FAIL : hr);
    return Desktop{desktop, reinterpret_cast<HWND>(static_cast<LONG_PTR>(window))};
}

// The documented way from the desktop's window to the shell's automation object:
// browser -> its active view -> the view's background object -> its application.
Result<ComRef<IShellDispatch2>> desktop_automation(const ComRef<IDispatch>& desktop) {
    ComRef<IServiceProvider> services;
    HRESULT hr =
        desktop->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(services.put()));
    if (FAILED(hr) || !services) return failed("no desktop services", FAILED(hr) ? hr : E_FAIL);
    ComRef<IShellBrowser> browser;
    hr = services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                reinterpret_cast<void**>(browser.put()));
    if (FAILED(hr) || !browser) return failed("no desktop browser", FAILED(hr) ? hr : E_FAIL);
    ComRef<IShellView> view;
    hr = browser->QueryActiveShellView(view.put());
    if (FAILED(hr) || !view) return failed("no desktop view", FAILED(hr) ? hr : E_FAIL);
    ComRef<IDispatch> background;
    hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch,
                             reinterpret_cast<void**>(background.put()));
    if (FAILED(hr) || !background) return failed("no desktop folder", FAILED(hr) ? hr : E_FAIL);
    ComRef<IShellFolderViewDual> folder;
    hr = background->QueryInterface(IID_IShellFolderViewDual,
                                    reinterpret_cast<void**>(folder.put()));
    if (FAILED(hr) || !folder) return failed("no desktop folder view", FAILED(hr) ? hr : E_FAIL);
    ComRef<IDispatch> application;
    hr = folder->get_Application(application.put());
    if (FAILED(hr) || !application) return failed("no shell application", FAILED(hr) ? hr : E_FAIL);
    ComRef<IShellDispatch2> shell;
    hr = application->QueryInterface(IID_IShellDispatch2, reinterpret_cast<void**>(shell.put()));
    if (FAILED(hr) || !shell) return failed("no shell automation", FAILED(hr) ? hr : E_FAIL);
    return shell;
}

// Nothing when it cannot be told yet (no desktop shell to compare with, say early in a logon).
std::optional<bool> work_out_above_desktop() {
    const auto own = is_elevated(GetCurrentProcess());
    if (own.has_value() && !*own) return false;
    // The shell's process from a window of its own where there is one: the desktop's window where
    // the system names it, else the taskbar's. Only without either is the shell's own list of
    // windows asked, over COM, which loads much into this process for the rest of its run. A
    // window of the taskbar's class made by another program can only be less elevated than the
    // shell (an elevated one could do anything anyway), which sends starts through the shell.
    HWND shell_window = GetShellWindow();
    if (shell_window == nullptr) shell_window = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (shell_window == nullptr) {
        const auto desktop = find_desktop();
        if (!desktop) return std::nullopt;
        shell_window = desktop.value().window;
    }
    DWORD shell_process = 0;
    if (shell_window == nullptr || GetWindowThreadProcessId(shell_window, &shell_process) == 0) {
        return std::nullopt;
    }
    const UniqueKernelHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell_process));
    if (!process) return std::nullopt;
    const auto shell = is_elevated(process.get());
    if (!shell.has_value()) return std::nullopt;
    // A shell as elevated as this process (no split token, or a system with no such levels) starts
    // programs with the same rights as a start of our own would.
    return !*shell;
}

}  // namespace

bool runs_above_desktop() {
    static std::optional<bool> known;
    if (known) return *known;
    known = work_out_above_desktop();
    // Until it can be told, an elevated process counts as above: going through the shell is
    // never wrong, and where there is no shell nothing starts.
    return known.value_or(true);
}

Status start_through_desktop(const std::wstring& file, const std::wstring& parameters) {
    auto desktop = find_desktop();
    if (!desktop) return Error{desktop.error()};
    auto shell = desktop_automation(desktop.value().view);
    if (!shell) return Error{shell.error()};
    // The user's click gave this process the right to bring a window to the front; the shell
    // starts the program and passes it on.
    DWORD shell_process = 0;
    if (desktop.value().window != nullptr &&
        GetWindowThreadProcessId(desktop.value().window, &shell_process) != 0) {
        (void)AllowSetForegroundWindow(shell_process);
    }
    const Bstr file_text(file);
    const Bstr parameters_text(parameters);
    const Bstr verb(L"open");
    if (file_text.get() == nullptr || parameters_text.get() == nullptr || verb.get() == nullptr) {
        return failed("no memory for the text", E_OUTOFMEMORY);
    }
    VARIANT none{};
    VARIANT show{};
    show.vt = VT_I4;
    show.lVal = SW_SHOWNORMAL;
    const HRESULT hr = shell.value()->ShellExecute(
        file_text.get(), text_variant(parameters_text.get()), none, text_variant(verb.get()), show);
    if (FAILED(hr)) return failed("the start was refused", hr);
    return Ok{};
}

}  // namespace corvane::shell::win32
