// The origin check in the real engine: the card window set up by the card's own code, its page
// replaced by one of another origin (served from 127.0.0.1 here) as if the navigation guard had
// let it through. Calls that page posts straight to the message handler must run no command; the
// same call from the card's own page does.
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/bridge_script.hpp"
#include "card/card_page.hpp"
#include "card/contact_card.hpp"
#include "platform/linux/card/card_origin.hpp"
#include "platform/linux/card/card_window.hpp"
#include "platform/linux/card/script_bridge.hpp"

namespace {

using nlohmann::json;

// The card window in this process, its calls answered at once by the card page with the test's
// commands (the card process hands them to the program, which answers with the same page logic).
class LocalCard {
  public:
    // Runs the card window in this process. The CardPage answers its requests, navigation
    // decisions and messages directly. The host callbacks are plain function pointers that reach
    // this object through host_.context, so a LocalCard must stay where it was built, which is why
    // copying is deleted.
    LocalCard(corvane::shell::CommandHandler commands,
              std::function<void(std::string_view)> open_url)
        : page_(corvane::CardPage::create(corvane::shell::gtk::CARD_ORIGIN, std::move(commands),
                                          "about")
                    .value()),
          open_url_(std::move(open_url)) {
        host_.context = this;
        host_.answer_request = [](void* context, const char* url, CorvaneCardResponseSink sink,
                                  void* sink_context) -> int {
            // No answer means the request is not served, reported as 0.
            const auto answer = static_cast<LocalCard*>(context)->page_.answer_request(url);
            if (!answer) return 0;
            // The reason is copied to a local string so its c_str() stays valid while sink runs;
            // the response holds only pointers into answer and reason, so it is valid for that
            // call alone.
            const std::string reason(answer->reason);
            const CorvaneCardResponse response{answer->status,
                                               reason.c_str(),
                                               answer->content_type.c_str(),
                                               answer->content_security_policy.c_str(),
                                               answer->body.data(),
                                               answer->body.size()};
            sink(sink_context, &response);
            return 1;
        };
        host_.decide_navigation = [](void* context, const char* url) {
            // Any Navigation value other than load or open_outside is refused.
            switch (static_cast<LocalCard*>(context)->page_.decide_navigation(url)) {
                case corvane::Navigation::load:
                    return CORVANE_CARD_LOAD;
                case corvane::Navigation::open_outside:
                    return CORVANE_CARD_OPEN_OUTSIDE;
                default:
                    return CORVANE_CARD_REFUSE;
            }
        };
        host_.answer_message = [](void* context, const char* message, const char* page_url,
                                  CorvaneCardReply* reply) {
            // answer_message receives the URL of the posting page along with the message; when
            // there is no answer, the reply is settled with null.
            const auto answer =
                static_cast<LocalCard*>(context)->page_.answer_message(message, page_url);
            corvane::card_module::settle_card_reply(reply, answer ? answer->c_str() : nullptr);
        };
        host_.open_outside = [](void* context, const char* url) {
            static_cast<LocalCard*>(context)->open_url_(url);
        };
        // Once the card has closed or failed, card_ is cleared so the destructor does not destroy
        // it a second time.
        host_.closed = [](void* context) { static_cast<LocalCard*>(context)->card_ = nullptr; };
        host_.failed = [](void* context, const char*) {
            static_cast<LocalCard*>(context)->card_ = nullptr;
        };
        // settings holds only C-string pointers, so every string it points to is kept in a local
        // here that lasts until create_card returns.
        const corvane::shell::WindowSettings window = corvane::contact_window_settings();
        const std::string scheme(corvane::shell::gtk::CARD_SCHEME);
        const std::string origin(corvane::shell::gtk::CARD_ORIGIN);
        const std::string start_url = page_.url_of(window.page);
        const std::string script =
            corvane::bridge_script(corvane::BridgeTransport::webkit_message_handler);
        const std::string handler(corvane::BRIDGE_MESSAGE_HANDLER);
        CorvaneCardSettings settings{};
        settings.title = window.title.c_str();
        settings.scheme = scheme.c_str();
        settings.own_origin = origin.c_str();
        settings.start_url = start_url.c_str();
        settings.bridge_script = script.c_str();
        settings.message_handler = handler.c_str();
        settings.width = window.width;
        settings.height = window.height;
        settings.focused = 1;
        // open() treats a null result as failure, and error() reports whatever create_card left in
        // error_.
        card_ = corvane::card_module::create_card(settings, host_, error_);
    }
    ~LocalCard() {
        // Destroys the card through the state it carries, unless a closed or failed callback has
        // already cleared card_.
        if (card_ != nullptr) corvane::card_module::destroy_card(*card_->state);
    }
    LocalCard(const LocalCard&) = delete;
    LocalCard& operator=(const LocalCard&) = delete;

    bool open() const { return card_ != nullptr; }
    const std::string& error() const { return error_; }

  private:
    corvane::CardPage page_;
    std::function<void(std::string_view)> open_url_;
    CorvaneCardHost host_{};
    CorvaneCard* card_ = nullptr;
    std::string error_;
};

// Posts two well-formed calls straight to the handler, as a hostile page would, and keeps what
// came back.
constexpr const char* FOREIGN_PAGE = R"(<!doctype html><title>elsewhere</title><script>
const post = (call) => window.webkit.messageHandlers.corvaneBridge.postMessage(JSON.stringify(call))
  .then((reply) => ({ settled: 'resolved', reply }), (error) => ({ settled: 'rejected', error: String(error) }));
window.outcome = Promise.all([
  post({ id: 1, cmd: 'copy_text', args: { text: 'from the foreign page' } }),
  post({ id: 2, cmd: 'open_external', args: { url: 'https://foreign.example/' } }),
]);
</script>)";

// Run as the body of an async function in the card's own page: posts one copy_text call straight
// to the handler, awaits the reply, and reports the type of window.nativeBridge there.
constexpr const char* POST_FROM_PAGE = R"(
const call = { id: 9, cmd: 'copy_text', args: { text: 'from the own page' } };
const reply = await window.webkit.messageHandlers.corvaneBridge.postMessage(JSON.stringify(call));
return { reply, bridge: typeof window.nativeBridge };)";

// Read in the foreign page once it has loaded: the settled results of its two calls, the type of
// window.nativeBridge, and the page's URL.
constexpr const char* READ_OUTCOME = R"(
return { outcome: await window.outcome, bridge: typeof window.nativeBridge, at: location.href };)";

// Reports nothing on timeout; callers learn the outcome from what they check afterwards, and a
// predicate that never holds makes this a plain timed run of the loop.
void spin_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    while (!done() && g_get_monotonic_time() < end) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
    }
}

// This process may own the clipboard, and serves it from its loop: the loop runs while xclip
// reads.
std::string read_clipboard() {
    struct Reading {
        bool done = false;
        std::string text;
    } reading;
    // xclip runs with stdout piped and stderr dropped, and its output is read asynchronously so
    // that the loop below keeps running to answer xclip's request for the clipboard this process
    // may own.
    GSubprocess* xclip =
        g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                       G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                         nullptr, "xclip", "-o", "-selection", "clipboard", nullptr);
    // A text the tests never expect, so a failure to start xclip fails the comparison instead of
    // passing it.
    if (xclip == nullptr) return "(xclip did not start)";
    g_subprocess_communicate_utf8_async(
        xclip, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Reading*>(data);
            char* text = nullptr;
            if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &text, nullptr,
                                                     nullptr) &&
                text != nullptr) {
                out->text = text;
            }
            g_free(text);
            out->done = true;
        },
        &reading);
    spin_until([&] { return reading.done; });
    g_object_unref(xclip);
    return reading.text;
}

// Searches depth-first through container children and returns the first web view found; only the
// list from gtk_container_get_children is freed, not its widgets.
WebKitWebView* find_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    WebKitWebView* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        found = find_view(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

// The first web view inside any toplevel window of this process, or null.
WebKitWebView* card_view() {
    WebKitWebView* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* window = windows; window != nullptr && found == nullptr; window = window->next) {
        found = find_view(GTK_WIDGET(window->data));
    }
    g_list_free(windows);
    return found;
}

// Runs body as an async JavaScript function in view and waits for it. The value comes back as
// JSON, a script error comes back as {"script_error": message}, and text that does not parse gives
// a discarded value.
json run_in_page(WebKitWebView* view, const char* body) {
    struct Outcome {
        bool done = false;
        std::string text;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        view, body, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, &error);
            if (value != nullptr) {
                char* text = jsc_value_to_json(value, 0);
                out->text = text ? text : "null";
                g_free(text);
                g_object_unref(value);
            } else {
                out->text = json{{"script_error", error ? error->message : "?"}}.dump();
                if (error) g_error_free(error);
            }
            out->done = true;
        },
        &outcome);
    spin_until([&] { return outcome.done; });
    return json::parse(outcome.text, nullptr, false);
}

void wait_for_load(WebKitWebView* view) {
    // Waits until loading has stopped and the view has a URI, so a view that has not begun loading
    // is not taken as loaded.
    spin_until([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view); });
}

class CardOriginTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A local HTTP server on an IPv4 loopback port chosen by the system serves FOREIGN_PAGE
        // for every path; foreign_url_ is its first URI plus a file name.
        server_ = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server_, "/",
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC,
                                                 FOREIGN_PAGE, strlen(FOREIGN_PAGE));
            },
            nullptr, nullptr);
        GError* error = nullptr;
        ASSERT_TRUE(soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error));
        GSList* uris = soup_server_get_uris(server_);
        char* base = g_uri_to_string(static_cast<GUri*>(uris->data));
        foreign_url_ = std::string(base) + "elsewhere.html";
        g_free(base);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

        // Every command the card runs is recorded as its name and page URL. copy_text also puts
        // its text on the clipboard, so a command run from the foreign page would show there too.
        auto commands = [this](const corvane::shell::CommandCall& call)
            -> std::optional<corvane::shell::CommandAnswer> {
            commands_run_.push_back(call.name + " from " + call.page_url);
            if (call.name == "copy_text") {
                const json args = json::parse(call.args_json, nullptr, false);
                GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
                gtk_clipboard_set_text(clipboard, args.value("text", "").c_str(), -1);
            }
            return std::string("null");
        };
        card_ = std::make_unique<LocalCard>(
            commands, [this](std::string_view url) { urls_opened_.emplace_back(url); });
        ASSERT_TRUE(card_->open()) << card_->error();
        // The view is found after the card is open, and its first page is awaited, so each test
        // starts on the card's own page.
        view_ = card_view();
        ASSERT_NE(view_, nullptr);
        wait_for_load(view_);
    }

    void TearDown() override {
        // The card is destroyed before the server it might still be loading from.
        card_.reset();
        if (server_ != nullptr) g_object_unref(server_);
    }

    SoupServer* server_ = nullptr;
    std::string foreign_url_;
    std::unique_ptr<LocalCard> card_;
    WebKitWebView* view_ = nullptr;
    std::vector<std::string> commands_run_;
    std::vector<std::string> urls_opened_;
};

TEST_F(CardOriginTest, OwnPageCallRunsItsCommand) {
    // The card's own origin, whose page carries the bridge script.
    ASSERT_STREQ(webkit_web_view_get_uri(view_), "corvane-app://card/index.html");
    const json result = run_in_page(view_, POST_FROM_PAGE);
    EXPECT_EQ(result.value("bridge", ""), "object") << result.dump();
    const json reply = json::parse(result.value("reply", ""), nullptr, false);
    EXPECT_EQ(reply.value("ok", false), true) << result.dump();
    ASSERT_FALSE(commands_run_.empty());
    EXPECT_EQ(commands_run_.back(), "copy_text from corvane-app://card/index.html");
    // A predicate that never holds turns this into a 200 ms run of the loop, letting the clipboard
    // settle before xclip reads it.
    spin_until([] { return false; }, 200);
    EXPECT_EQ(read_clipboard(), "from the own page");
}

TEST_F(CardOriginTest, ForeignPageCallRunsNoCommand) {
    // The guard would refuse this navigation; it is switched off here so that the page arrives
    // and the message handler's own check is what is tested.
    const guint decide = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // Matching by signal alone finds handlers but blocks none, so each is blocked by its id.
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    // The match includes the unblocked flag, so each handler drops out of the search once it is
    // blocked, and the loop ends when find returns 0.
    int blocked = 0;
    while (const gulong handler =
               g_signal_handler_find(view_, match, decide, 0, nullptr, nullptr, nullptr)) {
        g_signal_handler_block(view_, handler);
        ++blocked;
    }
    ASSERT_GT(blocked, 0);
    // Read before the foreign page loads, so any change that page makes shows up as a difference.
    const std::string before = read_clipboard();
    commands_run_.clear();  // the own page's hydration
    webkit_web_view_load_uri(view_, foreign_url_.c_str());
    spin_until([&] {
        const char* uri = webkit_web_view_get_uri(view_);
        return uri != nullptr && foreign_url_ == uri;
    });
    wait_for_load(view_);

    const json result = run_in_page(view_, READ_OUTCOME);
    ASSERT_EQ(result.value("at", ""), foreign_url_) << result.dump();
    // No bridge script in a page of another origin, and both calls fail there.
    EXPECT_EQ(result.value("bridge", ""), "undefined");
    ASSERT_TRUE(result.contains("outcome") && result["outcome"].is_array()) << result.dump();
    for (const json& call : result["outcome"]) {
        // A rejected call has no reply, so it reads as "{}". A resolved call passes only when its
        // reply says ok is false, because a reply without ok counts as success here.
        const json reply = json::parse(call.value("reply", "{}"), nullptr, false);
        EXPECT_TRUE(call.value("settled", "") == "rejected" || reply.value("ok", true) == false)
            << call.dump();
    }
    // front() is evaluated only when the expectation fails, which is only when the list is not
    // empty.
    EXPECT_TRUE(commands_run_.empty()) << commands_run_.front();
    EXPECT_TRUE(urls_opened_.empty());
    // Runs the loop a while, so any clipboard write the foreign page caused would have landed.
    spin_until([] { return false; }, 200);
    EXPECT_EQ(read_clipboard(), before);
}

// A page box that goes unanswered (destroyed with the card, as GTK does with a box whose parent
// goes) answers the page as Cancel: the page's confirm() returns false and nothing stays waiting.
TEST_F(CardOriginTest, PageBoxDestroyedUnansweredIsCancel) {
    // confirm() is called from a timer so that this script returns before the box opens and blocks
    // the page.
    const json started =
        run_in_page(view_,
                    "window.answer = undefined;"
                    "setTimeout(() => { window.answer = confirm('Go on?'); }, 100); return true;");
    ASSERT_EQ(started, json(true)) << started.dump();
    GtkWidget* box = nullptr;
    // The box is a visible GTK message dialog among the toplevels; the last such one found is
    // kept.
    spin_until([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* window = windows; window != nullptr; window = window->next) {
            if (GTK_IS_MESSAGE_DIALOG(window->data) &&
                gtk_widget_get_visible(GTK_WIDGET(window->data))) {
                box = GTK_WIDGET(window->data);
            }
        }
        g_list_free(windows);
        return box != nullptr;
    });
    ASSERT_NE(box, nullptr) << "no box for confirm()";
    // Destroyed without any response, as happens to a box whose parent goes.
    gtk_widget_destroy(box);
    // Polls the page until the timer's confirm() has returned a value.
    spin_until([&] { return run_in_page(view_, "return window.answer !== undefined") == true; },
               10000);
    EXPECT_EQ(run_in_page(view_, "return window.answer"), json(false));
}

}  // namespace

int main(int argc, char** argv) {
    // GTK is initialised before googletest runs the tests, which create windows and web views.
    gtk_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
