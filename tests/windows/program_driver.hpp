#pragma once

// Starts the real tray program and fixture programs under Wine and looks at them from outside,
// with the same Win32 calls any other program could make.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

// A Unix path of the build as Wine sees it (drive Z: is the Unix root).
std::wstring windows_path(const std::string& unix_path);
std::wstring build_file(const std::string& relative);  // under CORVANE_BINARY_DIR
std::wstring program_path();                           // bin/brevant-portal-tray.exe

bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct StartOptions {
    std::vector<std::wstring> extra_arguments = {};
    std::wstring working_directory = {};  // empty: the test's own
    std::wstring stderr_file = {};        // empty: no standard error handle at all
    // Variables set or replaced in the test's own environment for the new process.
    std::vector<std::pair<std::wstring, std::wstring>> environment = {};
};

// A started process; terminated on destruction if still running.
class Process {
  public:
    Process(const std::wstring& program, const StartOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    DWORD id() const { return info_.dwProcessId; }
    HANDLE handle() const { return info_.hProcess; }
    std::optional<DWORD> wait_exit(std::chrono::milliseconds timeout);
    bool running() const;
    void terminate();

  private:
    PROCESS_INFORMATION info_{};
};

// Top-level windows of process `pid` with class `class_name` (all classes when null).
std::vector<HWND> windows_of(DWORD pid, const wchar_t* class_name, bool visible_only = false);
HWND tray_window_of(DWORD pid);

// Whether the notification area holds the icon of `tray_window` (a no-change modify succeeds only
// for an icon it knows).
bool tray_icon_exists(HWND tray_window);
void remove_tray_icon(HWND tray_window);
// How many icons Wine's notification area shows (one child window each).
int shown_tray_icons();
// The tooltip texts of the icons Wine's notification area shows, read from the tooltip windows
// in the area's own process.
std::vector<std::wstring> shown_tray_tooltips();
// A mouse click on the icon as the shell reports it to the program.
void post_tray_mouse(HWND tray_window, UINT mouse_message);
// One notification of the icon (a mouse message, NIN_KEYSELECT, WM_CONTEXTMENU …) with its anchor.
void post_tray_event(HWND tray_window, UINT event, POINT anchor);

// What a user does to the icon, and the notifications the shell sends the program for it with the
// icon's fourth version. A double click is press, release, double click, release; the shell ends
// each left release with NIN_SELECT, Enter with two NIN_KEYSELECT and Space with one, and a right
// click with WM_CONTEXTMENU at the pointer, as Shift+F10 or the menu key at the icon. An unhurried
// double click has its presses within the double-click time and its releases further apart.
enum class TrayGesture {
    left_click,
    double_click,
    unhurried_double_click,
    enter,
    space,
    right_click,
    shift_f10
};

struct TrayInput {
    UINT event;
    bool at_pointer;                  // the anchor is the pointer; otherwise the icon
    std::chrono::milliseconds pause;  // since the input before
};
std::vector<TrayInput> tray_gesture_inputs(TrayGesture gesture);
const char* tray_gesture_name(TrayGesture gesture);
// Posts a gesture's notifications to the program's tray window as the shell sends them, the
// keyboard's anchored at `icon_at`, the mouse's at the pointer.
void post_tray_gesture(HWND tray_window, TrayGesture gesture, POINT icon_at);

// The open popup menu of the program (class #32768), or null.
HWND popup_menu_of(DWORD pid);
void press_keys(HWND window, const std::vector<WORD>& keys);

// One run at a time of a tray program (the program or a test variant of it), used as a user
// would: started until its icon shows, then worked through its tray menu.
class TrayDriver {
  public:
    explicit TrayDriver(std::wstring path) : path_(std::move(path)) {}

    // Ends an earlier run, starts the program and waits until its icon is in the notification area.
    ::testing::AssertionResult start(const StartOptions& options = {});
    // Opens the tray menu as a right-button release does, then chooses with the keyboard.
    ::testing::AssertionResult choose_from_menu(const std::vector<WORD>& keys) const;
    // Ends the run, if the program still runs.
    void stop() { process_.reset(); }

    // The current run; only after start().
    Process& process() const { return *process_; }
    // The window that receives the icon's messages; null before the icon appeared.
    HWND tray() const { return tray_; }

  private:
    std::wstring path_;
    std::unique_ptr<Process> process_;
    HWND tray_ = nullptr;
};

// A message box (class #32770) of `pid` with this title, and its text.
HWND message_box_of(DWORD pid, const std::wstring& title);
std::wstring message_box_text(HWND box);
// The texts of the box's visible buttons, without mnemonic marks.
std::vector<std::wstring> message_box_buttons(HWND box);

struct RegistryValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};
std::optional<RegistryValue> read_registry_value(HKEY root, const std::wstring& key,
                                                 const std::wstring& name);
void delete_registry_value(HKEY root, const std::wstring& key, const std::wstring& name);
bool write_registry_value(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type,
                          const void* data, DWORD size);

// Makes url_recorder the handler of http, https, mailto and tel addresses, recording into a
// fresh log file.
class UrlRecorder {
  public:
    UrlRecorder();
    ~UrlRecorder();
    std::vector<std::string> lines() const;
    // How each recording was started, in the same order: "parent=<name> background=<value|->".
    std::vector<std::string> starts() const;
    // Waits until at least `count` lines are there.
    std::vector<std::string> wait_lines(
        std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  private:
    std::wstring log_;
};

// The clipboard's Unicode text, as any other program reads it; nothing when there is none.
std::optional<std::wstring> clipboard_text();
bool set_clipboard(const std::wstring& text);

std::string read_file(const std::wstring& path);
// The contents of every file in `folder` whose name matches `pattern`.
std::vector<std::string> read_files(const std::wstring& folder, const std::wstring& pattern);
std::wstring temp_file(const std::wstring& name);

}  // namespace corvane::testing
