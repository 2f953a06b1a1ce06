#include "platform/linux/card/card_window.hpp"

#include <gdk/gdkx.h>

#include "platform/linux/card/gobject_ref.hpp"
#include "platform/linux/card/navigation_guard.hpp"
#include "platform/linux/card/scheme_handler.hpp"
#include "platform/linux/card/script_bridge.hpp"
#include "platform/linux/card/script_dialogs.hpp"

namespace corvane::card_module {
namespace {

bool is_set(const char* text) {
    return text != nullptr && text[0] != '\0';
}

// A context of the card's own that keeps nothing on disk, with the web process sandbox on.
GObjectRef<WebKitWebContext> make_context(const CorvaneCardSettings& settings,
                                          const WeakCard& card) {
    GObjectRef<WebKitWebContext> context(webkit_web_context_new_ephemeral());
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    serve_card_scheme(context.get(), settings.scheme, card);
    return context;
}

GObjectRef<WebKitSettings> make_settings() {
    GObjectRef<WebKitSettings> settings(webkit_settings_new());
    WebKitSettings* s = settings.get();
    webkit_settings_set_enable_developer_extras(s, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_enable_fullscreen(s, FALSE);
    webkit_settings_set_enable_webgl(s, FALSE);
    webkit_settings_set_enable_webaudio(s, FALSE);
    webkit_settings_set_enable_media(s, FALSE);
    webkit_settings_set_enable_page_cache(s, FALSE);
    // A small still page: drawing it without the GPU saves a GL context per card.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

void set_icon(GtkWindow* window, const CorvaneCardSettings& settings) {
    if (settings.icon_rgba == nullptr || settings.icon_width <= 0 || settings.icon_height <= 0) {
        return;
    }
    GObjectRef<GdkPixbuf> icon(gdk_pixbuf_new_from_data(
        settings.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_width, settings.icon_height,
        settings.icon_width * 4, nullptr, nullptr));
    // The window keeps its own copy: the pixels belong to the program.
    GObjectRef<GdkPixbuf> copy(gdk_pixbuf_copy(icon.get()));
    gtk_window_set_icon(window, copy.get());
}

// A close box and nothing else: no minimise or maximise box, no resizing.
void on_realize(GtkWidget* widget, gpointer) noexcept {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window == nullptr) return;
    gdk_window_set_functions(window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_CLOSE));
    gdk_window_set_decorations(
        window, static_cast<GdkWMDecoration>(GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU));
}

void on_destroy(GtkWidget*, gpointer data) noexcept {
    auto* handle = static_cast<CorvaneCard*>(data);
    CardState& card = *handle->state;
    card.closed = true;
    card.window = nullptr;
    card.view = nullptr;
    try {
        if (!card.failure.empty() && card.host.failed != nullptr) {
            card.host.failed(card.host.context, card.failure.c_str());
        } else if (card.host.closed != nullptr) {
            card.host.closed(card.host.context);
        }
    } catch (...) {
        // The window is gone either way.
    }
    delete handle;
}

// The page's window.close().
void on_view_close(WebKitWebView*, gpointer data) noexcept {
    if (const CardHandle card = static_cast<WeakCard*>(data)->lock()) close_card(*card);
}

// A web process that died takes the page with it, not the card: the page is loaded again, a few
// times at most. After that the card gives up and closes itself as failed, rather than stay open
// empty.
constexpr int MAX_RELOADS_AFTER_CRASH = 3;

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) noexcept {
    const CardHandle card = static_cast<WeakCard*>(data)->lock();
    if (!card || card->closed || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (card->reloads_after_crash < MAX_RELOADS_AFTER_CRASH) {
        ++card->reloads_after_crash;
        // The first page again: a reload would repeat a load the crash may have cut short.
        webkit_web_view_load_uri(view, card->start_url.c_str());
        return;
    }
    card->failure = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "the card's web process ran out of memory too often"
                        : "the card's web process ended too often";
    // Not from inside the web view's own signal.
    g_idle_add(
        [](gpointer queued) -> gboolean {
            auto* weak = static_cast<WeakCard*>(queued);
            if (const CardHandle lost = weak->lock(); lost && !lost->closed && lost->window) {
                gtk_widget_destroy(GTK_WIDGET(lost->window));
            }
            delete weak;
            return G_SOURCE_REMOVE;
        },
        new WeakCard(card));
}

void forget(gpointer data, GClosure*) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

CorvaneCard* create_card(const CorvaneCardSettings& settings, const CorvaneCardHost& host,
                         std::string& error) {
    if (!is_set(settings.scheme) || !is_set(settings.own_origin) || !is_set(settings.start_url) ||
        !is_set(settings.bridge_script) || !is_set(settings.message_handler) ||
        settings.width <= 0 || settings.height <= 0) {
        error = "the card's settings are incomplete";
        return nullptr;
    }
    auto card = std::make_shared<CardState>();
    card->host = host;
    card->own_origin = settings.own_origin;
    card->message_handler = settings.message_handler;
    card->start_url = settings.start_url;
    card->dialog_title = is_set(settings.dialog_title) ? settings.dialog_title
                                                       : (settings.title ? settings.title : "");
    const WeakCard weak = card;

    GObjectRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
    if (!install_bridge(content.get(), settings.bridge_script, weak)) {
        error = "the page bridge could not be registered";
        return nullptr;
    }
    GObjectRef<WebKitWebContext> context = make_context(settings, weak);
    GObjectRef<WebKitSettings> view_settings = make_settings();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                              "user-content-manager", content.get(), "settings",
                                              view_settings.get(), nullptr));
    if (view == nullptr) {
        error = "the web view could not be created";
        return nullptr;
    }
    const GdkRGBA background{((settings.background_rgb >> 16) & 0xFF) / 255.0,
                             ((settings.background_rgb >> 8) & 0xFF) / 255.0,
                             (settings.background_rgb & 0xFF) / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);
    guard_navigation(view, weak);
    answer_script_dialogs(view, weak);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gtk_window = GTK_WINDOW(window);
    gtk_window_set_title(gtk_window, settings.title ? settings.title : "");
    set_icon(gtk_window, settings);
    gtk_window_set_type_hint(gtk_window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(gtk_window, settings.resizable ? TRUE : FALSE);
    gtk_window_set_keep_above(gtk_window, settings.keep_above ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(gtk_window, settings.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(gtk_window, settings.skip_taskbar ? TRUE : FALSE);
    if (settings.centered) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
    // Logical pixels: GTK multiplies them by the display's scale.
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.width, settings.height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    card->window = gtk_window;
    card->view = view;

    g_signal_connect(window, "realize", G_CALLBACK(on_realize), nullptr);
    auto* handle = new CorvaneCard{card};
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), handle);
    g_signal_connect_data(view, "close", G_CALLBACK(on_view_close), new WeakCard(weak), forget,
                          GConnectFlags{});

    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                          new WeakCard(weak), forget, GConnectFlags{});

    webkit_web_view_load_uri(view, settings.start_url);
    gtk_widget_show_all(window);
    if (settings.focused) gtk_window_present(gtk_window);
    return handle;
}

void close_card(const CardState& card) {
    if (!card.closed && card.window != nullptr) gtk_window_close(card.window);
}

void show_card(const CardState& card) {
    if (!card.closed && card.window != nullptr) gtk_widget_show(GTK_WIDGET(card.window));
}

void unminimize_card(const CardState& card) {
    if (!card.closed && card.window != nullptr) gtk_window_deiconify(card.window);
}

void focus_card(const CardState& card, const std::string& activation_token) {
    if (card.closed || card.window == nullptr) return;
    // With the token the window manager sees the request as the user's own (its time stamp on
    // X11, the activation on Wayland), so focus-stealing prevention lets the card come forward.
    if (!activation_token.empty()) {
        gtk_window_set_startup_id(card.window, activation_token.c_str());
        gtk_window_present(card.window);
        return;
    }
    // Without one, on X11 the request counts from now: with the time of the card's last own
    // event the server would refuse the focus once anything else has taken it since.
    GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(card.window));
    if (window != nullptr && GDK_IS_X11_WINDOW(window)) {
        gtk_window_present_with_time(card.window, gdk_x11_get_server_time(window));
    } else {
        gtk_window_present(card.window);
    }
}

void destroy_card(const CardState& card) {
    if (!card.closed && card.window != nullptr) gtk_widget_destroy(GTK_WIDGET(card.window));
}

}  // namespace corvane::card_module
