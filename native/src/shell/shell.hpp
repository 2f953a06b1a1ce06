#pragma once

// The application shell the program is written against: event loop, exit requests, tray icon and
// menu, webview windows found by label, message box, URL opener, single instance, login start and
// the page command channel. Backends live under platform/ (win32, linux); unit tests use the fake
// under tests/support. The rules every backend shares (which click opens the menu, the end of the
// program with its last window, what a menu entry must hold) are portable, beside this header.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane {
struct PackageMetadata;
}  // namespace corvane

namespace corvane::shell {

// 8 bits per channel RGBA, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    bool operator==(const RgbaImage&) const = default;
};

enum class MenuEntryKind { item, separator, submenu };

struct MenuEntry {
    MenuEntryKind kind = MenuEntryKind::item;
    std::string id;
    std::string label;
    bool enabled = true;
    std::vector<MenuEntry> children;  // submenus and the menu itself

    bool operator==(const MenuEntry&) const = default;
};

enum class TrayEventKind { click, double_click, enter, move, leave };
enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

struct TrayIconEvent {
    TrayEventKind kind = TrayEventKind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;
    std::string tray_id;
};

using MenuHandler = std::function<void(std::string_view id)>;
using TrayEventHandler = std::function<void(const TrayIconEvent&)>;

struct TrayIcon {
    std::string id;
    RgbaImage image;
    std::string tooltip;
    MenuEntry menu;
    bool menu_on_left_click = true;
    MenuHandler on_menu;
    TrayEventHandler on_event;
};

struct WindowSettings {
    std::string label;
    std::string title;
    std::string page;  // key-relative address on the program's own origin, e.g. "index.html"
    int width = 0;     // client area, logical pixels
    int height = 0;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool always_on_top = false;
    bool centered = false;
    bool visible = true;
    bool focused = true;
    bool decorated = true;
    bool skip_taskbar = false;
    // The window's webview was lost after the window was made (its engine ended): the window has
    // closed itself without ending the program, and this is told why.
    std::function<void(const std::string& error)> on_failed;
};

struct WindowRef {
    std::string label;
};

// A modal box with an information icon, a single OK button and no owner window.
struct MessageBox {
    std::string title;
    std::string text;
};

// One call from a page: the command name, its arguments as a JSON object text, and the page's URL.
struct CommandCall {
    std::string name;
    std::string args_json;
    std::string page_url;
    std::string window_label;
};

// A taken call is answered with a JSON value text (success) or an error text; nullopt declines it.
using CommandAnswer = Result<std::string>;
using CommandHandler = std::function<std::optional<CommandAnswer>(const CommandCall&)>;

using SecondInstanceHandler =
    std::function<void(std::vector<std::string> arguments, std::string working_directory)>;
using SetupHook = std::function<Status()>;

// What start-up hands the shell before the application is built: the package, whose name the
// login entry carries, and the default window icon.
struct AppContext {
    const PackageMetadata* package = nullptr;
    const RgbaImage* default_icon = nullptr;
};

enum class BuildOutcome { ready, handed_over };

class Shell {
  public:
    virtual ~Shell() = default;

    // Registrations, in the order the program makes them; building initialises them in that order.
    virtual void register_single_instance(std::string identifier,
                                          SecondInstanceHandler handler) = 0;
    // The login entry starts the program without arguments.
    virtual void register_login_start() = 0;
    virtual void register_commands(CommandHandler handler) = 0;
    virtual void register_setup(SetupHook hook) = 0;

    // handed_over: another instance is running and has received this start's hand-over.
    virtual Result<BuildOutcome> build(const AppContext& context) = 0;
    // Runs the event loop on the calling thread, calling the setup hook once it is ready. Gives the
    // exit status, or the setup hook's error.
    virtual Result<int> run() = 0;

    // Queues an exit with `status`; the loop ends after the current handler returns.
    virtual void request_exit(int status) = 0;

    virtual const RgbaImage* default_window_icon() const = 0;
    virtual Result<MenuEntry> create_menu_entry(MenuEntry entry) = 0;
    virtual Status create_tray_icon(TrayIcon icon) = 0;

    virtual Status enable_login_start() = 0;

    virtual Status create_window(const WindowSettings& settings) = 0;
    // The open window with this label, if it has a webview.
    virtual std::optional<WindowRef> find_webview_window(std::string_view label) = 0;
    virtual Status show_window(const WindowRef& window) = 0;
    virtual Status unminimize_window(const WindowRef& window) = 0;
    virtual Status focus_window(const WindowRef& window) = 0;
    virtual Status close_window(const WindowRef& window) = 0;

    virtual void show_message_box(const MessageBox& box) = 0;
    // Opens the address with the user's default handler; answers once the system has.
    virtual Status open_url(std::string_view url) = 0;
};

}  // namespace corvane::shell
