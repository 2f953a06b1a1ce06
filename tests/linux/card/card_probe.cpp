// A GTK module for the card tests, loaded through GTK_MODULES by the test harness only, into the
// program and into its card process alike. It links no WebKit (the program must map none): WebKit's
// functions are looked up in the libraries the card process has loaded. Once a card's web view
// shows, it offers the tests on the session bus a way to read and drive the card's page:
//   Run(s body) -> (s json)   runs `body` as an async function in the page; its result as JSON
//   Crash()                   crashes the process with a write through a null pointer
//   Events() -> (as)          what it saw, oldest first: "<monotonic µs> load-finished <uri>" and
//                             "<monotonic µs> message <text>" for each call the page's bridge sent
#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

constexpr const char* PROBE_NAME = "example.corvane.CardProbe";
constexpr const char* PROBE_PATH = "/example/corvane/CardProbe";
constexpr const char* PROBE_XML = R"(<node>
  <interface name="example.corvane.CardProbe">
    <method name="Run"><arg type="s" name="body" direction="in"/>
      <arg type="s" name="json" direction="out"/></method>
    <method name="Events"><arg type="as" name="events" direction="out"/></method>
    <method name="Crash"/>
  </interface></node>)";

using CallAsync = void (*)(GtkWidget*, const char*, gssize, GVariant*, const char*, const char*,
                           GCancellable*, GAsyncReadyCallback, gpointer);
using CallFinish = GObject* (*)(GtkWidget*, GAsyncResult*, GError**);
using GetUri = const char* (*)(GtkWidget*);
using ToJson = char* (*)(GObject*, guint);
using ToText = char* (*)(GObject*);
using IsUndefined = gboolean (*)(GObject*);

struct WebKitCalls {
    CallAsync call_async = nullptr;
    CallFinish call_finish = nullptr;
    GetUri get_uri = nullptr;
    ToJson to_json = nullptr;
    ToText to_text = nullptr;
    IsUndefined is_undefined = nullptr;
};

std::vector<std::string> events;
GtkWidget* card_view = nullptr;
bool hooked_messages = false;
bool owns_name = false;

void* symbol(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
    return handle ? dlsym(handle, name) : nullptr;
}

bool webkit_calls(WebKitCalls& calls) {
    calls.call_async = reinterpret_cast<CallAsync>(
        symbol("libwebkit2gtk-4.1.so.0", "webkit_web_view_call_async_javascript_function"));
    calls.call_finish = reinterpret_cast<CallFinish>(
        symbol("libwebkit2gtk-4.1.so.0", "webkit_web_view_call_async_javascript_function_finish"));
    calls.get_uri =
        reinterpret_cast<GetUri>(symbol("libwebkit2gtk-4.1.so.0", "webkit_web_view_get_uri"));
    calls.to_json =
        reinterpret_cast<ToJson>(symbol("libjavascriptcoregtk-4.1.so.0", "jsc_value_to_json"));
    calls.to_text =
        reinterpret_cast<ToText>(symbol("libjavascriptcoregtk-4.1.so.0", "jsc_value_to_string"));
    calls.is_undefined = reinterpret_cast<IsUndefined>(
        symbol("libjavascriptcoregtk-4.1.so.0", "jsc_value_is_undefined"));
    return calls.call_async && calls.call_finish && calls.get_uri && calls.to_json &&
           calls.to_text && calls.is_undefined;
}

void note(const std::string& what) {
    events.push_back(std::to_string(g_get_monotonic_time()) + " " + what);
}

gboolean on_message(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    WebKitCalls calls;
    if (count >= 2 && webkit_calls(calls)) {
        GObject* value = static_cast<GObject*>(g_value_get_object(&values[1]));
        char* text = value ? calls.to_text(value) : nullptr;
        note(std::string("message ") + (text ? text : ""));
        g_free(text);
    }
    return TRUE;
}

void on_load_changed(GtkWidget* view, int event, gpointer) {
    WebKitCalls calls;
    // WEBKIT_LOAD_FINISHED
    if (event == 3 && webkit_calls(calls)) {
        const char* uri = calls.get_uri(view);
        note(std::string("load-finished ") + (uri ? uri : ""));
    }
}

void on_run_done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* invocation = static_cast<GDBusMethodInvocation*>(data);
    WebKitCalls calls;
    if (!webkit_calls(calls)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "example.corvane.Error",
                                                   "no WebKit");
        return;
    }
    GError* error = nullptr;
    GObject* value = calls.call_finish(GTK_WIDGET(source), result, &error);
    if (value == nullptr) {
        g_dbus_method_invocation_return_dbus_error(invocation, "example.corvane.Error",
                                                   error ? error->message : "failed");
        if (error) g_error_free(error);
        return;
    }
    char* json = calls.is_undefined(value) ? g_strdup("null") : calls.to_json(value, 0);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", json ? json : "null"));
    g_free(json);
    g_object_unref(value);
}

void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "Crash") == 0) {
        // A real fault, as a bug would make one: the process ends by SIGSEGV.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (g_strcmp0(method, "Events") == 0) {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
        for (const std::string& event : events) g_variant_builder_add(&list, "s", event.c_str());
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &list));
        return;
    }
    WebKitCalls calls;
    if (card_view == nullptr || !webkit_calls(calls)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "example.corvane.Error",
                                                   "no card is open");
        return;
    }
    const char* body = nullptr;
    g_variant_get(parameters, "(&s)", &body);
    calls.call_async(card_view, body, -1, nullptr, nullptr, nullptr, nullptr, on_run_done,
                     invocation);
}

void on_bus(GDBusConnection* connection, const char*, gpointer) {
    static const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(PROBE_XML, nullptr);
    g_dbus_connection_register_object(connection, PROBE_PATH, node->interfaces[0], &vtable, nullptr,
                                      nullptr, nullptr);
    g_dbus_node_info_unref(node);
}

// Finds the card's web view as it is mapped, in time for the page's first call.
gboolean on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
    GObject* widget = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (widget == nullptr || g_strcmp0(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") != 0) {
        return TRUE;
    }
    if (!owns_name) {
        // Only the process that shows the card answers; a later card process takes over.
        owns_name = true;
        g_bus_own_name(G_BUS_TYPE_SESSION, PROBE_NAME,
                       static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_REPLACE |
                                                       G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT),
                       on_bus, nullptr, nullptr, nullptr, nullptr);
    }
    if (card_view != GTK_WIDGET(widget)) {
        card_view = GTK_WIDGET(widget);
        g_object_add_weak_pointer(widget, reinterpret_cast<gpointer*>(&card_view));
        g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    }
    if (!hooked_messages) {
        const GType manager = g_type_from_name("WebKitUserContentManager");
        const guint signal =
            manager ? g_signal_lookup("script-message-with-reply-received", manager) : 0;
        if (signal != 0) {
            g_signal_add_emission_hook(signal, 0, on_message, nullptr, nullptr);
            hooked_messages = true;
        }
    }
    return TRUE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void gtk_module_init(gint*, gchar***) {
    // The widget class, and with it its signals, exists only once something has asked for it.
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr,
                               nullptr);
}
