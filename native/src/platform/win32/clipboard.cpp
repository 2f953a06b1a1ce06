#include "platform/win32/win32_api.hpp"

#include <climits>

#include "clipboard/clipboard.hpp"
#include "platform/win32/unique_handle.hpp"

namespace corvane {
namespace {

// Ends an impersonation of the calling thread when it leaves scope, if one was started.
class Impersonation {
  public:
    explicit Impersonation(bool started) : started_(started) {}
    ~Impersonation() {
        if (started_) (void)RevertToSelf();
    }
    Impersonation(const Impersonation&) = delete;
    Impersonation& operator=(const Impersonation&) = delete;

  private:
    bool started_;
};

HGLOBAL as_global(ClipboardBlock block) {
    return static_cast<HGLOBAL>(block);
}

// The clipboard's owner: with a null owner EmptyClipboard leaves the clipboard without one, and
// SetClipboardData may then fail. A message-only window of the calling thread, made on the first
// copy and kept for the thread's life; the thread that copies runs the messages the system sends
// an owner (the program's GUI thread does).
HWND owner_window() {
    static thread_local UniqueWindow window(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0,
                                                            HWND_MESSAGE, nullptr,
                                                            GetModuleHandleW(nullptr), nullptr));
    return window.get();
}

class Win32Clipboard final : public ClipboardOs {
  public:
    bool open() override {
        const HWND owner = owner_window();
        // Without a window (out of window resources) a copy is still better than none.
        if (OpenClipboard(owner)) return true;
        (void)GetLastError();
        return false;
    }

    void wait(std::chrono::milliseconds duration) override {
        Sleep(static_cast<DWORD>(duration.count()));
    }

    void close() override {
        // Windows 8 and later keep the token of whoever closes the clipboard, where a less
        // privileged process may pick it up; closing under the anonymous token leaves nothing of
        // ours. Without the impersonation (Wine refuses it) the clipboard is closed all the same.
        const Impersonation anonymous(ImpersonateAnonymousToken(GetCurrentThread()) != 0);
        if (!CloseClipboard()) (void)GetLastError();
    }

    std::optional<std::size_t> measure_utf16(std::string_view text) override {
        // MultiByteToWideChar refuses an empty input, which simply converts to nothing.
        if (text.empty()) return 0;
        if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
        const int units =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (units <= 0) return std::nullopt;
        return static_cast<std::size_t>(units);
    }

    ClipboardBlock allocate(std::size_t bytes) override {
        return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    }

    char16_t* lock(ClipboardBlock block) override {
        return static_cast<char16_t*>(GlobalLock(as_global(block)));
    }

    std::size_t convert_utf16(std::string_view text, char16_t* out, std::size_t units) override {
        if (text.empty()) return 0;
        if (text.size() > static_cast<std::size_t>(INT_MAX) ||
            units > static_cast<std::size_t>(INT_MAX)) {
            return 0;
        }
        // wchar_t is the 16-bit UTF-16 unit on Windows, the same storage as char16_t.
        const int written =
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                reinterpret_cast<wchar_t*>(out), static_cast<int>(units));
        return written > 0 ? static_cast<std::size_t>(written) : 0;
    }

    void unlock(ClipboardBlock block) override {
        // Zero with no error only means the lock count reached zero.
        (void)GlobalUnlock(as_global(block));
    }

    bool empty() override {
        if (EmptyClipboard()) return true;
        (void)GetLastError();
        return false;
    }

    bool set_unicode_text(ClipboardBlock block) override {
        if (SetClipboardData(CF_UNICODETEXT, as_global(block)) != nullptr) return true;
        (void)GetLastError();
        return false;
    }

    void free_block(ClipboardBlock block) override { (void)GlobalFree(as_global(block)); }
};

}  // namespace

ClipboardOs& system_clipboard() {
    static Win32Clipboard clipboard;
    return clipboard;
}

}  // namespace corvane
