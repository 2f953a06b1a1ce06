// A GTK module for the program's tests (loaded through GTK_MODULES): whenever a message dialog is
// mapped on the display, it appends one line to the file named by CORVANE_DIALOG_LOG, a GVariant
// text of a{sv}: title, text, secondary text, message type, modality, the buttons' labels, the OK
// button's centre in screen coordinates and the dialog's X window id. A test reads it back and
// presses OK with the real pointer.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace {

void append_line(const char* line) {
    const char* path = g_getenv("CORVANE_DIALOG_LOG");
    if (path == nullptr) return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s\n", line);
        std::fclose(log);
    }
}

gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
    GtkDialog* dialog = GTK_DIALOG(widget);
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(widget, "text", &text, "secondary-text", &secondary, "message-type", &type,
                 nullptr);

    GVariantBuilder buttons;
    g_variant_builder_init(&buttons, G_VARIANT_TYPE("as"));
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_action_area(dialog)));
    for (GList* child = children; child != nullptr; child = child->next) {
        if (GTK_IS_BUTTON(child->data)) {
            const gchar* label = gtk_button_get_label(GTK_BUTTON(child->data));
            g_variant_builder_add(&buttons, "s", label != nullptr ? label : "");
        }
    }
    g_list_free(children);

    gint ok_x = -1;
    gint ok_y = -1;
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK)) {
        GtkAllocation box{};
        gtk_widget_get_allocation(ok, &box);
        gint origin_x = 0;
        gint origin_y = 0;
        gdk_window_get_origin(gtk_widget_get_window(ok), &origin_x, &origin_y);
        // A button without a window of its own has its allocation in its window's coordinates.
        ok_x = origin_x + box.x + box.width / 2;
        ok_y = origin_y + box.y + box.height / 2;
    }

    GVariantBuilder record;
    g_variant_builder_init(&record, G_VARIANT_TYPE("a{sv}"));
    const gchar* title = gtk_window_get_title(GTK_WINDOW(widget));
    g_variant_builder_add(&record, "{sv}", "title", g_variant_new_string(title ? title : ""));
    g_variant_builder_add(&record, "{sv}", "text", g_variant_new_string(text ? text : ""));
    g_variant_builder_add(&record, "{sv}", "secondary",
                          g_variant_new_string(secondary ? secondary : ""));
    g_variant_builder_add(&record, "{sv}", "type", g_variant_new_int32(type));
    g_variant_builder_add(&record, "{sv}", "modal",
                          g_variant_new_boolean(gtk_window_get_modal(GTK_WINDOW(widget))));
    g_variant_builder_add(&record, "{sv}", "buttons", g_variant_builder_end(&buttons));
    g_variant_builder_add(&record, "{sv}", "ok_x", g_variant_new_int32(ok_x));
    g_variant_builder_add(&record, "{sv}", "ok_y", g_variant_new_int32(ok_y));
    g_variant_builder_add(&record, "{sv}", "xid",
                          g_variant_new_uint64(GDK_WINDOW_XID(gtk_widget_get_window(widget))));
    GVariant* value = g_variant_ref_sink(g_variant_builder_end(&record));
    gchar* line = g_variant_print(value, FALSE);
    append_line(line);
    g_free(line);
    g_variant_unref(value);
    g_free(text);
    g_free(secondary);
    return FALSE;
}

gboolean on_map(GSignalInvocationHint*, guint, const GValue* parameters, gpointer) {
    GObject* widget = static_cast<GObject*>(g_value_get_object(&parameters[0]));
    if (GTK_IS_MESSAGE_DIALOG(widget) && g_object_get_data(widget, "probed") == nullptr) {
        g_object_set_data(widget, "probed", GINT_TO_POINTER(1));
        g_signal_connect(widget, "map-event", G_CALLBACK(&on_mapped), nullptr);
    }
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
    // The signal exists once the class does.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_MESSAGE_DIALOG));
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, &on_map, nullptr,
                               nullptr);
}

G_GNUC_END_IGNORE_DEPRECATIONS
