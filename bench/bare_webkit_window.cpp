// The reference for the card's benchmark: a bare WebKitGTK window of 360 x 468 that loads the
// card's page files straight from disk (no scheme handler, no bridge, no guard). Prints the
// monotonic time (µs) at which the page's load finished, then stays open until it is killed.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::printf("load-finished %lld\n", static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_webkit_window PAGE_FOLDER\n");
        return 2;
    }
    char* uri = g_filename_to_uri((std::string(argv[1]) + "/index.html").c_str(), nullptr, nullptr);
    if (uri == nullptr) return 2;
    // The same engine set-up the card has, so that the two differ only in how the page arrives.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_size_request(GTK_WIDGET(view), 360, 468);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, uri);
    g_free(uri);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
