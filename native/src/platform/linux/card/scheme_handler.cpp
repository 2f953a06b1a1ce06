/*
 * Serves the card's own URI scheme in WebKit from the program's card logic. serve_card_scheme
 * marks the scheme secure and CORS-enabled and registers on_request, which gets a heap copy of the
 * WeakCard that forget deletes when WebKit drops the handler. Each request gets a PendingRequest
 * on on_request's stack and goes to the logic's answer_request with respond as its sink. respond
 * turns the answer into a WebKit response. Because the PendingRequest lives only on that stack,
 * the answer must come before answer_request returns; a request still unanswered then is finished
 * with an error.
 */
#include "platform/linux/card/scheme_handler.hpp"

#include <libsoup/soup.h>

#include <exception>

#include "platform/linux/card/gobject_ref.hpp"

namespace corvane::card_module {
namespace {

// Ends the request as a G_IO_ERROR_NOT_FOUND error carrying `text`, and frees the GError after
// handing it to WebKit.
void finish_with_error(WebKitURISchemeRequest* request, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// One request on its way: finished exactly once, by the answer or by an error.
struct PendingRequest {
    // Borrowed from WebKit for the length of on_request; no reference is taken.
    WebKitURISchemeRequest* request;
    // Set by respond before it finishes the request, so a second answer is ignored and on_request
    // knows to skip its error path.
    bool finished = false;
};

void respond(void* sink_context, const CorvaneCardResponse* answer) {
    auto* pending = static_cast<PendingRequest*>(sink_context);
    // A null answer leaves the request unfinished, so on_request answers it with the error
    // instead.
    if (pending->finished || answer == nullptr) return;
    pending->finished = true;
    WebKitURISchemeRequest* request = pending->request;
    // g_bytes_new copies the body, so the logic's buffer need not outlive this call.
    GBytes* bytes = g_bytes_new(answer->body, answer->body_size);
    GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The memory stream keeps its own reference to the bytes, so this one can go.
    g_bytes_unref(bytes);
    GObjectRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer->body_size)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer->status),
                                          answer->reason);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With a null or empty type the response gets no content type of its own, and the header still
    // reads text/plain.
    const bool typed = answer->content_type != nullptr && answer->content_type[0] != '\0';
    if (typed) {
        webkit_uri_scheme_response_set_content_type(response.get(), answer->content_type);
        soup_message_headers_append(headers, "Content-Type", answer->content_type);
    } else {
        soup_message_headers_append(headers, "Content-Type", "text/plain");
    }
    if (answer->content_security_policy != nullptr && answer->content_security_policy[0] != '\0') {
        soup_message_headers_append(headers, "Content-Security-Policy",
                                    answer->content_security_policy);
    }
    // Sent on every answer, so WebKit takes the declared type rather than guessing one from the
    // body.
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    PendingRequest pending{request};
    try {
        // lock() yields null once the card is gone; a closed card or a missing URI also skips the
        // logic and ends in the error below.
        const CardHandle card = static_cast<WeakCard*>(data)->lock();
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        if (card && !card->closed && uri != nullptr) {
            (void)card->host.answer_request(card->host.context, uri, respond, &pending);
        }
    } catch (...) {
        // Answered below like any address the card does not serve.
    }
    if (!pending.finished) finish_with_error(request, "not a page of the card");
}

// Destroy notify for the WeakCard copy passed at registration.
void forget(gpointer data) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

void serve_card_scheme(WebKitWebContext* context, const char* scheme, const WeakCard& card) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure and CORS-enabled, so that the policy's 'self' covers the page's own files and the
    // page counts as a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    // WebKit owns the new WeakCard from here and releases it through forget.
    webkit_web_context_register_uri_scheme(context, scheme, on_request, new WeakCard(card), forget);
}

}  // namespace corvane::card_module
