// The log file on Linux: $XDG_STATE_HOME/brevant-corvane (~/.local/state/…), a lock file beside
// the log taken with flock, and appends through a descriptor opened with O_APPEND.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/log_file.hpp"
#include "platform/linux/files.hpp"

namespace corvane {
namespace {

using shell::gtk::FileDescriptor;

constexpr char LOCK_FILE_NAME[] = "corvane.log.lock";
// A writer holds the lock for one small append; one that held it longer is stuck, and the line is
// then given up rather than the program's thread.
constexpr int LOCK_WAIT_MS = 500;
constexpr int LOCK_RETRY_MS = 2;

// Closing the descriptor releases the lock.
class LinuxLogLock : public LogLock {
  public:
    explicit LinuxLogLock(int fd) : fd_(fd) {}

  private:
    FileDescriptor fd_;
};

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

class LinuxLogFileOs : public LogFileOs {
  public:
    std::string log_folder() override {
        return linux_log_folder(environment("XDG_STATE_HOME"), environment("HOME"));
    }

    std::string platform_name() override {
#if defined(__x86_64__)
        return "Linux x64";
#elif defined(__aarch64__)
        return "Linux arm64";
#else
        return "Linux";
#endif
    }

    LogTime now() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        return LogTime{local.tm_year + 1900,
                       local.tm_mon + 1,
                       local.tm_mday,
                       local.tm_hour,
                       local.tm_min,
                       local.tm_sec,
                       static_cast<int>(now.tv_nsec / 1'000'000),
                       static_cast<int>(local.tm_gmtoff / 60)};
    }

    std::uint32_t process_id() override {
        return static_cast<std::uint32_t>(::getpid());
    }

    bool create_folders(const std::string& folder) override {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return std::filesystem::is_directory(folder, error);
    }

    std::unique_ptr<LogLock> lock(const std::string& folder) override {
        const std::string path = join_path(folder, LOCK_FILE_NAME);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        auto held = std::make_unique<LinuxLogLock>(fd);
        for (int waited = 0; waited <= LOCK_WAIT_MS; waited += LOCK_RETRY_MS) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return held;
            if (errno != EWOULDBLOCK && errno != EINTR) return nullptr;
            ::usleep(LOCK_RETRY_MS * 1000);
        }
        return nullptr;
    }

    std::optional<std::uint64_t> file_size(const std::string& path) override {
        struct stat state {};
        if (::stat(path.c_str(), &state) != 0) return std::nullopt;
        return static_cast<std::uint64_t>(state.st_size);
    }

    bool rename_over(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0;
    }

    bool append(const std::string& path, std::string_view bytes) override {
        const FileDescriptor file(
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
        if (file.get() < 0) return false;
        // One write for the line: with O_APPEND it lands whole at the end.
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<LogFileOs> make_system_log_file_os() {
    return std::make_unique<LinuxLogFileOs>();
}

}  // namespace corvane
