#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/diagnostics.hpp"
#include "base/json_text.hpp"
#include "card/commands.hpp"
#include "core/provider.hpp"
#include "support/fake_shell.hpp"
#include "unit/fake_clipboard.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using Calls = std::vector<std::string>;

std::string url_args(std::string_view url) {
    std::string args = R"({"url":)";
    append_json_string(args, url);
    return args + "}";
}

struct CommandFixture : ::testing::Test {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    App app{fake, recorder.actions};
    std::vector<std::string> lines;
    DiagnosticCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};

    std::optional<shell::CommandAnswer> call(std::string name, std::string args) {
        return handle_command(app, shell::CommandCall{.name = std::move(name),
                                                      .args_json = std::move(args),
                                                      .page_url = "https://corvane-app.example/",
                                                      .window_label = "about"});
    }
};

TEST_F(CommandFixture, EachCommandAnswersWithItsValueAndDoesOnlyItsWork) {
    struct Case {
        std::string name;
        std::string args;
        std::string value;
        Calls actions;
        Calls shell_calls;
    };
    const std::string contact = contact_info_json(make_contact_info());
    const Case cases[] = {
        {"get_contact_info", "{}", contact, {}, {}},
        // Whatever the page sends along is ignored.
        {"get_contact_info", R"({"text":"x","url":5})", contact, {}, {}},
        {"get_contact_info", "[1,2]", contact, {}, {}},
        {"get_contact_info", "not json", contact, {}, {}},
        {"copy_text",
         R"({"text":"support@brevant.example"})",
         "null",
         {"copy support@brevant.example"},
         {}},
        {"copy_text", R"({"text":""})", "null", {"copy "}, {}},
        {"copy_text",
         R"({"text":"a\"b\\c\u2028","extra":[1]})",
         "null",
         {"copy a\"b\\c\xE2\x80\xA8"},
         {}},
        {"open_external",
         R"({"url":"https://www.brevant.example"})",
         "null",
         {},
         {"open_url https://www.brevant.example"}},
        {"close_about", "{}", "null", {}, {"find_webview_window about"}},
        {"close_about", R"({"force":true})", "null", {}, {"find_webview_window about"}},
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        recorder.calls.clear();
        const auto answer = call(c.name, c.args);
        ASSERT_TRUE(answer.has_value()) << c.name << " " << c.args;
        ASSERT_TRUE(answer->ok()) << c.name << " " << c.args << ": " << answer->error();
        EXPECT_EQ(answer->value(), c.value) << c.name << " " << c.args;
        EXPECT_EQ(recorder.calls, c.actions) << c.name << " " << c.args;
        EXPECT_EQ(fake.calls, c.shell_calls) << c.name << " " << c.args;
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommandFixture, OtherNamesAreDeclinedAndNothingRuns) {
    const std::string names[] = {"Get_contact_info",
                                 "COPY_TEXT",
                                 "copy_text ",
                                 " close_about",
                                 "copytext",
                                 "open_externals",
                                 "close_abou",
                                 "",
                                 "get_contact_info\n",
                                 std::string("copy_text\0", 10),
                                 "plugin:dialog|message"};
    for (const auto& name : names) {
        EXPECT_FALSE(call(name, R"({"text":"x","url":"https://www.brevant.example"})").has_value())
            << name;
    }
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CommandFixture, MissingOrMistypedArgumentFailsNamingCommandAndArgumentAndNothingRuns) {
    struct Case {
        std::string name;
        std::string args;
        std::string argument;
    };
    const Case cases[] = {
        {"copy_text", "{}", "text"},
        {"copy_text", R"({"Text":"x"})", "text"},
        {"copy_text", R"({"text":42})", "text"},
        {"copy_text", R"({"text":null})", "text"},
        {"copy_text", R"({"text":["x"]})", "text"},
        {"copy_text", R"(["text"])", "text"},
        {"copy_text", "", "text"},
        {"open_external", "{}", "url"},
        {"open_external", R"({"url":{"href":"https://x.example"}})", "url"},
        {"open_external", R"({"text":"https://x.example"})", "url"},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.name, c.args);
        ASSERT_TRUE(answer.has_value()) << c.name << " " << c.args;
        ASSERT_FALSE(answer->ok()) << c.name << " " << c.args;
        EXPECT_THAT(answer->error(), HasSubstr("`" + c.name + "`")) << c.args;
        EXPECT_THAT(answer->error(), HasSubstr("`" + c.argument + "`")) << c.args;
    }
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CommandFixture, CopyFailureReachesThePageAsTheClipboardsText) {
    recorder.clipboard_error =
        "The native clipboard is not accessible due to being held by another party.";
    const auto answer = call("copy_text", R"({"text":"800-555-0142"})");
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error(), *recorder.clipboard_error);
}

TEST_F(CommandFixture, CopyReachesTheClipboardOnlyWithATextArgument) {
    testing::FakeClipboard clipboard;
    AppActions actions = recorder.actions;
    actions.set_clipboard_text = [&](std::string_view text) {
        return set_clipboard_text(clipboard, text);
    };
    const App with_clipboard{fake, actions};
    const auto call_copy = [&](std::string args) {
        return handle_command(with_clipboard, shell::CommandCall{.name = "copy_text",
                                                                 .args_json = std::move(args),
                                                                 .page_url = "",
                                                                 .window_label = ""});
    };

    const auto missing = call_copy("{}");
    ASSERT_TRUE(missing && !missing->ok());
    EXPECT_TRUE(clipboard.calls.empty());
    EXPECT_EQ(clipboard.content, u"previous");

    const auto empty = call_copy(R"({"text":""})");
    ASSERT_TRUE(empty && empty->ok());
    EXPECT_EQ(empty->value(), "null");
    EXPECT_EQ(clipboard.content, std::u16string(1, u'\0'));
}

TEST_F(CommandFixture, OpenExternalPassesOnlyWebMailAndPhoneAddressesUnchanged) {
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {
        {"https://www.brevant.example", true},
        {"http://portal.brevant.example/tickets?x=1#y", true},
        {"HTTPS://WWW.BREVANT.EXAMPLE", true},
        {"Http://brevant.example", true},
        {"mailto:support@brevant.example?subject=Printer%20down", true},
        {"tel:800-555-0142", true},
        {"TEL:+18005550142", true},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"javascript:alert(1)", false},
        {"C:\\Windows\\System32\\cmd.exe", false},
        {"\\\\server\\share\\run.exe", false},
        {"", false},
        {"https", false},
        {"ms-settings:privacy", false},
        {"shell:startup", false},
        {"httpsx://www.brevant.example", false},
        {" https://www.brevant.example", false},
        {"https://www.brevant.example\" --utility-cmd-prefix=calc", false},
        {"mailto:a@b.example -compose", false},
        {"https://www.brevant.example/\n", false},
        {"https://www.brevant.example/\t", false},
    };
    for (const auto& c : cases) {
        fake.opened_urls.clear();
        const auto answer = call("open_external", url_args(c.url));
        ASSERT_TRUE(answer.has_value()) << c.url;
        EXPECT_EQ(answer->ok(), c.opened) << c.url;
        if (c.opened) {
            EXPECT_EQ(answer->value(), "null") << c.url;
            EXPECT_EQ(fake.opened_urls, Calls{c.url}) << c.url;
        } else {
            EXPECT_FALSE(answer->error().empty()) << c.url;
            EXPECT_TRUE(fake.opened_urls.empty()) << c.url;
        }
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommandFixture, OpenerFailureReachesThePageAndWritesNoDiagnostic) {
    fake.open_url_error = "no program is registered for tel: addresses";
    const auto answer = call("open_external", R"({"url":"tel:800-555-0142"})");
    ASSERT_TRUE(answer && !answer->ok());
    EXPECT_EQ(answer->error(), "no program is registered for tel: addresses");
    EXPECT_EQ(fake.opened_urls, Calls{"tel:800-555-0142"});
    EXPECT_TRUE(lines.empty());
}

TEST_F(CommandFixture, CloseAboutClosesAnOpenCardAndIgnoresAFailedRequest) {
    fake.open_windows = {"about"};
    auto answer = call("close_about", "{}");
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), "null");
    EXPECT_EQ(fake.calls, (Calls{"find_webview_window about", "close_window about"}));
    EXPECT_TRUE(fake.open_windows.empty());

    fake.calls.clear();
    fake.open_windows = {"about"};
    fake.window_request_error = "the window is already gone";
    answer = call("close_about", "{}");
    ASSERT_TRUE(answer && answer->ok());
    EXPECT_EQ(answer->value(), "null");
    EXPECT_EQ(fake.calls, (Calls{"find_webview_window about", "close_window about"}));
}

}  // namespace
}  // namespace corvane
