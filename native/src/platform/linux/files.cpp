#include "platform/linux/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

namespace corvane::shell::gtk {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Error{errno_text(errno)};
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return Ok{};
}

}  // namespace

std::string errno_text(int code) {
    return std::generic_category().message(code);
}

Status make_folders(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return Ok{};
    const int error = errno;
    if (error == EEXIST) return is_folder(path) ? Status(Ok{}) : Error{errno_text(ENOTDIR)};
    if (error != ENOENT) return Error{errno_text(error)};
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return Error{errno_text(error)};
    parent.resize(slash);
    if (auto made = make_folders(parent); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return Ok{};
    return Error{errno_text(errno)};
}

Status replace_file(const std::string& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd_value = -1;
    for (int tries = 0; tries < 100 && fd_value < 0; ++tries) {
        temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        fd_value = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_value < 0 && errno != EEXIST) return Error{errno_text(errno)};
    }
    if (fd_value < 0) return Error{errno_text(EEXIST)};
    FileDescriptor fd(fd_value);
    Status status = write_all(fd.get(), bytes);
    if (status && ::fsync(fd.get()) != 0) status = Error{errno_text(errno)};
    if (fd.close() != 0 && status) status = Error{errno_text(errno)};
    if (status && ::rename(temporary.c_str(), path.c_str()) != 0) status = Error{errno_text(errno)};
    if (!status) ::unlink(temporary.c_str());
    return status;
}

Result<std::string> running_program_path() {
    std::string path(4096, '\0');
    while (true) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return Error{errno_text(errno)};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace corvane::shell::gtk
