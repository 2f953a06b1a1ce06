/*
 * Tests answer_page_message, which takes a raw message from a page together with the page URL, the
 * app's own origin and an optional window label, and returns an optional JSON reply text. Most
 * tests pass a RecordingHandler that logs each CommandCall and answers from a script. The origin
 * tests pass handle_command over a FakeShell and RecordingActions instead, so that an accepted
 * call would leave a trace. Every reply goes through parse_reply, which also requires pure ASCII,
 * so any non-ASCII text the bridge forwards must come back escaped. The cases cover the origin
 * check before dispatch, malformed messages, failing handlers, script-safe escaping and member
 * order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "card/commands.hpp"
#include "card/page_bridge.hpp"
#include "card/page_origin.hpp"
#include "core/provider.hpp"
#include "support/fake_shell.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;
using namespace std::string_literals;

// This page lies on OWN_ORIGIN, so its calls pass the origin check; the refusal tests change only
// the page URL.
constexpr std::string_view OWN_PAGE = "https://corvane-app.example/index.html";
// The result of parse_origin is dereferenced unchecked, so this fixed text must parse.
const Origin OWN_ORIGIN = *parse_origin("https://corvane-app.example");

// A handler that records the calls it receives and answers from a script.
struct RecordingHandler {
    // Holds every call the handler received, in order; tests that expect no dispatch check that it
    // stays empty.
    std::vector<shell::CommandCall> calls;
    // By default the answer is the JSON text "null", which comes back in the reply as a null
    // value.
    std::function<std::optional<shell::CommandAnswer>(const shell::CommandCall&)> answer =
        [](const shell::CommandCall&) { return shell::CommandAnswer(std::string("null")); };
    // The returned lambda captures this, so the recorder must outlive every use of the handler;
    // each test keeps it as a local for exactly that span.
    shell::CommandHandler handler() {
        return [this](const shell::CommandCall& call) {
            calls.push_back(call);
            return answer(call);
        };
    }
};

// When no reply came, this records a failure and returns JSON null, so the caller's comparison
// fails too instead of dereferencing an empty optional.
Json parse_reply(const std::optional<std::string>& reply) {
    EXPECT_TRUE(reply.has_value());
    if (!reply) return nullptr;
    for (char c : *reply) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << *reply;
    return Json::parse(*reply);
}

TEST(PageBridge, ACallReachesTheHandlerAndItsAnswerComesBackUnderTheSameId) {
    RecordingHandler recorder;
    const auto reply = answer_page_message(
        recorder.handler(), R"({"id":7,"cmd":"copy_text","args":{"text":"x","n":[1,{"a":null}]}})",
        OWN_PAGE, OWN_ORIGIN, "about");
    EXPECT_EQ(parse_reply(reply), Json::parse(R"({"id":7,"ok":true,"value":null})"));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].name, "copy_text");
    // The args are compared after parsing, so only their content counts, not their spacing; nested
    // arrays and nulls pass through intact.
    EXPECT_EQ(Json::parse(recorder.calls[0].args_json),
              Json::parse(R"({"text":"x","n":[1,{"a":null}]})"));
    EXPECT_EQ(recorder.calls[0].page_url, OWN_PAGE);
    EXPECT_EQ(recorder.calls[0].window_label, "about");

    // The members come in another order and there are no args, yet the id is still read and the
    // handler receives "{}".
    const auto without_args = answer_page_message(
        recorder.handler(), R"({"cmd":"close_about","id":8})", OWN_PAGE, OWN_ORIGIN);
    EXPECT_EQ(parse_reply(without_args)["id"], 8);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].args_json, "{}");
}

// The real command table is used, so a wrongly accepted call would show up in actions.calls or
// fake.calls.
TEST(PageBridge, ForeignPagesAreRefusedBeforeAnyCommandRuns) {
    shell::FakeShell fake;
    testing::RecordingActions actions;
    const App app{fake, actions.actions};
    const shell::CommandHandler handler = [&](const shell::CommandCall& call) {
        return handle_command(app, call);
    };
    // The pages are a host carrying our name as a prefix, user-info ahead of a foreign host, plain
    // http, a file URL, about:blank and an empty URL; none is the own origin.
    const std::string pages[] = {"https://corvane-app.example.evil.test/",
                                 "https://corvane-app.example@evil.test/",
                                 "http://corvane-app.example/",
                                 "file:///C:/Users/x/index.html",
                                 "about:blank",
                                 ""};
    for (const auto& page : pages) {
        for (const char* message :
             {R"({"id":1,"cmd":"copy_text","args":{"text":"x"}})",
              R"({"id":2,"cmd":"open_external","args":{"url":"https://evil.test"}})",
              R"({"id":3,"cmd":"close_about"})", R"({"id":4,"cmd":"get_contact_info"})"}) {
            // The same refusal comes for every command, including ones that only read data or
            // close a window.
            const Json reply = parse_reply(answer_page_message(handler, message, page, OWN_ORIGIN));
            EXPECT_EQ(reply["ok"], false) << page << " " << message;
            EXPECT_EQ(reply["error"], "calls from this page are not allowed") << page;
        }
    }
    EXPECT_TRUE(actions.calls.empty());
    EXPECT_TRUE(fake.calls.empty());
}

TEST(PageBridge, MalformedMessagesAreAnsweredWhenTheyHaveAnIdAndDroppedOtherwise) {
    struct Case {
        std::string message;
        // An empty id means the message is dropped with no reply at all.
        std::optional<std::int64_t> id;  // nothing: dropped
        std::string error;
    };
    // The args hold 100000 nested arrays; the bridge still recovers id 5 and answers with a depth
    // error.
    const std::string deep = R"({"id":5,"cmd":"copy_text","args":{"text":)" +
                             std::string(100000, '[') + std::string(100000, ']') + "}}";
    // The id must be a JSON integer no larger in size than 9007199254740991, which is accepted
    // while 9007199254740992 is dropped; string, fractional, null and missing ids are dropped too.
    // Zero and negative ids are valid, and once the id is valid a bad cmd or args gets an error
    // under that id.
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"not json", std::nullopt, ""},
        {R"({"id":1,"cmd":"copy_text")", std::nullopt, ""},
        {"[1,2,3]", std::nullopt, ""},
        {"null", std::nullopt, ""},
        {R"({"cmd":"copy_text","args":{}})", std::nullopt, ""},
        {R"({"id":"1","cmd":"copy_text"})", std::nullopt, ""},
        {R"({"id":1.5,"cmd":"copy_text"})", std::nullopt, ""},
        {R"({"id":null,"cmd":"copy_text"})", std::nullopt, ""},
        {R"({"id":9007199254740992,"cmd":"copy_text"})", std::nullopt, ""},
        {R"({"id":18446744073709551615,"cmd":"copy_text"})", std::nullopt, ""},
        {std::string(100000, '['), std::nullopt, ""},
        // A zero byte ends no JSON text: such a message is dropped, whatever follows it.
        {"{\"id\":1,\"cmd\":\"copy_text\",\"args\":{\"text\":\"x\"}}\0"s, std::nullopt, ""},
        {"{\"id\":1,\"cmd\":\"copy_text\",\"args\":{\"text\":\"x\"}}\0{\"id\":2}"s, std::nullopt,
         ""},
        {"{\"id\":1,\"cmd\":\"copy_text\",\"args\":{\"text\":\"x\0y\"}}"s, std::nullopt, ""},
        {"{\"id\":1,\"cmd\":\"close_about\"} \0 trailing"s, std::nullopt, ""},
        {R"({"id":9007199254740991})", 9007199254740991,
         "invalid call: \"cmd\" must be a command name"},
        {R"({"id":-3,"cmd":5})", -3, "invalid call: \"cmd\" must be a command name"},
        {R"({"id":0,"cmd":null,"args":{}})", 0, "invalid call: \"cmd\" must be a command name"},
        {R"({"id":4,"cmd":"copy_text","args":"text"})", 4,
         "invalid call: \"args\" must be an object"},
        {R"({"id":4,"cmd":"copy_text","args":["x"]})", 4,
         "invalid call: \"args\" must be an object"},
        {R"({"id":4,"cmd":"copy_text","args":null})", 4,
         "invalid call: \"args\" must be an object"},
        {deep, 5, "invalid call: nested too deeply"},
    };
    for (const auto& c : cases) {
        RecordingHandler recorder;
        const auto reply = answer_page_message(recorder.handler(), c.message, OWN_PAGE, OWN_ORIGIN);
        // Only the first 60 characters label a failure, so the 100000-character cases do not flood
        // the output.
        const std::string shown = c.message.substr(0, 60);
        EXPECT_TRUE(recorder.calls.empty()) << shown;
        if (!c.id) {
            EXPECT_FALSE(reply.has_value()) << shown;
            continue;
        }
        const Json parsed = parse_reply(reply);
        // Comparing the whole object proves an error reply has exactly these three members.
        EXPECT_EQ(parsed, (Json{{"id", *c.id}, {"ok", false}, {"error", c.error}})) << shown;
    }
}

TEST(PageBridge, UnknownCommandsThrowingHandlersAndUnreadableAnswersFailTheCall) {
    shell::FakeShell fake;
    testing::RecordingActions actions;
    const App app{fake, actions.actions};
    const shell::CommandHandler commands = [&](const shell::CommandCall& call) {
        return handle_command(app, call);
    };
    // Names are matched exactly: a case difference, an extra letter or a plugin-style name each
    // gets "command <name> not found".
    for (const char* name : {"Copy_Text", "get_contact_infos", "plugin:dialog|message"}) {
        const Json message{{"id", 1}, {"cmd", name}, {"args", {{"text", "x"}}}};
        const Json reply =
            parse_reply(answer_page_message(commands, message.dump(), OWN_PAGE, OWN_ORIGIN));
        EXPECT_EQ(reply["error"], "command " + std::string(name) + " not found");
    }
    EXPECT_TRUE(actions.calls.empty());
    // A null handler gives the same not-found error as an unknown command.
    EXPECT_EQ(parse_reply(answer_page_message(nullptr, R"({"id":2,"cmd":"copy_text"})", OWN_PAGE,
                                              OWN_ORIGIN))["error"],
              "command copy_text not found");

    RecordingHandler throwing;
    // An exception from the handler becomes the error "the call failed: " followed by its message,
    // still under the caller's id.
    throwing.answer = [](const shell::CommandCall&) -> std::optional<shell::CommandAnswer> {
        throw std::runtime_error("boom");
    };
    EXPECT_EQ(parse_reply(answer_page_message(throwing.handler(), R"({"id":3,"cmd":"x"})", OWN_PAGE,
                                              OWN_ORIGIN)),
              Json::parse(R"({"id":3,"ok":false,"error":"the call failed: boom"})"));

    RecordingHandler unreadable;
    // An answer that is not complete JSON is not embedded; the reply carries a fixed error
    // instead.
    unreadable.answer = [](const shell::CommandCall&) {
        return shell::CommandAnswer(std::string("{\"half\":"));
    };
    const Json reply = parse_reply(
        answer_page_message(unreadable.handler(), R"({"id":4,"cmd":"x"})", OWN_PAGE, OWN_ORIGIN));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"], "the command's answer could not be read");
}

TEST(PageBridge, RepliesSurviveBeingPlacedInAScript) {
    // Quotes, backslashes, line and paragraph separators, a closing script tag and non-ASCII text
    // in values and errors all come back escaped, and read back to the same text.
    const std::string tricky =
        "a\"b\\c\xE2\x80\xA8"
        "d\xE2\x80\xA9"
        "e</script>\n\xC3\xA9\xF0\x9F\x98\x80";
    // The handler returns this object as JSON text; the bridge parses it and writes it out again,
    // escaping as it goes.
    std::string value_text = R"({"text":)" + Json(tricky).dump() + "}";

    RecordingHandler value;
    value.answer = [&](const shell::CommandCall&) { return shell::CommandAnswer(value_text); };
    const auto ok_reply =
        answer_page_message(value.handler(), R"({"id":1,"cmd":"x"})", OWN_PAGE, OWN_ORIGIN);
    ASSERT_TRUE(ok_reply);
    EXPECT_EQ(ok_reply->find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_THAT(*ok_reply, HasSubstr("\\u2028"));
    EXPECT_THAT(*ok_reply, HasSubstr("\\u2029"));
    EXPECT_EQ(parse_reply(ok_reply)["value"]["text"], tricky);

    RecordingHandler error;
    // An Error answer gives ok false, and its text is escaped the same way as a value.
    error.answer = [&](const shell::CommandCall&) { return shell::CommandAnswer(Error{tricky}); };
    const auto error_reply =
        answer_page_message(error.handler(), R"({"id":2,"cmd":"x"})", OWN_PAGE, OWN_ORIGIN);
    EXPECT_EQ(parse_reply(error_reply)["error"], tricky);

    // An error text that is not UTF-8 (a system message, say) still makes a readable reply.
    RecordingHandler broken;
    broken.answer = [](const shell::CommandCall&) {
        return shell::CommandAnswer(Error{"bad \xFF byte"});
    };
    // The 0xFF byte is replaced by U+FFFD, so the reply still parses.
    EXPECT_EQ(parse_reply(answer_page_message(broken.handler(), R"({"id":3,"cmd":"x"})", OWN_PAGE,
                                              OWN_ORIGIN))["error"],
              "bad \xEF\xBF\xBD byte");
}

// Json is ordered_json here, so comparing dump text checks member order as well as content.
TEST(PageBridge, TheContactRecordKeepsItsMemberOrderInTheReply) {
    shell::FakeShell fake;
    testing::RecordingActions actions;
    const App app{fake, actions.actions};
    const auto reply = answer_page_message(
        [&](const shell::CommandCall& call) { return handle_command(app, call); },
        R"({"id":1,"cmd":"get_contact_info","args":{"anything":true}})", OWN_PAGE, OWN_ORIGIN);
    const Json value = parse_reply(reply)["value"];
    EXPECT_EQ(value.dump(), contact_info_json(make_contact_info()));
}

}  // namespace
}  // namespace corvane
