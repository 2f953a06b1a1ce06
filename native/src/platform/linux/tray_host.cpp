#include "platform/linux/tray_host.hpp"

#include "base/diagnostics.hpp"
#include "platform/linux/icon_file.hpp"
#include "shell/menu_rules.hpp"

namespace corvane::shell::gtk {
namespace {

// Panels draw tray icons at 16 to 64 pixels, twice that on a high-density screen.
constexpr std::uint32_t LARGEST_PIXMAP = 128;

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
    if (created_) return Error{"the tray icon already exists"};
    icon_ = std::move(icon);
    auto forward = [this](const TrayIconEvent& event) { on_event(event); };
    if (bus != nullptr) {
        auto item = StatusNotifierItem::create(bus, icon_, larger_icon_images(LARGEST_PIXMAP),
                                               std::move(item_id), forward);
        if (!item) return Error{item.error()};
        item_ = std::move(item).value();
    }
    if (bus == nullptr || !name_has_owner(bus, WATCHER_NAME)) {
        show_fallback();
        if (!system_tray_present()) {
            write_diagnostic(
                "no tray host is running; the tray icon shows once a panel with a tray starts");
        }
    }
    if (bus != nullptr) {
        // Also reports the watcher present now, once the loop runs; the item registers then.
        watch_ = g_bus_watch_name_on_connection(bus, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                &on_watcher_appeared, &on_watcher_vanished, this,
                                                nullptr);
    }
    created_ = true;
    return Ok{};
}

void TrayHost::remove() {
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    watch_ = 0;
    item_.reset();
    fallback_.reset();
    popup_.reset();
    created_ = false;
}

void TrayHost::show_fallback() {
    if (!fallback_) {
        fallback_ =
            std::make_unique<StatusIcon>(icon_, [this](const TrayIconEvent& e) { on_event(e); });
    }
    fallback_->set_visible(true);
}

void TrayHost::on_event(const TrayIconEvent& event) {
    if (icon_.on_event) icon_.on_event(event);
    if (!opens_menu(icon_, event)) return;
    // Made on first use: most desktops draw the item's menu themselves, and GTK's menu widgets
    // load the theme, which a tray-only process otherwise never needs.
    if (!popup_) popup_ = std::make_unique<PopupMenu>(icon_.menu, icon_.on_menu);
    popup_->pop_up();
}

void TrayHost::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*,
                                   gpointer self) noexcept {
    try {
        auto* host = static_cast<TrayHost*>(self);
        if (host->item_) host->item_->register_with_watcher();
        if (host->fallback_) host->fallback_->set_visible(false);
    } catch (...) {
        // The item registers with the next watcher that appears.
    }
}

void TrayHost::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) noexcept {
    try {
        static_cast<TrayHost*>(self)->show_fallback();
    } catch (...) {
    }
}

}  // namespace corvane::shell::gtk
