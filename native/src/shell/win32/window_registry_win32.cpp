/*
 * Keeps the label and handle of each webview window and answers show, unminimize, focus and close
 * requests by label. It calls the on-last-closed callback when a reported destruction empties the
 * list. destroy_all sets closing_all_ while it tears windows down, so those destructions do not
 * count as the last window closing.
 */
#include "window_registry_win32.hpp"

#include <algorithm>

namespace corvane::shell::win32 {

WindowRegistry::WindowRegistry(std::function<void()> on_last_closed)
    : on_last_closed_(std::move(on_last_closed)) {}

WindowRegistry::~WindowRegistry() {
    destroy_all();
}

Status WindowRegistry::create(const WindowSettings& settings) {
    // A label that is already held is refused before any other check.
    if (find(settings.label)) return Error{"a window labelled " + settings.label + " exists"};
    return Error{"webview windows are not available"};
}

std::optional<WindowRef> WindowRegistry::find(std::string_view label) const {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.label == label; });
    if (found == windows_.end()) return std::nullopt;
    return WindowRef{found->label};
}

Result<HWND> WindowRegistry::lookup(const WindowRef& window) const {
    for (const auto& entry : windows_) {
        // An entry whose handle no longer names a live window is skipped, so a stale entry reads
        // as missing. With duplicate labels, the first live one wins.
        if (entry.label == window.label && IsWindow(entry.window)) return entry.window;
    }
    return Error{"no window labelled " + window.label};
}

Status WindowRegistry::show(const WindowRef& window) {
    const auto found = lookup(window);
    if (!found) return Error{found.error()};
    ShowWindow(found.value(), SW_SHOW);
    return Ok{};
}

Status WindowRegistry::unminimize(const WindowRef& window) {
    const auto found = lookup(window);
    if (!found) return Error{found.error()};
    // Only a minimized window is restored; a maximized or normal one keeps its state.
    if (IsIconic(found.value())) ShowWindow(found.value(), SW_RESTORE);
    return Ok{};
}

Status WindowRegistry::focus(const WindowRef& window) {
    const auto found = lookup(window);
    if (!found) return Error{found.error()};
    SetForegroundWindow(found.value());
    SetFocus(found.value());
    return Ok{};
}

Status WindowRegistry::close(const WindowRef& window) {
    const auto found = lookup(window);
    if (!found) return Error{found.error()};
    // Closing goes through the window's own close path, which then reports its destruction.
    PostMessageW(found.value(), WM_CLOSE, 0, 0);
    return Ok{};
}

void WindowRegistry::add(std::string label, HWND window) {
    windows_.push_back(Entry{std::move(label), window});
}

void WindowRegistry::destroyed(HWND window) {
    const auto before = windows_.size();
    std::erase_if(windows_, [&](const Entry& entry) { return entry.window == window; });
    // Only an erase that empties the list calls the callback. An unknown handle changes nothing,
    // and destructions during destroy_all are ignored.
    if (windows_.size() < before && windows_.empty() && !closing_all_ && on_last_closed_) {
        on_last_closed_();
    }
}

void WindowRegistry::destroy_all() {
    closing_all_ = true;
    while (!windows_.empty()) {
        // The entry is popped before DestroyWindow, so if the destruction is reported back through
        // destroyed(), that call finds no entry to erase.
        const HWND window = windows_.back().window;
        windows_.pop_back();
        if (IsWindow(window)) DestroyWindow(window);
    }
    closing_all_ = false;
}

}  // namespace corvane::shell::win32
