/*
 * Owns the program's webview windows by label, with a WindowBook tracking each label through
 * creation, opening and closing. create asks the book whether to start, join or refuse, rewires
 * the window's destroyed and failed hooks to this registry, then stores what the maker returns.
 * Windows that end are moved to leaving_ and freed from a GLib idle callback, because they report
 * their end from inside their own code. destroy_all instead frees every entry directly while the
 * book is marked as closing all.
 */
#include "platform/linux/window_registry.hpp"

#include <glib.h>

#include <algorithm>

namespace corvane::shell::gtk {

WindowRegistry::WindowRegistry(WebWindowMaker make_window, std::function<void()> on_last_closed)
    : make_window_(std::move(make_window)), book_(std::move(on_last_closed)) {}

WindowRegistry::~WindowRegistry() {
    destroy_all();
    // Removing the idle source before the registry goes keeps its callback from using a freed
    // this; windows still queued are released by the clear.
    if (release_source_ != 0) g_source_remove(release_source_);
    leaving_.clear();
}

Status WindowRegistry::create(const WindowSettings& settings, WebWindowHooks hooks) {
    switch (book_.begin_creation(settings.label)) {
        case WindowBook::Creation::refuse:
            return Error{"a window labelled " + settings.label + " exists"};
        // join succeeds without calling the maker again.
        case WindowBook::Creation::join:
            return Ok{};
        case WindowBook::Creation::start:
            break;
    }
    // The caller's own on_destroyed and on_failed are replaced; the settings' on_failed is still
    // told the error once the window is forgotten.
    hooks.on_destroyed = [this, label = settings.label] { destroyed(label); };
    hooks.on_failed = [this, label = settings.label,
                       report = settings.on_failed](const std::string& error) {
        forget(label);
        if (report) report(error);
    };
    // Without a maker, creation fails with an error instead of calling an empty std::function.
    auto made = make_window_ ? make_window_(settings, std::move(hooks))
                             : Result<std::unique_ptr<WebWindow>>(Error{"no window maker"});
    // Called on both the success and the failure path, so the book always hears how the creation
    // for this label ended.
    book_.end_creation(settings.label, made.ok());
    if (!made) return Error{made.error()};
    windows_.push_back(Entry{settings.label, std::move(made).value()});
    return Ok{};
}

std::optional<WindowRef> WindowRegistry::find(std::string_view label) const {
    if (!book_.is_open(label)) return std::nullopt;
    return WindowRef{std::string(label)};
}

WebWindow* WindowRegistry::lookup(const WindowRef& window) const {
    // A label missing from windows_ gives null, which show, unminimize, focus and close turn into
    // an error.
    for (const auto& entry : windows_) {
        if (entry.label == window.label) return entry.window.get();
    }
    return nullptr;
}

Status WindowRegistry::show(const WindowRef& window) {
    WebWindow* found = lookup(window);
    if (found == nullptr) return Error{"no window labelled " + window.label};
    return found->show();
}

Status WindowRegistry::unminimize(const WindowRef& window) {
    WebWindow* found = lookup(window);
    if (found == nullptr) return Error{"no window labelled " + window.label};
    return found->unminimize();
}

Status WindowRegistry::focus(const WindowRef& window) {
    WebWindow* found = lookup(window);
    if (found == nullptr) return Error{"no window labelled " + window.label};
    return found->focus();
}

Status WindowRegistry::close(const WindowRef& window) {
    WebWindow* found = lookup(window);
    if (found == nullptr) return Error{"no window labelled " + window.label};
    return found->close();
}

void WindowRegistry::release_later(std::unique_ptr<WebWindow> window) {
    leaving_.push_back(std::move(window));
    // One idle source serves every window queued before it runs; two windows ending in the same
    // loop turn share it.
    if (release_source_ != 0) return;
    release_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<WindowRegistry*>(data);
            self->release_source_ = 0;
            self->leaving_.clear();
            return G_SOURCE_REMOVE;
        },
        this);
}

void WindowRegistry::destroyed(const std::string& label) {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.label == label; });
    if (found == windows_.end()) return;
    // The window reports its end from inside its own code: it is released once that has returned.
    release_later(std::move(found->window));
    windows_.erase(found);
    // The book hears of the close only after the entry is gone from windows_.
    book_.closed(label);
}

void WindowRegistry::forget(const std::string& label) {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [&](const Entry& entry) { return entry.label == label; });
    if (found == windows_.end()) return;
    release_later(std::move(found->window));
    windows_.erase(found);
    // Unlike destroyed, the book is told to forget the label rather than that it closed.
    book_.forget(label);
}

void WindowRegistry::destroy_all() {
    book_.set_closing_all(true);
    while (!windows_.empty()) {
        // Popped before the reset, so a destroyed callback fired while the window is freed finds
        // no entry and returns.
        Entry entry = std::move(windows_.back());
        windows_.pop_back();
        book_.closed(entry.label);
        entry.window.reset();
    }
    book_.set_closing_all(false);
}

}  // namespace corvane::shell::gtk
