#include <gtest/gtest.h>

#include "base/utf16.hpp"
#include "launch/windows_quoting.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// The documented Windows parsing rules, written independently of the quoting code: the first word
// is taken literally (up to the closing quote if it starts with one); after that, 2n backslashes
// before a quote give n backslashes and the quote toggles quoting, 2n+1 give n backslashes and a
// literal quote, other backslashes are literal, and blanks or tabs outside quotes end a word. The
// C runtime also reads "" inside quotes as a literal quote and stays quoted; CommandLineToArgvW
// reads it as a literal quote and ends the quoted part.
enum class Parser { c_runtime, shell };

std::vector<std::u16string> parse_command_line(std::u16string_view line, Parser parser) {
    std::vector<std::u16string> args;
    std::size_t i = 0;
    std::u16string first;
    if (i < line.size() && line[i] == u'"') {
        ++i;
        while (i < line.size() && line[i] != u'"') first += line[i++];
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && line[i] != u' ' && line[i] != u'\t') first += line[i++];
    }
    args.push_back(first);
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= line.size()) break;
        std::u16string arg;
        bool quoted = false;
        while (i < line.size()) {
            const char16_t c = line[i];
            if (c == u'\\') {
                std::size_t n = 0;
                while (i < line.size() && line[i] == u'\\') ++n, ++i;
                if (i < line.size() && line[i] == u'"') {
                    arg.append(n / 2, u'\\');
                    if (n % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(n, u'\\');
                }
            } else if (c == u'"') {
                ++i;
                if (quoted && i < line.size() && line[i] == u'"') {
                    arg += u'"';
                    ++i;
                    if (parser == Parser::shell) quoted = false;
                } else {
                    quoted = !quoted;
                }
            } else if (!quoted && (c == u' ' || c == u'\t')) {
                break;
            } else {
                arg += c;
                ++i;
            }
        }
        args.push_back(arg);
    }
    return args;
}

TEST(WindowsQuoting, EveryArgumentRoundTripsThroughBothParsers) {
    const Strings arguments = {
        "plain",
        "with space",
        "tab\there",
        "",
        " ",
        "say \"hi\"",
        "\"",
        "\"\"",
        "trailing\\",
        "trailing space\\",
        "trailing two\\\\",
        "C:\\Program Files\\",
        "back\\\"quote",
        "back\\\\\"quote two",
        "\\\\server\\share\\dir",
        "--app=https://portal.brevant.example/tickets?a=1&b=2",
        "a & b | c < d > e ^ f",
        "--user-data-dir=C:\\Users\\Zoë Ångström\\AppData\\Local\\Brevant\\Corvane\\browser-app",
        "日本語 テキスト",
        "end quote\"",
    };
    const std::string program = "C:\\Program Files\\Microsoft/Edge/Application/msedge.exe";
    const std::string line = windows_command_line(program, arguments);
    for (const Parser parser : {Parser::c_runtime, Parser::shell}) {
        const auto parsed = parse_command_line(utf8_to_utf16(line), parser);
        ASSERT_EQ(parsed.size(), arguments.size() + 1) << line;
        EXPECT_EQ(utf16_to_utf8(parsed[0]), program);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            EXPECT_EQ(utf16_to_utf8(parsed[i + 1]), arguments[i]) << "in " << line;
        }
    }
}

TEST(WindowsQuoting, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::string argument;
        std::string written;
    };
    const Case cases[] = {
        {"--no-first-run", "--no-first-run"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a\\b\\", "a\\b\\"},
        {"a b\\", "\"a b\\\\\""},
        {"a\"b", "a\\\"b"},
        {"a\\\"b", "a\\\\\\\"b"},
    };
    for (const auto& c : cases) {
        std::string written;
        append_windows_argument(written, c.argument);
        EXPECT_EQ(written, c.written) << c.argument;
    }
    EXPECT_EQ(windows_command_line("C:\\b.exe", {"x"}), "\"C:\\b.exe\" x");
}

}  // namespace
}  // namespace corvane
