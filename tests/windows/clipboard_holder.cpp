// A second party on the clipboard for the clipboard tests.
//
//   clipboard_holder read             prints the Unicode text the clipboard holds:
//                                     "bytes=<block size> marker=<0|1> units=<hex> <hex> ..."
//                                     or "none"
//   clipboard_holder put <text>       replaces the content with <text> plus a private marker format
//   clipboard_holder hold <name> <ms> opens the clipboard with a window, sets event <name>-ready,
//                                     waits for event <name>-release, then <ms> more, and closes
//
// The clipboard is opened with a window: an owner-less open does not keep others out under Wine.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t MARKER_FORMAT[] = L"Corvane test marker";

HWND make_window() {
    return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

bool open_clipboard(HWND owner) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(5);
    }
    return false;
}

HGLOBAL global_copy(const void* data, std::size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) return nullptr;
    std::memcpy(GlobalLock(block), data, bytes);
    GlobalUnlock(block);
    return block;
}

int read() {
    if (!open_clipboard(nullptr)) return 3;
    const UINT marker = RegisterClipboardFormatW(MARKER_FORMAT);
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
        std::printf("none\n");
        CloseClipboard();
        return 0;
    }
    const SIZE_T bytes = GlobalSize(data);
    const auto* units = static_cast<const unsigned short*>(GlobalLock(data));
    std::printf("bytes=%u marker=%d units=", static_cast<unsigned>(bytes),
                IsClipboardFormatAvailable(marker) ? 1 : 0);
    for (SIZE_T i = 0; units != nullptr && i < bytes / 2; ++i) {
        std::printf(i == 0 ? "%04x" : " %04x", units[i]);
    }
    std::printf("\n");
    GlobalUnlock(data);
    CloseClipboard();
    return 0;
}

int put(const wchar_t* text) {
    HWND owner = make_window();
    if (owner == nullptr || !open_clipboard(owner)) return 3;
    EmptyClipboard();
    const char marker_data[] = "marker";
    HGLOBAL text_block = global_copy(text, (std::wcslen(text) + 1) * sizeof(wchar_t));
    HGLOBAL marker_block = global_copy(marker_data, sizeof marker_data);
    const bool placed =
        SetClipboardData(CF_UNICODETEXT, text_block) != nullptr &&
        SetClipboardData(RegisterClipboardFormatW(MARKER_FORMAT), marker_block) != nullptr;
    CloseClipboard();
    DestroyWindow(owner);
    return placed ? 0 : 4;
}

int hold(const std::wstring& name, int delay_ms) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-ready").c_str());
    HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + L"-release").c_str());
    HWND owner = make_window();
    if (ready == nullptr || release == nullptr || owner == nullptr) return 3;
    if (!open_clipboard(owner)) return 4;
    SetEvent(ready);
    const DWORD waited = WaitForSingleObject(release, 30000);
    Sleep(static_cast<DWORD>(delay_ms));
    CloseClipboard();
    DestroyWindow(owner);
    CloseHandle(ready);
    CloseHandle(release);
    return waited == WAIT_OBJECT_0 ? 0 : 5;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    int status = 2;
    if (mode == L"read" && argc == 2) {
        status = read();
    } else if (mode == L"put" && argc == 3) {
        status = put(argv[2]);
    } else if (mode == L"hold" && argc == 4) {
        status = hold(argv[2], _wtoi(argv[3]));
    } else {
        std::fprintf(stderr, "usage: clipboard_holder read | put <text> | hold <name> <ms>\n");
    }
    LocalFree(argv);
    return status;
}
