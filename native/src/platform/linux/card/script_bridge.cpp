#include "platform/linux/card/script_bridge.hpp"

#include <exception>
#include <string>

namespace corvane::card_module {
namespace {

struct ReplySink {
    std::string text;
    bool answered = false;
};

void keep_reply(void* sink_context, const char* text) {
    auto* sink = static_cast<ReplySink*>(sink_context);
    if (sink->answered || text == nullptr) return;
    sink->text = text;
    sink->answered = true;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
    // Every call is settled exactly once: with the program's reply, or with an error message.
    const char* refusal = "the call was not answered";
    try {
        const CardHandle card = static_cast<WeakCard*>(data)->lock();
        const char* page_url = card && card->view ? webkit_web_view_get_uri(card->view) : nullptr;
        if (!card || card->closed || page_url == nullptr) {
            refusal = "the card is closed";
        } else if (!jsc_value_is_string(value)) {
            refusal = "a call must be sent as text";
        } else {
            char* message = jsc_value_to_string(value);
            ReplySink sink;
            card->host.answer_message(card->host.context, message, page_url, keep_reply, &sink);
            g_free(message);
            if (sink.answered) {
                JSCValue* text =
                    jsc_value_new_string(jsc_value_get_context(value), sink.text.c_str());
                webkit_script_message_reply_return_value(reply, text);
                g_object_unref(text);
                return TRUE;
            }
            refusal = "the call has no usable id";
        }
    } catch (const std::exception&) {
        refusal = "the call failed";
    } catch (...) {
        refusal = "the call failed";
    }
    webkit_script_message_reply_return_error_message(reply, refusal);
    return TRUE;
}

void forget(gpointer data, GClosure*) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

bool install_bridge(WebKitUserContentManager* content, const char* bridge_script,
                    const WeakCard& card) {
    const CardHandle state = card.lock();
    if (!state) return false;
    const std::string own_pages = state->own_origin + "/*";
    const char* allow_list[] = {own_pages.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            content, state->message_handler.c_str(), nullptr)) {
        return false;
    }
    const std::string signal = "script-message-with-reply-received::" + state->message_handler;
    g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), new WeakCard(card),
                          forget, GConnectFlags{});
    return true;
}

}  // namespace corvane::card_module
