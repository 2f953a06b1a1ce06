#include "check/check_report.hpp"

#include <algorithm>
#include <cstdio>

namespace corvane::check {
namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        if (first == 0xE0) low = 0xA0;   // no overlong forms
        if (first == 0xED) high = 0x9F;  // no surrogates
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        if (first == 0xF0) low = 0x90;
        if (first == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

std::string one_line(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return printable_text(out);
}

}  // namespace

std::string printable_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else if (const std::size_t length = utf8_length(text, at); length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += REPLACEMENT;
            ++at;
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
