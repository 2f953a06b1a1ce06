#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// The contact card lives in a module of its own, loaded when the card first opens: it links
// WebKitGTK, whose libraries a tray-only process should not carry. The module is built from this
// project with the same compiler and exports one C function, CARD_MODULE_ENTRY, of the type
// CardModuleEntry.

// One window of the module's, as the shell drives it.
class CardWindow {
  public:
    virtual ~CardWindow() = default;
    virtual Status show() = 0;
    virtual Status unminimize() = 0;
    virtual Status focus() = 0;
    // Asks the window to close; it reports its end through CardWindowHooks::on_destroyed.
    virtual Status close() = 0;
};

// What the shell gives a card window.
struct CardWindowHooks {
    // Answers one page message (the bridge's text) from a page at `page_url`: the reply to post
    // back, if any.
    std::function<std::optional<std::string>(std::string_view message, std::string_view page_url)>
        on_message;
    // Opens an address outside the card, with the user's default handler.
    std::function<void(std::string_view url)> open_outside;
    // The window is gone (closed by the user or by close()). Called once, on the main thread.
    std::function<void()> on_destroyed;
};

using CardModuleEntry = Result<std::unique_ptr<CardWindow>> (*)(const WindowSettings& settings,
                                                                CardWindowHooks hooks);

inline constexpr char CARD_MODULE_ENTRY[] = "corvane_create_card_window";
// Looked for beside the program.
inline constexpr char CARD_MODULE_FILE[] = "brevant-portal-card.so";

struct CardModule {
    CardModuleEntry create_window = nullptr;
};

// The module, loaded once and kept for the rest of the process. The error says why the module
// cannot be used (it is missing, or lacks the entry).
Result<CardModule> load_card_module();

}  // namespace corvane::shell::gtk
