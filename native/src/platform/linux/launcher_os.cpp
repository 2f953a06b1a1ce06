#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

extern char** environ;

namespace corvane {
namespace {

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result: on some file systems a failed write shows only here.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status make_folder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return Ok{};
    const int error = errno;
    if (error == EEXIST) return is_folder(path) ? Status(Ok{}) : make_error(errno_text(ENOTDIR));
    if (error != ENOENT) return make_error(errno_text(error));
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return make_error(errno_text(error));
    parent.resize(slash);
    if (auto made = make_folder(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return Ok{};
    return make_error(errno_text(errno));
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return make_error(errno_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Ok{};
}

// The sibling temporary file that replace_file writes before renaming it over `target`.
std::string temporary_name(const std::string& target, pid_t pid, unsigned number) {
    return target + ".tmp-" + std::to_string(pid) + "-" + std::to_string(number);
}

// The writer's process id when `name` is one of our temporary names for `base`, else 0.
pid_t temporary_owner(std::string_view name, std::string_view base) {
    const std::string prefix = std::string(base) + ".tmp-";
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash > 9 || dash + 1 >= name.size()) return 0;
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

// A writer killed between creating its temporary file and renaming it leaves the file behind.
// Removes those of `target` whose writing process no longer exists; a temporary of a process that
// is still running (a concurrent write) is never touched. Best effort: nothing here can fail the
// write that has already succeeded.
void remove_stale_temporaries(const std::string& target) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing.get())) {
        const pid_t owner = temporary_owner(entry->d_name, base);
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            stale.emplace_back(entry->d_name);
        }
    }
    for (const auto& name : stale) ::unlink((folder + name).c_str());
}

// A started process must be reaped, or it stays behind as a zombie for as long as the tray
// program runs. Nobody looks at the status.
void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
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
        if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
        return std::string(value);
    }

    bool is_regular_file(std::string_view path) override {
        struct stat info {};
        return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }

    Status create_folders(std::string_view path) override { return make_folder(std::string(path)); }

    Result<std::optional<std::string>> read_file(std::string_view path) override {
        FileDescriptor fd(::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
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
        static std::atomic<unsigned> counter{0};
        const std::string target(path);
        std::string temporary;
        int fd_value = -1;
        for (int tries = 0; tries < 100 && fd_value < 0; ++tries) {
            temporary = temporary_name(target, ::getpid(), counter.fetch_add(1));
            fd_value = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_value < 0 && errno != EEXIST) return make_error(errno_text(errno));
        }
        if (fd_value < 0) return make_error(errno_text(EEXIST));
        FileDescriptor fd(fd_value);
        Status status = write_all(fd.get(), bytes);
        if (status && ::fsync(fd.get()) != 0) status = make_error(errno_text(errno));
        if (fd.close() != 0 && status) status = make_error(errno_text(errno));
        if (status && ::rename(temporary.c_str(), target.c_str()) != 0) {
            status = make_error(errno_text(errno));
        }
        if (!status) {
            ::unlink(temporary.c_str());
            return status;
        }
        remove_stale_temporaries(target);
        return status;
    }

    std::string temp_folder() override {
        auto tmpdir = environment("TMPDIR");
        return tmpdir && !tmpdir->empty() ? *tmpdir : std::string("/tmp");
    }

    Result<std::uint32_t> create_process(std::string_view program,
                                         const std::vector<std::string>& arguments) override {
        std::string program_text(program);
        std::vector<char*> argv;
        argv.push_back(program_text.data());
        std::vector<std::string> copies(arguments);
        for (auto& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error =
            ::posix_spawn(&pid, program_text.c_str(), nullptr, nullptr, argv.data(), environ);
        if (error != 0) return make_error(errno_text(error));
        reap_in_background(pid);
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
