// The log file on Linux, with the real file operations: where it lives (XDG_STATE_HOME or the
// home folder's default), what standard error and the file get, and many processes writing across
// rotations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "base/log_file.hpp"
#include "support/log_lines.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using test::log_lines;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
        const auto lines = log_lines(read_text(c.expected));
        ASSERT_EQ(lines.size(), 1u) << c.expected;
        EXPECT_TRUE(lines[0].whole);
        EXPECT_EQ(lines[0].pid, static_cast<unsigned long>(::getpid()));
        EXPECT_EQ(lines[0].text, "browser profile dir failed: no space left");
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
    test::expect_every_writers_line_whole_and_in_order(
        read_text(folder / "corvane.log.1"), read_text(folder / "corvane.log"), PROCESSES, LINES);
}

TEST_F(LinuxLogFile, AWriterHoldingTheLockKeepsTheLineOutOfTheFileButNotOffStandardError) {
    ::setenv("XDG_STATE_HOME", root_.c_str(), 1);
    const fs::path folder = root_ / "brevant-corvane";
    keep_diagnostic_log(make_system_log_file_os());
    const fs::path errors = root_ / "stderr.txt";
    const StderrToFile redirected(errors);
    write_diagnostic("before the lock");
    const std::string before = read_text(folder / "corvane.log");
    ASSERT_EQ(log_lines(before).size(), 1u) << before;

    // Another writer, stuck while it holds the folder's lock: no line may go past it.
    const int held = ::open((folder / "corvane.log.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0) << "the lock file beside the log";
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    write_diagnostic("while another holds the lock");
    EXPECT_EQ(read_text(folder / "corvane.log"), before);
    ::close(held);

    write_diagnostic("after the lock");
    std::fflush(stderr);
    EXPECT_EQ(read_text(errors), "before the lock\nwhile another holds the lock\nafter the lock\n");
    const auto lines = log_lines(read_text(folder / "corvane.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].text, "after the lock");
}

}  // namespace
}  // namespace corvane
