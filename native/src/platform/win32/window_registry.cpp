#include "platform/win32/window_registry.hpp"

#include <algorithm>

namespace corvane::shell::win32 {

WindowRegistry::WindowRegistry(std::function<void()> on_last_closed)
    : book_(std::move(on_last_closed)) {}

WindowRegistry::~WindowRegistry() {
    destroy_all();
}

Status WindowRegistry::create(const WindowSettings& settings, CardWindow::Hooks hooks) {
    retired_.clear();
    switch (book_.begin_creation(settings.label)) {
        case WindowBook::Creation::refuse:
            return Error{"a window labelled " + settings.label + " exists"};
        case WindowBook::Creation::join:
            // The creation under way shows the window or reports its failure.
            return Ok{};
        case WindowBook::Creation::start:
            break;
    }
    hooks.on_destroyed = [this](HWND window) { destroyed(window); };
    hooks.on_failed = [this, report = std::move(hooks.on_failed)](HWND window,
                                                                  const std::string& error) {
        forget(window);
        if (report) report(window, error);
    };
    auto made = CardWindow::create(settings, std::move(hooks));
    book_.end_creation(settings.label, made.ok());
    if (!made) return Error{made.error()};
    const HWND window = made.value()->handle();
    windows_.push_back(Entry{settings.label, window, std::move(made).value()});
    return Ok{};
}

std::optional<WindowRef> WindowRegistry::find(std::string_view label) const {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.label == label; });
    if (found == windows_.end()) return std::nullopt;
    return WindowRef{found->label};
}

const WindowRegistry::Entry* WindowRegistry::lookup(const WindowRef& window) const {
    for (const auto& entry : windows_) {
        if (entry.label == window.label && IsWindow(entry.window)) return &entry;
    }
    return nullptr;
}

Status WindowRegistry::show(const WindowRef& window) {
    const Entry* entry = lookup(window);
    if (entry == nullptr) return Error{"no window labelled " + window.label};
    if (entry->owner) return entry->owner->show();
    ShowWindow(entry->window, SW_SHOW);
    return Ok{};
}

Status WindowRegistry::unminimize(const WindowRef& window) {
    const Entry* entry = lookup(window);
    if (entry == nullptr) return Error{"no window labelled " + window.label};
    if (entry->owner) return entry->owner->unminimize();
    if (IsIconic(entry->window)) ShowWindow(entry->window, SW_RESTORE);
    return Ok{};
}

Status WindowRegistry::focus(const WindowRef& window) {
    const Entry* entry = lookup(window);
    if (entry == nullptr) return Error{"no window labelled " + window.label};
    if (entry->owner) return entry->owner->focus();
    SetForegroundWindow(entry->window);
    SetFocus(entry->window);
    return Ok{};
}

Status WindowRegistry::close(const WindowRef& window) {
    const Entry* entry = lookup(window);
    if (entry == nullptr) return Error{"no window labelled " + window.label};
    if (entry->owner) return entry->owner->close();
    // Closing goes through the window's own close path, which then reports its destruction.
    PostMessageW(entry->window, WM_CLOSE, 0, 0);
    return Ok{};
}

void WindowRegistry::add(std::string label, HWND window) {
    book_.opened(label);
    windows_.push_back(Entry{std::move(label), window, nullptr});
}

void WindowRegistry::destroyed(HWND window) {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.window == window; });
    if (found == windows_.end()) return;
    if (found->owner) retired_.push_back(std::move(found->owner));
    const std::string label = found->label;
    windows_.erase(found);
    book_.closed(label);
}

void WindowRegistry::forget(HWND window) {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.window == window; });
    if (found == windows_.end()) return;
    // The window is still reporting from its own code: keep it alive until later.
    if (found->owner) retired_.push_back(std::move(found->owner));
    const std::string label = found->label;
    windows_.erase(found);
    book_.forget(label);
}

void WindowRegistry::destroy_all() {
    book_.set_closing_all(true);
    while (!windows_.empty()) {
        Entry entry = std::move(windows_.back());
        windows_.pop_back();
        book_.closed(entry.label);
        if (entry.owner) {
            entry.owner.reset();  // closes its web view, then destroys the window
        } else if (IsWindow(entry.window)) {
            DestroyWindow(entry.window);
        }
    }
    retired_.clear();
    book_.set_closing_all(false);
}

}  // namespace corvane::shell::win32
