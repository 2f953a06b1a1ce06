// The log file on Linux, with the real file operations: where it lives (XDG_STATE_HOME or the
// home folder's default), what standard error and the file get, and many processes writing across
// rotations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/log_file.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const std::regex STAMPED(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d \[(\d+)\] (.*))");

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every line of `content`: its process id and text; a line without the stamp or without its line
// feed has process id 0.
std::vector<std::pair<long, std::string>> lines_of(const std::string& content) {
    std::vector<std::pair<long, std::string>> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = content.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, STAMPED)) {
            lines.emplace_back(std::stol(match[1].str()), match[2].str());
        } else {
            lines.emplace_back(0, line);
        }
    }
    if (start < content.size()) lines.emplace_back(0, content.substr(start));
    return lines;
}

// Standard error of this process goes to a file while alive.
class StderrToFile {
  public:
    explicit StderrToFile(const fs::path& path) {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }

  private:
    int saved_;
};

class LinuxLogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvane-log-XXXXXX";
        root_ = ::mkdtemp(pattern);
        saved_state_ = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    }
    void TearDown() override {
        stop_diagnostic_log();
        ::setenv("XDG_STATE_HOME", saved_state_.c_str(), 1);
        ::setenv("HOME", saved_home_.c_str(), 1);
        fs::remove_all(root_);
    }

    fs::path root_;
    std::string saved_state_;
    std::string saved_home_;
};

TEST_F(LinuxLogFile, LivesUnderXdgStateHomeOrTheHomeFoldersDefault) {
    struct Case {
        std::optional<std::string> state;  // XDG_STATE_HOME; nothing: unset
        fs::path expected;
    };
    const Case cases[] = {
        {(root_ / "state").string(), root_ / "state/brevant-corvane/corvane.log"},
        {std::nullopt, root_ / "home/.local/state/brevant-corvane/corvane.log"},
        {"relative/state", root_ / "home/.local/state/brevant-corvane/corvane.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.value_or("(unset)"));
        fs::remove_all(root_ / "state");
        fs::remove_all(root_ / "home");
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        if (c.state) {
            ::setenv("XDG_STATE_HOME", c.state->c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
        keep_diagnostic_log(make_system_log_file_os());
        const fs::path errors = root_ / "stderr.txt";
        {
            const StderrToFile redirected(errors);
            write_diagnostic("browser profile dir failed: no space left");
        }
        stop_diagnostic_log();
        EXPECT_EQ(read_text(errors), "browser profile dir failed: no space left\n");
        const auto lines = lines_of(read_text(c.expected));
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_EQ(lines[0].first, ::getpid());
        EXPECT_EQ(lines[0].second, "browser profile dir failed: no space left");
    }
}

TEST_F(LinuxLogFile, AnUnusableFolderCostsOnlyTheFile) {
    // A file where the state folder would go.
    std::ofstream(root_ / "state") << "not a folder";
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    keep_diagnostic_log(make_system_log_file_os());
    const fs::path errors = root_ / "stderr.txt";
    {
        const StderrToFile redirected(errors);
        write_diagnostic("still on standard error");
    }
    EXPECT_EQ(read_text(errors), "still on standard error\n");
    EXPECT_EQ(read_text(root_ / "state"), "not a folder");
}

TEST_F(LinuxLogFile, ManyProcessesAcrossARotationLeaveEveryLineWholeAndInOrder) {
    ::setenv("XDG_STATE_HOME", root_.c_str(), 1);
    constexpr int PROCESSES = 8;
    // About 400 KB in lines of about 125 bytes: one rotation, so both files keep every line.
    constexpr int LINES = 400;
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            keep_diagnostic_log(make_system_log_file_os());
            const std::string padding(60 + p * 7, static_cast<char>('a' + p));
            for (int i = 0; i < LINES; ++i) {
                write_diagnostic("line " + std::to_string(i) + " " + padding);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const fs::path folder = root_ / "brevant-corvane";
    EXPECT_LE(fs::file_size(folder / "corvane.log"), LOG_ROTATE_BYTES);
    EXPECT_LE(fs::file_size(folder / "corvane.log.1"), LOG_ROTATE_BYTES);
    EXPECT_FALSE(fs::exists(folder / "corvane.log.2"));
    std::map<long, int> last;  // per process, the number of its last line seen
    std::size_t total = 0;
    for (const char* name : {"corvane.log.1", "corvane.log"}) {
        for (const auto& [pid, text] : lines_of(read_text(folder / name))) {
            ++total;
            ASSERT_NE(pid, 0) << "cut or mixed line in " << name << ": " << text;
            std::smatch match;
            static const std::regex BODY(R"(line (\d+) ([a-z])+)");
            ASSERT_TRUE(std::regex_match(text, match, BODY)) << text;
            const int number = std::stoi(match[1].str());
            // The old file holds earlier lines than the current one, each process's in order.
            if (last.contains(pid)) {
                EXPECT_GT(number, last[pid]) << text;
            }
            last[pid] = number;
        }
    }
    // Two processes rotating at once would each rename, and the second would throw the first's
    // old file away with its lines.
    EXPECT_EQ(total, std::size_t{PROCESSES} * LINES);
}

}  // namespace
}  // namespace corvane
