/*
 * Links page script calls to the program's card logic through WebKit's script message handler with
 * reply. install_bridge injects the bridge script into top-frame pages of the card's own origin,
 * registers the handler named in the card state, and connects on_message with a heap WeakCard that
 * forget deletes. on_message either refuses a call at once with an error message or passes the
 * logic a heap CorvaneCardReply holding references to the reply and its JS context.
 * settle_card_reply or fail_card_reply must then run exactly once for it, answering the page and
 * releasing both references and the holder.
 */
#include "platform/linux/card/script_bridge.hpp"

#include <exception>
#include <string>

// A call that waits for the program: one reference to the reply, and one to the JS context the
// reply string is created in.
struct CorvaneCardReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

namespace corvane::card_module {
namespace {

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
    // Every call is settled exactly once: with the program's reply, or with an error message.
    const char* refusal = "the call was not answered";
    try {
        const CardHandle card = static_cast<WeakCard*>(data)->lock();
        // The view's current URI stands in for the sender. No card, no view or no URI yields null
        // and is refused as a closed card.
        const char* page_url = card && card->view ? webkit_web_view_get_uri(card->view) : nullptr;
        if (!card || card->closed || page_url == nullptr) {
            refusal = "the card is closed";
        } else if (!jsc_value_is_string(value)) {
            refusal = "a call must be sent as text";
        } else {
            // Both references taken here are released only by settle_card_reply or
            // fail_card_reply.
            auto* pending =
                new CorvaneCardReply{webkit_script_message_reply_ref(reply),
                                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
            char* message = jsc_value_to_string(value);
            // A failed conversion (null) is passed on as empty text.
            const std::string text = message != nullptr ? message : "";
            g_free(message);
            // The logic now owns `pending`. Returning TRUE tells WebKit the reply comes later.
            card->host.answer_message(card->host.context, text.c_str(), page_url, pending);
            return TRUE;
        }
    } catch (const std::exception&) {
        refusal = "the call failed";
    } catch (...) {
        refusal = "the call failed";
    }
    // Every refused path gets its message here; TRUE marks the call as handled in each case.
    webkit_script_message_reply_return_error_message(reply, refusal);
    return TRUE;
}

void forget(gpointer data, GClosure*) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

void settle_card_reply(CorvaneCardReply* pending, const char* text) noexcept {
    // A null holder has nothing to answer or release.
    if (pending == nullptr) return;
    if (text != nullptr) {
        // The reply string is created in the page's own JS context kept in the holder.
        JSCValue* value = jsc_value_new_string(pending->context, text);
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(pending->reply,
                                                         "the call has no usable id");
    }
    // After answering, the holder's two references and the holder itself are released, so a second
    // settle on the same pointer must not happen.
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
}

// Same release as settle_card_reply, but the page always receives `error`.
void fail_card_reply(CorvaneCardReply* pending, const char* error) noexcept {
    if (pending == nullptr) return;
    webkit_script_message_reply_return_error_message(pending->reply, error);
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    delete pending;
}

bool install_bridge(WebKitUserContentManager* content, const char* bridge_script,
                    const WeakCard& card) {
    const CardHandle state = card.lock();
    if (!state) return false;
    const std::string own_pages = state->own_origin + "/*";
    // WebKit reads the allow list up to its null entry.
    const char* allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);

    // On failure the bridge script stays added, but no handler is connected.
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, state->message_handler.c_str(), nullptr)) {
        return false;
    }
    // The detail after "::" limits the signal to messages sent to this handler's name.
    const std::string signal = "script-message-with-reply-received::" + state->message_handler;
    // The heap WeakCard is deleted by forget when the handler is disconnected.
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new WeakCard(card),
                          forget, GConnectFlags{});
    return true;
}

}  // namespace corvane::card_module
