#include "platform/linux/card/navigation_guard.hpp"

#include <string>

namespace corvane::card_module {
namespace {

struct OutsideAddress {
    WeakCard card;
    std::string url;
};

gboolean open_outside_now(gpointer data) noexcept {
    auto* outside = static_cast<OutsideAddress*>(data);
    try {
        if (const CardHandle card = outside->card.lock(); card && !card->closed) {
            card->host.open_outside(card->host.context, outside->url.c_str());
        }
    } catch (...) {
        // The address is simply not opened.
    }
    delete outside;
    return G_SOURCE_REMOVE;
}

// The opener may block until the system has answered; that must not happen inside WebKit's
// signal, so it runs from the loop right after.
void open_outside_later(const WeakCard& card, const char* url) {
    g_idle_add(open_outside_now, new OutsideAddress{card, url});
}

const char* requested_uri(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    return request ? webkit_uri_request_get_uri(request) : nullptr;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) noexcept {
    try {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        const CardHandle card = static_cast<WeakCard*>(data)->lock();
        const char* uri = requested_uri(decision);
        if (!card || card->closed || uri == nullptr) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        const CorvaneCardNavigation verdict = card->host.decide_navigation(card->host.context, uri);
        if (verdict == CORVANE_CARD_LOAD && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        webkit_policy_decision_ignore(decision);
        if (verdict == CORVANE_CARD_OPEN_OUTSIDE) open_outside_later(card, uri);
        return TRUE;
    } catch (...) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
    return nullptr;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) noexcept {
    return TRUE;
}

void forget(gpointer data, GClosure*) noexcept {
    delete static_cast<WeakCard*>(data);
}

}  // namespace

void guard_navigation(WebKitWebView* view, const WeakCard& card) {
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new WeakCard(card),
                          forget, GConnectFlags{});
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace corvane::card_module
