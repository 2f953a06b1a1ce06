#include "platform/linux/status_icon.hpp"

#include <gdk/gdkx.h>

#include <string>

#include "platform/linux/glib_handles.hpp"

// GtkStatusIcon is deprecated in favour of StatusNotifierItem, which this program uses wherever a
// watcher exists; it is still the only way into an XEMBED tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace corvane::shell::gtk {
namespace {

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
    GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

}  // namespace

StatusIcon::StatusIcon(const TrayIcon& icon, std::function<void(const TrayIconEvent&)> on_event)
    : id_(icon.id), on_event_(std::move(on_event)) {
    const GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(icon.image));
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    gtk_status_icon_set_tooltip_text(icon_, icon.tooltip.c_str());
    gtk_status_icon_set_title(icon_, icon.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&on_button), this);
}

StatusIcon::~StatusIcon() {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
}

void StatusIcon::set_visible(bool visible) {
    gtk_status_icon_set_visible(icon_, visible);
}

gboolean StatusIcon::on_button(GtkStatusIcon*, GdkEventButton* event, gpointer self) noexcept {
    auto* icon = static_cast<StatusIcon*>(self);
    TrayIconEvent tray{};
    switch (event->button) {
        case 1:
            tray.button = MouseButton::left;
            break;
        case 2:
            tray.button = MouseButton::middle;
            break;
        case 3:
            tray.button = MouseButton::right;
            break;
        default:
            return FALSE;
    }
    if (event->type == GDK_2BUTTON_PRESS) {
        tray.kind = TrayEventKind::double_click;
    } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
        tray.state = event->type == GDK_BUTTON_PRESS ? ButtonState::down : ButtonState::up;
    } else {
        return FALSE;
    }
    try {
        tray.tray_id = icon->id_;
        if (icon->on_event_) icon->on_event_(tray);
    } catch (...) {
    }
    return TRUE;
}

bool system_tray_present() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    const Atom atom = XInternAtom(x, selection.c_str(), False);
    return XGetSelectionOwner(x, atom) != None;
}

}  // namespace corvane::shell::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
