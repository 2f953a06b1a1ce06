#include "platform/linux/card/script_dialogs.hpp"

namespace corvane::card_module {
namespace {

struct PendingDialog {
    WeakCard card;
    WebKitScriptDialog* dialog;  // one reference, dropped once the page has its answer
    bool confirmed = false;
};

void finish(PendingDialog* pending, bool confirmed) {
    if (webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(pending->dialog, confirmed);
    }
    webkit_script_dialog_close(pending->dialog);
    webkit_script_dialog_unref(pending->dialog);
    delete pending;
}

void on_box_response(GtkDialog* box, gint response, gpointer data) noexcept {
    static_cast<PendingDialog*>(data)->confirmed = response == GTK_RESPONSE_OK;
    gtk_widget_destroy(GTK_WIDGET(box));
}

// The page gets its answer when the box goes, however it goes: a box destroyed with the card,
// unanswered, counts as Cancel, so the page's call returns and nothing is left waiting.
void on_box_destroyed(GtkWidget*, gpointer data) noexcept {
    auto* pending = static_cast<PendingDialog*>(data);
    finish(pending, pending->confirmed);
}

gboolean show_box(gpointer data) noexcept {
    auto* pending = static_cast<PendingDialog*>(data);
    const CardHandle card = pending->card.lock();
    if (!card || card->closed || card->window == nullptr) {
        finish(pending, false);
        return G_SOURCE_REMOVE;
    }
    const bool confirm =
        webkit_script_dialog_get_dialog_type(pending->dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM;
    GtkWidget* box = gtk_message_dialog_new(
        card->window,
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
        confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        webkit_script_dialog_get_message(pending->dialog));
    gtk_window_set_title(GTK_WINDOW(box), card->dialog_title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    // Closing the box any other way (its close box, Escape, the card going) counts as Cancel.
    g_signal_connect(box, "response", G_CALLBACK(on_box_response), pending);
    g_signal_connect(box, "destroy", G_CALLBACK(on_box_destroyed), pending);
    gtk_widget_show(box);
    return G_SOURCE_REMOVE;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) noexcept {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_ALERT || type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
        try {
            auto* pending = new PendingDialog{*static_cast<WeakCard*>(data), dialog, false};
            webkit_script_dialog_ref(dialog);
            g_idle_add(show_box, pending);
            return TRUE;
        } catch (...) {
            // Declined below.
        }
    }
    // Declined: a prompt gets no text (null in the page); leaving the page is not confirmed.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
    }
    return TRUE;
}

void forget(gpointer data, GClosure*) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

void answer_script_dialogs(WebKitWebView* view, const WeakCard& card) {
    g_signal_connect_data(view, "script-dialog", G_CALLBACK(on_script_dialog), new WeakCard(card),
                          forget, GConnectFlags{});
}

}  // namespace corvane::card_module
