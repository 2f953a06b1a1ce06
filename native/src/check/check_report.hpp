#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::check {

// What one check found. Only a problem fails the run; a check that could not look says so, and
// why, instead of passing.
enum class Verdict { ok, problem, not_checked };

// One line of the report: what was checked, the verdict and the evidence in plain words. Quoted
// lines (from the log file, for instance) follow the line, indented.
struct CheckLine {
    std::string name;
    Verdict verdict = Verdict::ok;
    std::string evidence;
    std::vector<std::string> quoted = {};
};

inline CheckLine ok(std::string name, std::string evidence) {
    return {std::move(name), Verdict::ok, std::move(evidence)};
}
inline CheckLine problem(std::string name, std::string evidence) {
    return {std::move(name), Verdict::problem, std::move(evidence)};
}
inline CheckLine not_checked(std::string name, std::string why) {
    return {std::move(name), Verdict::not_checked, std::move(why)};
}

std::string_view verdict_word(Verdict verdict);

// `text` made safe to show and paste: each control byte as "\xNN" (a line break included, so one
// check stays one line) and each byte that is not part of valid UTF-8 as U+FFFD.
std::string printable_text(std::string_view text);

// "name: ok: evidence", "name: problem: evidence", "name: not checked: why"; each quoted line
// follows as "    | line". Line breaks inside a text become blanks, so one check stays one line;
// every other text is made printable (printable_text).
std::string format_check_line(const CheckLine& line);

// The whole report: the heading lines, one line per check, and a closing line that counts the
// problems and the checks that could not look.
std::string format_report(const std::vector<std::string>& heading,
                          const std::vector<CheckLine>& lines);

// 0 when no line is a problem, 1 otherwise.
int report_status(const std::vector<CheckLine>& lines);

}  // namespace corvane::check
