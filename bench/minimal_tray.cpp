// The reference for the tray program's benchmark: a tray icon with a two-entry menu and a message
// loop, nothing else. Built with the same flags as the program.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>

namespace {

// Shell notifications for the icon arrive at the window as this message in the WM_APP range. The
// icon number 1 is the uID that shell_bench asks for.
constexpr UINT CALLBACK_MESSAGE = WM_APP + 1;
constexpr UINT ICON_NUMBER = 1;
HMENU menu = nullptr;

// Builds a top-down 32-bit DIB, shown by the negative height, and fills all 256 pixels with one
// value. CreateIconIndirect also needs a monochrome mask, and it copies both bitmaps, so they are
// deleted afterwards.
HICON make_icon() {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = 16;
    header.bV5Height = -16;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < 256; ++i) pixels[i] = 0xFF1F6FD0;
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Without NIM_SETVERSION, the shell puts the mouse message in the low word of lparam. Only a
    // right-button release opens the menu.
    if (message == CALLBACK_MESSAGE && LOWORD(lparam) == WM_RBUTTONUP) {
        POINT at{};
        GetCursorPos(&at);
        // The window is brought to the foreground first so that the popup menu closes when the
        // user clicks elsewhere.
        SetForegroundWindow(window);
        // TPM_RETURNCMD returns the chosen item's id instead of posting WM_COMMAND. The result is
        // 0 when the menu is dismissed and 2 for "Quit".
        const BOOL chosen =
            TrackPopupMenuEx(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, window, nullptr);
        if (chosen == 2) PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

int main() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"MinimalTrayWindow";
    RegisterClassExW(&window_class);
    // This window is never shown and has no size. It exists only to receive icon callbacks, and
    // its class name is the one shell_bench looks for by default.
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, window_class.lpszClassName, L"", WS_OVERLAPPED,
                                  0, 0, 0, 0, nullptr, nullptr, window_class.hInstance, nullptr);
    menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, L"Open");
    AppendMenuW(menu, MF_STRING, 2, L"Quit");

    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = ICON_NUMBER;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = CALLBACK_MESSAGE;
    data.hIcon = make_icon();
    // 128 is the length of szTip, and lstrcpynW truncates longer text to fit it.
    lstrcpynW(data.szTip, L"Minimal tray", 128);
    Shell_NotifyIconW(NIM_ADD, &data);

    MSG message;
    // GetMessageW returns 0 on WM_QUIT and -1 on error, and either one ends the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The icon is removed explicitly so that it does not linger in the notification area after
    // exit.
    Shell_NotifyIconW(NIM_DELETE, &data);
    DestroyMenu(menu);
    return 0;
}
