#include "platform/linux/message_box.hpp"

#include <gtk/gtk.h>

#include <vector>

namespace corvane::shell::gtk {
namespace {

// The boxes now open, innermost last: each runs a loop of its own, which an exit must end.
std::vector<GtkDialog*>& open_boxes() {
    static std::vector<GtkDialog*> boxes;
    return boxes;
}

}  // namespace

void close_message_boxes() {
    for (GtkDialog* dialog : open_boxes()) gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

void show_message_box(const MessageBox& box) {
    if (gdk_display_get_default() == nullptr) return;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", box.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), box.title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    open_boxes().push_back(GTK_DIALOG(dialog));
    (void)gtk_dialog_run(GTK_DIALOG(dialog));
    open_boxes().pop_back();
    gtk_widget_destroy(dialog);
}

}  // namespace corvane::shell::gtk
