// The tray icon host in this process: its own removal (Wine also takes an icon away some time after
// its window is destroyed, so a check after the program ended cannot tell the two apart; right
// after the removal returns, only the program's own NIM_DELETE has taken the icon away already),
// the keyboard's events, and the image it gives the notification area at each display scale.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/win32/dpi_awareness.hpp"
#include "platform/win32/tray_icon.hpp"
#include "platform/win32/tray_image.hpp"
#include "tray/default_icon.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

shell::TrayIcon test_icon() {
    shell::TrayIcon icon;
    icon.id = "main";
    icon.image = default_window_icon();
    icon.tooltip = "Tray icon test";
    icon.menu.kind = shell::MenuEntryKind::submenu;
    icon.menu.children = {{shell::MenuEntryKind::item, "quit", "Quit", true, {}}};
    icon.menu_on_left_click = false;
    icon.on_menu = [](std::string_view) {};
    icon.on_event = [](const shell::TrayIconEvent&) {};
    return icon;
}

// An icon's image as 32-bit BGRA rows, top to bottom.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

IconPixels icon_pixels(HICON icon) {
    IconPixels out;
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return out;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = bitmap.bmWidth;
    header.biHeight = -bitmap.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    out.bgra.resize(static_cast<std::size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
    const HDC screen = GetDC(nullptr);
    if (GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), out.bgra.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) == bitmap.bmHeight) {
        out.width = bitmap.bmWidth;
        out.height = bitmap.bmHeight;
    }
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return out;
}

// The icon file's own image of `size`, box-filtered down to `scaled` pixels.
IconPixels icon_file_image(int size, int scaled) {
    const std::wstring file = windows_path(CORVANE_ICON_FILE);
    const auto icon = static_cast<HICON>(
        LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    IconPixels full = icon_pixels(icon);
    if (icon != nullptr) DestroyIcon(icon);
    if (full.width != size || scaled == size) return full;
    IconPixels out{scaled, scaled, std::vector<std::uint8_t>(std::size_t(scaled) * scaled * 4)};
    for (int y = 0; y < scaled; ++y) {
        for (int x = 0; x < scaled; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                int count = 0;
                for (int sy = y * size / scaled; sy < (y + 1) * size / scaled; ++sy) {
                    for (int sx = x * size / scaled; sx < (x + 1) * size / scaled; ++sx) {
                        sum += full.bgra[(std::size_t(sy) * size + sx) * 4 + c];
                        ++count;
                    }
                }
                out.bgra[(std::size_t(y) * scaled + x) * 4 + c] =
                    static_cast<std::uint8_t>(count > 0 ? sum / count : 0);
            }
        }
    }
    return out;
}

// The mean difference per channel of two images of one size.
double mean_difference(const IconPixels& a, const IconPixels& b) {
    if (a.bgra.size() != b.bgra.size() || a.bgra.empty()) return 255;
    double total = 0;
    for (std::size_t i = 0; i < a.bgra.size(); ++i) total += std::abs(a.bgra[i] - b.bgra[i]);
    return total / static_cast<double>(a.bgra.size());
}

// Today's 16 × 16 image as the shell gets it: the built-in RGBA image in BGRA order.
std::vector<std::uint8_t> default_icon_bgra() {
    std::vector<std::uint8_t> bgra = default_window_icon().pixels;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return bgra;
}

struct NotifyCall {
    DWORD action = 0;
    IconPixels image;  // for adds and modifies that carry an icon
};

// A tray host as the program runs it: on a thread with a message loop of its own (a menu blocks
// the thread that shows it), its calls to the notification area recorded and passed on.
class RecordedTray {
  public:
    explicit RecordedTray(std::function<UINT()> dpi = {}) {
        thread_ = std::thread([this, dpi = std::move(dpi)] { run(dpi); });
        wait_until([&] { return ready_.load(); });
    }
    ~RecordedTray() {
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    bool created() const { return created_; }
    HWND window() const { return window_; }
    std::vector<NotifyCall> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<shell::TrayIconEvent> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> chosen() const {
        const std::lock_guard lock(mutex_);
        return chosen_;
    }
    bool called(DWORD action) const {
        const auto all = calls();
        return std::any_of(all.begin(), all.end(),
                           [&](const NotifyCall& call) { return call.action == action; });
    }

  private:
    void run(const std::function<UINT()>& dpi) {
        thread_id_ = GetCurrentThreadId();
        shell::win32::TrayOptions options;
        options.dpi = dpi;
        options.notify_icon = [this](DWORD action, NOTIFYICONDATAW* data) {
            NotifyCall call{action, {}};
            if ((action == NIM_ADD || action == NIM_MODIFY) && (data->uFlags & NIF_ICON) != 0) {
                call.image = icon_pixels(data->hIcon);
            }
            {
                const std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            return Shell_NotifyIconW(action, data);
        };
        shell::win32::TrayHost host(std::move(options));
        auto icon = test_icon();
        icon.on_event = [this](const shell::TrayIconEvent& event) {
            const std::lock_guard lock(mutex_);
            events_.push_back(event);
        };
        icon.on_menu = [this](std::string_view id) {
            const std::lock_guard lock(mutex_);
            chosen_.emplace_back(id);
        };
        created_ = host.create(std::move(icon)).ok();
        window_ = tray_window_of(GetCurrentProcessId());
        ready_ = true;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    std::thread thread_;
    std::atomic<DWORD> thread_id_ = 0;
    std::atomic<bool> ready_ = false;
    std::atomic<bool> created_ = false;
    std::atomic<HWND> window_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<NotifyCall> calls_;
    std::vector<shell::TrayIconEvent> events_;
    std::vector<std::string> chosen_;
};

HWND own_menu() {
    return popup_menu_of(GetCurrentProcessId());
}

TEST(TrayIcon, RemovingItTakesItOutOfTheNotificationAreaAtOnce) {
    for (const bool by_destructor : {false, true}) {
        SCOPED_TRACE(by_destructor ? "the owner ends" : "remove()");
        const int before = shown_tray_icons();
        {
            shell::win32::TrayHost host;
            ASSERT_TRUE(host.create(test_icon()).ok());
            ASSERT_TRUE(wait_until([&] { return shown_tray_icons() == before + 1; }));
            if (!by_destructor) {
                host.remove();
                EXPECT_EQ(shown_tray_icons(), before);
                EXPECT_FALSE(host.exists());
            }
        }
        EXPECT_EQ(shown_tray_icons(), before);
    }
}

TEST(TrayIcon, KeyboardUsersOpenTheTicketListAndTheMenuAtTheIcon) {
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    ASSERT_NE(tray.window(), nullptr);
    ASSERT_TRUE(tray.called(NIM_SETVERSION));
    const POINT icon_at{400, 300};
    SetCursorPos(40, 40);  // far from the icon: the menu must not follow the pointer

    // Enter on the focused icon, or on the icon under the pointer, acts as a left click; it
    // opens no menu (the left button does not).
    for (const UINT key : {NIN_KEYSELECT, NIN_SELECT}) {
        const std::size_t before = tray.events().size();
        post_tray_event(tray.window(), key, icon_at);
        ASSERT_TRUE(wait_until([&] { return tray.events().size() == before + 1; }));
        const auto event = tray.events().back();
        EXPECT_EQ(event.kind, shell::TrayEventKind::click);
        EXPECT_EQ(event.button, shell::MouseButton::left);
        EXPECT_EQ(event.state, shell::ButtonState::up);
        EXPECT_EQ(own_menu(), nullptr);
    }

    // Shift+F10 or the menu key: the menu at the icon; Esc gives the focus back to the area.
    post_tray_event(tray.window(), WM_CONTEXTMENU, icon_at);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = own_menu()) != nullptr; }));
    RECT shown{};
    GetWindowRect(menu, &shown);
    EXPECT_LE(std::abs(shown.left - icon_at.x), 2) << shown.left;
    EXPECT_LE(std::abs(shown.top - icon_at.y), 2) << shown.top;
    EXPECT_FALSE(tray.called(NIM_SETFOCUS));
    press_keys(menu, {VK_ESCAPE});
    EXPECT_TRUE(wait_until([&] { return tray.called(NIM_SETFOCUS); }));
    EXPECT_TRUE(wait_until([&] { return own_menu() == nullptr; }));
    EXPECT_TRUE(tray.chosen().empty());
}

TEST(TrayIcon, MouseClicksKeepTheirMeaning) {
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    // The shell's left click ends with NIN_SELECT: one release, not two.
    post_tray_mouse(tray.window(), WM_LBUTTONDOWN);
    post_tray_mouse(tray.window(), WM_MOUSEMOVE);
    post_tray_mouse(tray.window(), WM_LBUTTONUP);
    post_tray_mouse(tray.window(), WM_MBUTTONDOWN);  // handled after the NIN_SELECT before it
    ASSERT_TRUE(wait_until([&] { return tray.events().size() == 4; }));
    const auto clicks = tray.events();
    EXPECT_EQ(clicks[2].button, shell::MouseButton::left);
    EXPECT_EQ(clicks[2].state, shell::ButtonState::up);
    EXPECT_EQ(clicks[3].button, shell::MouseButton::middle);

    // The shell's right click: the release, then WM_CONTEXTMENU at the pointer.
    post_tray_mouse(tray.window(), WM_RBUTTONDOWN);
    post_tray_mouse(tray.window(), WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(wait_until([&] { return (menu = own_menu()) != nullptr; }));
    press_keys(menu, {VK_DOWN, VK_RETURN});
    ASSERT_TRUE(wait_until([&] { return !tray.chosen().empty(); }));
    EXPECT_EQ(tray.chosen(), std::vector<std::string>{"quit"});
    // A mouse move after the click is handled only once no second menu holds the thread.
    post_tray_mouse(tray.window(), WM_MOUSEMOVE);
    ASSERT_TRUE(wait_until([&] { return tray.events().size() == 7; }));
    EXPECT_EQ(own_menu(), nullptr) << "a second menu opened";
    EXPECT_FALSE(tray.called(NIM_SETFOCUS));
    const auto events = tray.events();
    EXPECT_EQ(events[5].button, shell::MouseButton::right);
    EXPECT_EQ(events[5].state, shell::ButtonState::up);
}

TEST(TrayIcon, TheImageFollowsTheDisplayScale) {
    // 100 %: today's 16 × 16 image, byte for byte; larger scales: the icon file's image at the
    // size the area draws, also when the scale changes while the program runs.
    std::atomic<UINT> dpi = 96;
    RecordedTray tray([&] { return dpi.load(); });
    ASSERT_TRUE(tray.created());
    const auto first = tray.calls().front();
    ASSERT_EQ(first.action, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(first.image.width, 16);
    EXPECT_EQ(first.image.bgra, default_icon_bgra());

    struct Change {
        UINT message;
        UINT dpi;
        int size;
    };
    const Change changes[] = {
        {WM_DISPLAYCHANGE, 144, 24},
        {RegisterWindowMessageW(L"TaskbarCreated"), 192, 32},
        {WM_SETTINGCHANGE, 120, 20},
        {WM_DISPLAYCHANGE, 96, 16},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.dpi);
        const std::size_t before = tray.calls().size();
        dpi = change.dpi;
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(tray.window(), change.message, 0, 0, SMTO_NORMAL, 5000, &answer);
        IconPixels given;
        ASSERT_TRUE(wait_until([&] {
            const auto calls = tray.calls();
            for (std::size_t i = before; i < calls.size(); ++i) {
                if (calls[i].image.width != 0) given = calls[i].image;
            }
            return given.width == change.size;
        }));
        EXPECT_EQ(given.height, change.size);
        if (change.size == 16) {
            EXPECT_EQ(given.bgra, default_icon_bgra());
        } else {
            // Drawn from the file's larger image: the 16 × 16 one stretched up differs from it by
            // 8 to 11 on average, a scaled-down 32 × 32 one by well under 1.
            EXPECT_LT(mean_difference(given, icon_file_image(32, change.size)), 3.0);
        }
    }
}

TEST(TrayIcon, TheImageMatchesTheSystemScale) {
    // The scale as the prefix sets it: the shared test session runs at 96 DPI; tray_scale_test.py
    // runs this again in a prefix of its own at each scale, naming the one it set.
    const char* named = std::getenv("CORVANE_EXPECTED_DPI");
    const UINT expected =
        named != nullptr ? static_cast<UINT>(std::strtoul(named, nullptr, 10)) : 96;
    struct Scale {
        UINT dpi;
        int size;
    };
    constexpr Scale SCALES[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
    const auto* scale = std::find_if(std::begin(SCALES), std::end(SCALES),
                                     [&](const Scale& known) { return known.dpi == expected; });
    ASSERT_NE(scale, std::end(SCALES)) << "no expectation for " << expected << " DPI";

    // As the program is: per-monitor aware, so that the system tells it the real scale.
    shell::win32::enable_dpi_awareness();
    EXPECT_EQ(shell::win32::notification_area_dpi(), expected);
    RecordedTray tray;
    ASSERT_TRUE(tray.created());
    const auto added = tray.calls().front();
    ASSERT_EQ(added.action, static_cast<DWORD>(NIM_ADD));
    EXPECT_EQ(added.image.width, scale->size);
    EXPECT_EQ(added.image.height, scale->size);
    if (scale->size == 16) {
        EXPECT_EQ(added.image.bgra, default_icon_bgra());
    } else {
        EXPECT_LT(mean_difference(added.image, icon_file_image(32, scale->size)), 3.0);
    }
}

}  // namespace
}  // namespace corvane::testing
