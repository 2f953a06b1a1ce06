#include "platform/linux/tray_host.hpp"

#include "base/diagnostics.hpp"
#include "platform/linux/icon_file.hpp"
#include "shell/menu_rules.hpp"

namespace corvane::shell::gtk {
namespace {

// Panels draw tray icons at 16 to 64 pixels, twice that on a high-density screen.
constexpr std::uint32_t LARGEST_PIXMAP = 128;

// Asks the bus daemon synchronously whether some connection owns `name`; a failed call leaves the
// reply null and so counts as not owned.
bool name_has_owner(GDBusConnection* bus, const char* name) {
    const GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr));
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

}  // namespace

TrayHost::~TrayHost() {
    remove();
}

Status TrayHost::create(TrayIcon icon, GDBusConnection* bus, std::string item_id) {
    // A second create without remove is refused rather than replacing the live icon and its bus
    // subscriptions.
    if (created_) return Error{"the tray icon already exists"};
    icon_ = std::move(icon);
    larger_images_ = larger_icon_images(LARGEST_PIXMAP);
    auto forward = [this](const TrayIconEvent& event) { on_event(event); };
    if (bus != nullptr) {
        auto item =
            StatusNotifierItem::create(bus, icon_, larger_images_, std::move(item_id), forward);
        // A failed item export fails the whole create; created_ stays false, so create may be
        // tried again.
        if (!item) return Error{item.error()};
        item_ = std::move(item).value();
        // Its own reference to the bus, used by read_host_registered and to unsubscribe in remove.
        bus_.reset(G_DBUS_CONNECTION(g_object_ref(bus)));
        pending_.reset(g_cancellable_new());
    }
    created_ = true;
    // With a watcher present the stand-in waits for its answer, which comes at once: a panel that
    // hosts both kinds of icon then never shows two.
    if (bus == nullptr || !name_has_owner(bus, WATCHER_NAME)) update(true);
    if (bus != nullptr) {
        host_signals_ = g_dbus_connection_signal_subscribe(
            bus, WATCHER_NAME, WATCHER_NAME, nullptr, "/StatusNotifierWatcher", nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &on_watcher_signal, this, nullptr);
        // Also reports the watcher present now, once the loop runs; the item registers then.
        watch_ = g_bus_watch_name_on_connection(bus, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &on_watcher_appeared, &on_watcher_vanished, this,
                                                nullptr);
    }
    return Ok{};
}

void TrayHost::remove() {
    // Cancels first, so an outstanding Properties.Get ends with G_IO_ERROR_CANCELLED and
    // on_host_read returns without using this host.
    if (pending_) g_cancellable_cancel(pending_.get());
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    watch_ = 0;
    // Unsubscribing needs the bus, so this runs before bus_ is reset below.
    if (host_signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), host_signals_);
    host_signals_ = 0;
    item_.reset();
    fallback_.reset();
    popup_.reset();
    pending_.reset();
    bus_.reset();
    // The flags return to their start for a later create; told_waiting_ and told_shown_ are kept,
    // so each line stays once per program.
    registered_ = false;
    host_registered_ = false;
    created_ = false;
}

void TrayHost::update(bool settled) {
    if (!created_) return;
    if (registered_ && host_registered_) {
        if (fallback_) fallback_->set_visible(false);
        tell_shown();
        return;
    }
    // Made on first need and kept afterwards, so when the item takes over it is only hidden.
    if (!fallback_) {
        fallback_ = std::make_unique<StatusIcon>(
            icon_, larger_images_, [this](const TrayIconEvent& e) { on_event(e); },
            [this] { on_stand_in_embedded(); });
    }
    fallback_->set_visible(true);
    if (fallback_->embedded()) {
        tell_shown();
    } else if (settled && !told_waiting_ && !system_tray_present()) {
        told_waiting_ = true;
        write_diagnostic(WAITING_FOR_TRAY_LINE);
    }
}

// Said once, and only after the line about waiting: a panel that restarts later brings the icon
// back without a word.
void TrayHost::tell_shown() {
    if (!told_waiting_ || told_shown_) return;
    told_shown_ = true;
    write_diagnostic(TRAY_APPEARED_LINE);
}

void TrayHost::on_stand_in_embedded() {
    if (fallback_ && fallback_->embedded()) tell_shown();
}

void TrayHost::on_event(const TrayIconEvent& event) {
    // The owner's handler sees every event first; the menu opens only for events that opens_menu
    // picks.
    if (icon_.on_event) icon_.on_event(event);
    if (!opens_menu(icon_, event)) return;
    // Made on first use: most desktops draw the item's menu themselves, and GTK's menu widgets
    // load the theme, which a tray-only process otherwise never needs.
    if (!popup_) popup_ = std::make_unique<PopupMenu>(icon_.menu, icon_.on_menu);
    popup_->pop_up();
}

void TrayHost::on_registration_answer(bool registered) {
    registered_ = registered;
    // An acceptance still needs the host flag, so update waits for on_host_read; a refusal settles
    // the state at once.
    if (registered) {
        read_host_registered();
    } else {
        update(true);
    }
}

void TrayHost::read_host_registered() {
    g_dbus_connection_call(bus_.get(), WATCHER_NAME, "/StatusNotifierWatcher",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", WATCHER_NAME, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                           pending_.get(), &on_host_read, this);
}

void TrayHost::on_host_read(GObject* bus, GAsyncResult* result, gpointer self) noexcept {
    GError* error = nullptr;
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error));
    // Cancelled means remove or the destructor ran: self may be gone, so it is not touched.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        return;
    }
    if (error != nullptr) g_error_free(error);
    // A watcher that cannot say counts as one without a host: the stand-in stays.
    gboolean present = FALSE;
    if (reply) {
        GVariant* value = nullptr;
        // The (v) format hands out a new reference to the boxed value, released below whatever its
        // type.
        g_variant_get(reply.get(), "(v)", &value);
        // A value of any type other than boolean leaves present FALSE.
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            present = g_variant_get_boolean(value);
        }
        g_variant_unref(value);
    }
    // Exceptions must not cross into GLib's C callback, so any thrown by update are swallowed.
    try {
        auto* host = static_cast<TrayHost*>(self);
        host->host_registered_ = present;
        host->update(true);
    } catch (...) {
    }
}

void TrayHost::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* signal, GVariant*, gpointer self) noexcept {
    const std::string_view name = signal;
    // Only host changes bear on whether the item is drawn; every other watcher signal is ignored.
    if (name != "StatusNotifierHostRegistered" && name != "StatusNotifierHostUnregistered") return;
    try {
        auto* host = static_cast<TrayHost*>(self);
        // Without an accepted item the host flag does not matter, so no read is made.
        if (host->registered_) host->read_host_registered();
    } catch (...) {
    }
}

void TrayHost::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                   gpointer self) noexcept {
    try {
        auto* host = static_cast<TrayHost*>(self);
        host->registered_ = false;
        host->host_registered_ = false;
        if (host->item_) {
            host->item_->register_with_watcher(
                [host](bool registered) { host->on_registration_answer(registered); });
        }
    } catch (...) {
        // The item registers with the next watcher that appears.
    }
}

void TrayHost::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept {
    try {
        auto* host = static_cast<TrayHost*>(self);
        host->registered_ = false;
        host->host_registered_ = false;
        host->update(true);
    } catch (...) {
    }
}

}  // namespace corvane::shell::gtk
