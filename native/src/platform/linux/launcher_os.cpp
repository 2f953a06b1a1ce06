/*
 * Gives the launcher its Linux system calls: environment lookup, file reads and replacement,
 * folder creation, process spawning and URL opening. Processes are started with posix_spawn and
 * the environment from launch_environment, so each start uses up the pending activation token. A
 * detached thread then waits on each started process. URL opening goes to the function given at
 * construction.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "base/utf16.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/linux/files.hpp"
#include "platform/linux/launch_environment.hpp"

namespace corvane {
namespace {

using shell::gtk::errno_text;

// A started process must be reaped, or it stays behind as a zombie for as long as the tray
// program runs. Nobody looks at the status.
void reap_in_background(pid_t pid) {
    try {
        // One detached thread per started process, blocked in waitpid until the child exits.
        std::thread([pid] {
            int status = 0;
            // waitpid is retried only when a signal interrupted it; any other failure ends the
            // thread.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Out of threads: the finished browser then lingers as a zombie until we exit.
    }
}

class LinuxLauncherOs final : public LauncherOs {
  public:
    explicit LinuxLauncherOs(std::function<Status(std::string_view)> open_url)
        : open_url_(std::move(open_url)) {}

    std::optional<std::string> environment(std::string_view name) override {
        const char* value = std::getenv(std::string(name).c_str());
        // A value that is not valid UTF-8 is treated as unset.
        if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    }

    bool is_regular_file(std::string_view path) override {
        struct stat info {};
        // stat follows symbolic links, so a link to a regular file counts as one.
        return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    Status create_folders(std::string_view path) override {
        return shell::gtk::make_folders(std::string(path));
    }

    Result<std::optional<std::string>> read_file(std::string_view path) override {
        const shell::gtk::FileDescriptor fd(
            ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            // A missing file is not an error: it comes back as an empty optional, while other open
            // failures carry the errno text.
            if (errno == ENOENT) return std::optional<std::string>();
            return make_error(errno_text(errno));
        }
        std::string bytes;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR) continue;
                return make_error(errno_text(errno));
            }
            if (got == 0) break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return std::optional<std::string>(std::move(bytes));
    }

    Status replace_file(std::string_view path, std::string_view bytes) override {
        return shell::gtk::replace_file(std::string(path), bytes);
    }

    std::string temp_folder() override {
        auto tmpdir = environment("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        return tmpdir && !tmpdir->empty() ? *tmpdir : std::string("/tmp");
    }

    Result<std::uint32_t> create_process(std::string_view program,
                                         const std::vector<std::string>& arguments) override {
        std::string program_text(program);
        std::vector<char*> argv;
        argv.push_back(program_text.data());
        // argv needs mutable char*, so the arguments are copied; the copies must outlive the
        // posix_spawn call.
        std::vector<std::string> copies(arguments);
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = shell::gtk::launch_environment();
        std::vector<char*> envp;
        for (auto& entry : variables) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int error =
            ::posix_spawn(&pid, program_text.c_str(), nullptr, nullptr, argv.data(), envp.data());
        if (error != 0) return make_error(errno_text(error));
        reap_in_background(pid);
        // The pid is returned as an unsigned 32-bit number.
        return static_cast<std::uint32_t>(pid);
    }

    Status open_url(std::string_view url) override {
        if (!open_url_) return make_error("no URL opener is available");
        return open_url_(url);
    }

    // Window placement on Linux belongs to the window manager; the browser's own size and position
    // arguments are all it gets.
    Status start_window_constraint(std::uint32_t) override { return Ok{}; }

  private:
    std::function<Status(std::string_view)> open_url_;
};

}  // namespace

std::unique_ptr<LauncherOs> make_system_launcher_os(
    std::function<Status(std::string_view)> open_url) {
    return std::make_unique<LinuxLauncherOs>(std::move(open_url));
}

}  // namespace corvane
