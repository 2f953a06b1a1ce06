#include "check/check_report.hpp"

#include <algorithm>
#include <cstdio>

#include "card/last_line.hpp"

namespace corvane::check {
namespace {

std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return printable_text(out);
}

}  // namespace

std::string printable_text(std::string_view text) {
    // Valid UTF-8 first (a bad sequence becomes U+FFFD); control bytes are single bytes then.
    const std::string valid = cut_utf8(text, text.size() * 3);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view verdict_word(Verdict verdict) {
    switch (verdict) {
        case Verdict::ok:
            return "ok";
        case Verdict::problem:
            return "problem";
        case Verdict::not_checked:
            return "not checked";
    }
    return "problem";
}

std::string format_check_line(const CheckLine& line) {
    std::string text = one_line(line.name);
    text += ": ";
    text += verdict_word(line.verdict);
    if (!line.evidence.empty()) text += ": " + one_line(line.evidence);
    text += '\n';
    for (const std::string& quoted : line.quoted) text += "    | " + one_line(quoted) + '\n';
    return text;
}

std::string format_report(const std::vector<std::string>& heading,
                          const std::vector<CheckLine>& lines) {
    std::string text;
    for (const std::string& line : heading) text += one_line(line) + '\n';
    if (!heading.empty()) text += '\n';
    for (const CheckLine& line : lines) text += format_check_line(line);
    const auto count = [&](Verdict verdict) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const CheckLine& line) { return line.verdict == verdict; });
    };
    const auto problems = count(Verdict::problem);
    text += '\n';
    text += problems == 0 ? std::string("result: nothing wrong found")
                          : "result: " + std::to_string(problems) +
                                (problems == 1 ? " problem" : " problems");
    text += ", " + std::to_string(count(Verdict::not_checked)) + " not checked, " +
            std::to_string(count(Verdict::ok)) + " ok; status " +
            std::to_string(report_status(lines)) + '\n';
    return text;
}

int report_status(const std::vector<CheckLine>& lines) {
    const bool any_problem = std::any_of(lines.begin(), lines.end(), [](const CheckLine& line) {
        return line.verdict == Verdict::problem;
    });
    return any_problem ? 1 : 0;
}

}  // namespace corvane::check
