#include "platform/linux/status_icon.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <algorithm>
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

// The image GtkStatusIcon draws into: the only child of its tray window, which carries the
// icon's title. GtkStatusIcon itself renders at one pixel per unit only, which is blurred on a
// screen at scale 2; drawn here, the image gets a surface at the screen's own density.
GtkImage* drawn_image(const std::string& title) {
    GtkImage* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr && found == nullptr; at = at->next) {
        GtkWindow* window = GTK_WINDOW(at->data);
        const gchar* name = gtk_window_get_title(window);
        if (!GTK_IS_PLUG(window) || name == nullptr || title != name) continue;
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (child != nullptr && GTK_IS_IMAGE(child)) found = GTK_IMAGE(child);
    }
    g_list_free(windows);
    return found;
}

int screen_scale() {
    GdkScreen* screen = gdk_screen_get_default();
    if (screen == nullptr) return 1;
    return std::max(1, gdk_window_get_scale_factor(gdk_screen_get_root_window(screen)));
}

// `image` at `pixels` square, reduced with a filter that keeps the edges clean.
GObjectPtr<GdkPixbuf> pixbuf_at(const RgbaImage& image, int pixels) {
    GObjectPtr<GdkPixbuf> source(pixbuf_of(image));
    if (static_cast<int>(image.width) == pixels && static_cast<int>(image.height) == pixels) {
        return source;
    }
    return GObjectPtr<GdkPixbuf>(
        gdk_pixbuf_scale_simple(source.get(), pixels, pixels, GDK_INTERP_HYPER));
}

// Of `images` (smallest first), the one to draw a `pixels`-wide slot from: the smallest at least
// that wide, reduced to fit, or else the largest. Null for no images.
const RgbaImage* image_for_slot(const std::vector<RgbaImage>& images, int pixels) {
    for (const auto& image : images) {
        if (static_cast<int>(image.width) >= pixels) return &image;
    }
    return images.empty() ? nullptr : &images.back();
}

}  // namespace

StatusIcon::StatusIcon(const TrayIcon& icon, std::vector<RgbaImage> larger_images,
                       std::function<void(const TrayIconEvent&)> on_event,
                       std::function<void()> on_embedded)
    : id_(icon.id),
      title_(icon.tooltip),
      on_event_(std::move(on_event)),
      on_embedded_(std::move(on_embedded)) {
    images_.push_back(icon.image);
    for (auto& image : larger_images) {
        if (image.width > icon.image.width) images_.push_back(std::move(image));
    }
    const GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(icon.image));
    icon_ = gtk_status_icon_new_from_pixbuf(pixbuf.get());
    gtk_status_icon_set_tooltip_text(icon_, icon.tooltip.c_str());
    gtk_status_icon_set_title(icon_, icon.tooltip.c_str());
    g_signal_connect(icon_, "button-press-event", G_CALLBACK(&on_button), this);
    g_signal_connect(icon_, "button-release-event", G_CALLBACK(&on_button), this);
    g_signal_connect(icon_, "size-changed", G_CALLBACK(&on_size), this);
    g_signal_connect(icon_, "notify::embedded", G_CALLBACK(&on_embedded_changed), this);
}

StatusIcon::~StatusIcon() {
    g_signal_handlers_disconnect_by_data(icon_, this);
    gtk_status_icon_set_visible(icon_, FALSE);
    g_object_unref(icon_);
}

void StatusIcon::set_visible(bool visible) {
    gtk_status_icon_set_visible(icon_, visible);
}

bool StatusIcon::embedded() const {
    return gtk_status_icon_is_embedded(icon_) != FALSE;
}

// The tray gives the icon a square slot of `size` (in the screen's units): the icon fills it.
gboolean StatusIcon::on_size(GtkStatusIcon* status, gint size, gpointer self) noexcept {
    auto* icon = static_cast<StatusIcon*>(self);
    if (size <= 0) return FALSE;
    try {
        GtkImage* image = drawn_image(icon->title_);
        const int scale = image != nullptr ? screen_scale() : 1;
        const RgbaImage* best = image_for_slot(icon->images_, size * scale);
        if (best == nullptr) return FALSE;
        const GObjectPtr<GdkPixbuf> pixbuf = pixbuf_at(*best, size * scale);
        if (!pixbuf) return FALSE;
        if (image == nullptr) {
            gtk_status_icon_set_from_pixbuf(status, pixbuf.get());
            return TRUE;
        }
        cairo_surface_t* surface =
            gdk_cairo_surface_create_from_pixbuf(pixbuf.get(), scale, nullptr);
        gtk_image_set_from_surface(image, surface);
        cairo_surface_destroy(surface);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

void StatusIcon::on_embedded_changed(GObject*, GParamSpec*, gpointer self) noexcept {
    try {
        auto* icon = static_cast<StatusIcon*>(self);
        if (icon->on_embedded_) icon->on_embedded_();
    } catch (...) {
    }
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
