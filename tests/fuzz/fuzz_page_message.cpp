// A page message through the card page's bridge to the program's commands on the fake shell, the
// way every backend hands it over. The first byte picks the card's origin (WebView2's or WebKit's)
// and the sending page, the rest is the message. A page of any other origin never reaches a
// command, the clipboard or the URL opener; only http, https, mailto and tel addresses reach the
// opener; a message gets exactly one reply, under its own id, when it has a usable id and none
// otherwise.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "card/card_page.hpp"
#include "card/commands.hpp"
#include "card/contact_card.hpp"
#include "fuzz/oracle.hpp"
#include "support/fake_shell.hpp"

namespace {

using namespace corvane;
using Json = nlohmann::ordered_json;
using fuzz::expect;

struct Page {
    std::string_view url;
    bool own;
};

// The card under each backend's origin, with pages of that origin and of others.
struct Site {
    std::string_view origin;
    std::vector<Page> pages;
};

const Site SITES[] = {
    {"https://corvane-app.example",
     {
         {"https://corvane-app.example/index.html", true},
         {"https://corvane-app.example", true},
         {"HTTPS://Corvane-App.EXAMPLE:443/about.html?x=1#y", true},
         {"https://corvane-app.example.evil.test/", false},
         {"https://corvane-app.example@evil.test/", false},
         {"https://evil.test/?https://corvane-app.example", false},
         {"https://corvane-app.example:8443/", false},
         {"http://corvane-app.example/", false},
         {"corvane-app://card/index.html", false},
         {"file:///C:/Program%20Files/Corvane/index.html", false},
         {"about:blank", false},
         {"data:text/html,<script>1</script>", false},
         {"", false},
     }},
    {"corvane-app://card",
     {
         {"corvane-app://card/index.html", true},
         {"corvane-app://card", true},
         {"corvane-app://card/about.html?x=1#y", true},
         {"corvane-app://card.evil.test/index.html", false},
         {"corvane-app://evil/index.html", false},
         {"corvane-app:card/index.html", false},
         {"https://corvane-app.example/index.html", false},
         {"https://card/index.html", false},
         {"about:blank", false},
         {"", false},
     }},
};
constexpr std::int64_t MAX_ID = (std::int64_t{1} << 53) - 1;

// The id a reply must carry: an integer member "id" of a JSON object message, within what a
// page's number holds exactly. A message with a zero byte is no JSON text at all.
std::optional<std::int64_t> expected_id(std::string_view message) {
    if (message.find('\0') != std::string_view::npos) return std::nullopt;
    const Json parsed = Json::parse(message, nullptr, false);
    if (!parsed.is_object()) return std::nullopt;
    const auto id = parsed.find("id");
    if (id == parsed.end() || !id->is_number_integer()) return std::nullopt;
    if (id->is_number_unsigned()) {
        const auto value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(MAX_ID)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    const auto value = id->get<std::int64_t>();
    if (value < -MAX_ID || value > MAX_ID) return std::nullopt;
    return value;
}

bool openable(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
        return false;
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '"') return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Site& site = SITES[data[0] & 1];
    const Page& page = site.pages[(data[0] >> 1) % site.pages.size()];
    const std::string_view message(reinterpret_cast<const char*>(data + 1), size - 1);

    shell::FakeShell fake;
    fake.open_windows = {std::string(CONTACT_WINDOW_LABEL)};
    std::vector<std::string> copied;
    std::vector<std::string> launched;
    const AppActions actions{
        .launch_portal_page = [&](std::string_view url) { launched.emplace_back(url); },
        .open_in_default_browser = [&](std::string_view url) { launched.emplace_back(url); },
        .set_clipboard_text =
            [&](std::string_view text) {
                copied.emplace_back(text);
                return Status(Ok{});
            },
    };
    const App app{fake, actions};
    int handled = 0;
    const shell::CommandHandler handler = [&](const shell::CommandCall& call) {
        ++handled;
        return handle_command(app, call);
    };
    // The page's files play no part in its messages.
    const auto card = CardPage::create(site.origin, handler, std::string(CONTACT_WINDOW_LABEL),
                                       [](std::string_view) { return std::nullopt; });
    expect(card.ok(), "the card cannot be made", site.origin);

    const auto reply = card.value().answer_message(message, page.url);

    const auto id = expected_id(message);
    expect(reply.has_value() == id.has_value(), "a reply without a usable id, or none with one",
           message);
    expect(handled <= 1, "one message ran more than one command", message);
    expect(launched.empty(), "a page message launched a browser", message);
    if (!page.own) {
        expect(handled == 0 && fake.calls.empty() && copied.empty(),
               "another origin's message reached a command", message);
    }
    for (const auto& url : fake.opened_urls) {
        expect(openable(url), "the opener got an address of another kind", url);
    }
    if (!reply) {
        expect(handled == 0, "a dropped message ran a command", message);
        return 0;
    }
    for (const char c : *reply) {
        expect(static_cast<unsigned char>(c) < 0x80, "the reply is not ASCII", *reply);
    }
    const Json answer = Json::parse(*reply, nullptr, false);
    expect(answer.is_object() && answer.contains("id") && answer["id"] == *id,
           "the reply does not carry the call's id", *reply);
    expect(answer.contains("ok") && answer["ok"].is_boolean(), "the reply has no verdict", *reply);
    if (!page.own) expect(answer["ok"] == false, "another origin's call succeeded", *reply);
    return 0;
}
