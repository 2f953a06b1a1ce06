// The freedesktop login entry: its text, and an Exec value that gives back any program path when
// read by the Desktop Entry rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/autostart_entry.hpp"

namespace corvane {
namespace {

// A reader of our own, written from the Desktop Entry rules: the string value's escapes first,
// then the Exec arguments with their quoting and "%%". Nothing on a malformed value.
std::optional<std::string> unescape_string_value(std::string_view value) {
    // Undoes the general escapes \s, \n, \t, \r and a doubled backslash; a lone trailing backslash
    // or any other escaped character makes the whole value invalid.
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out.push_back(value[i]);
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's':
                out.push_back(' ');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Splits the unescaped text into arguments at blanks, with runs of blanks skipped; a quoted
// argument ends at the first unescaped quote.
std::optional<std::vector<std::string>> parse_exec(std::string_view value) {
    const auto text = unescape_string_value(value);
    if (!text) return std::nullopt;
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::string& s = *text;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        std::string argument;
        if (s[i] == '"') {
            for (++i;; ++i) {
                if (i == s.size()) return std::nullopt;  // unterminated
                if (s[i] == '"') break;
                if (s[i] == '\\') {
                    if (++i == s.size()) return std::nullopt;
                    const char escaped = s[i];
                    // Inside quotes only a quote, backquote, dollar sign or backslash may follow a
                    // backslash; anything else, such as a backslash before a, is rejected.
                    if (escaped != '"' && escaped != '`' && escaped != '$' && escaped != '\\') {
                        return std::nullopt;
                    }
                    argument.push_back(escaped);
                } else if (s[i] == '%') {
                    // A percent sign not followed by another is a field code such as %u, which
                    // this reader rejects instead of expanding.
                    if (++i == s.size() || s[i] != '%') return std::nullopt;  // a field code
                    argument.push_back('%');
                } else {
                    argument.push_back(s[i]);
                }
            }
            ++i;
            // Text glued to a closing quote, as in "a"b, makes the value invalid.
            if (i < s.size() && s[i] != ' ') return std::nullopt;
        } else {
            // Unquoted arguments take no quote or backslash escapes; only %% collapses to one
            // percent sign.
            for (; i < s.size() && s[i] != ' '; ++i) {
                if (s[i] == '%') {
                    if (++i == s.size() || s[i] != '%') return std::nullopt;
                }
                argument.push_back(s[i]);
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

TEST(AutostartEntry, ExecGivesBackEveryPathByTheDesktopEntryRules) {
    // The paths cover blanks, quotes, backslashes including a trailing one, shell characters,
    // field codes, control characters, a leading blank and multi-byte UTF-8; each must come back
    // as the single argument it was.
    const std::vector<std::string> paths = {
        "/usr/bin/brevant-portal-tray",
        "/home/ann/my programs/brevant-portal-tray",
        "/tmp/it's \"quoted\"/tray",
        "/tmp/back\\slash/tray\\",
        "/tmp/$HOME/`id`/tray",
        "/tmp/100%/%u %f %%/tray",
        "/tmp/tab\there/new\nline/cr\r/tray",
        " /leading blank",
        "/tmp/caf\xc3\xa9 \xe2\x9c\x93/tray",
    };
    for (const auto& path : paths) {
        const std::string exec = desktop_exec_value(path);
        // A raw line feed would end the Exec line in the file, so it must appear only in escaped
        // form.
        EXPECT_EQ(exec.find('\n'), std::string::npos) << path;
        const auto parsed = parse_exec(exec);
        ASSERT_TRUE(parsed.has_value()) << exec;
        EXPECT_EQ(*parsed, std::vector<std::string>{path}) << exec;
    }
    // Shows both layers: inside the quotes the dollar sign, quote and backslash each get a
    // backslash and the percent sign is doubled, and then every backslash is doubled again for the
    // string value.
    EXPECT_EQ(desktop_exec_value("/a b/c$%\"\\"), R"("/a b/c\\$%%\\"\\\\")");
}

TEST(AutostartEntry, FileRunsTheProgramAtLoginWithoutArguments) {
    EXPECT_EQ(autostart_entry_text("Corvane", "/opt/brevant/brevant-portal-tray"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Corvane\n"
              "TryExec=/opt/brevant/brevant-portal-tray\n"
              "Exec=\"/opt/brevant/brevant-portal-tray\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntry, PathWithPercentRunsThroughTheShellWhole) {
    // A path containing a percent sign is passed to sh -c as the argument after the script, where
    // "$0" names it; a path without one stays a single quoted argument.
    for (const std::string path : {"/tmp/100%/tray", "/tmp/%u %f/a=b \"$x\"/tray"}) {
        const auto parsed = parse_exec(autostart_exec_value(path));
        ASSERT_TRUE(parsed.has_value()) << path;
        EXPECT_EQ(*parsed, (std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\"", path}));
    }
    EXPECT_EQ(parse_exec(autostart_exec_value("/opt/a b/tray")),
              (std::vector<std::string>{"/opt/a b/tray"}));
    // TryExec is a plain string value: only the general escapes.
    const std::string text = autostart_entry_text("C", "/tmp/a\\b\n%/t");
    EXPECT_NE(text.find("\nTryExec=/tmp/a\\\\b\\n%/t\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace corvane
