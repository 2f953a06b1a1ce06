// The log file's lines as a technician reads them, and the check that many processes writing at
// once across a rotation lost, cut and reordered none of them. Both platforms' log tests use it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace corvane::test {

struct LogLine {
    bool whole = false;  // time, process id and text, ended by a line feed
    std::string date;    // yyyy-mm-dd
    unsigned long pid = 0;
    std::string text;
};

inline std::vector<LogLine> log_lines(const std::string& content) {
    // Local time with its offset from UTC, then the process id.
    static const std::regex STAMPED(
        R"((\d{4})-(\d\d)-(\d\d)T\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] (.*))");
    std::vector<LogLine> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = content.substr(start, end - start);
        std::smatch match;
        LogLine parsed;
        if (std::regex_match(line, match, STAMPED)) {
            parsed = {true, match[1].str() + "-" + match[2].str() + "-" + match[3].str(),
                      std::stoul(match[4].str()), match[5].str()};
        } else {
            parsed.text = line;
        }
        lines.push_back(parsed);
    }
    if (start < content.size()) lines.push_back({false, "", 0, content.substr(start)});
    return lines;
}

// `writers` processes each wrote "line <n> <padding>" for n = 0 .. lines - 1 while the log rotated
// once: between the old file and the current one every line is there once, whole, and each
// process's lines are in the order it wrote them. Two writers rotating at once would each rename,
// and the second would throw the first's old file away with its lines.
inline void expect_every_writers_line_whole_and_in_order(const std::string& old_log,
                                                         const std::string& log,
                                                         std::size_t writers, int lines) {
    static const std::regex BODY(R"(line (\d+) [a-z]+)");
    std::map<unsigned long, std::vector<int>> numbers;  // per process, its lines as found
    for (const std::string* content : {&old_log, &log}) {
        for (const LogLine& line : log_lines(*content)) {
            std::smatch match;
            ASSERT_TRUE(line.whole && std::regex_match(line.text, match, BODY))
                << "cut or mixed line: " << line.text;
            numbers[line.pid].push_back(std::stoi(match[1].str()));
        }
    }
    ASSERT_EQ(numbers.size(), writers) << "processes whose lines are in the log";
    std::vector<int> every(static_cast<std::size_t>(lines));
    for (int i = 0; i < lines; ++i) every[static_cast<std::size_t>(i)] = i;
    for (const auto& [pid, found] : numbers) {
        EXPECT_EQ(found, every) << "the lines of process " << pid;
    }
}

}  // namespace corvane::test
