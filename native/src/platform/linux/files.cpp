/*
 * File helpers for the GTK shell: errno text, recursive folder creation, all-or-nothing file
 * replacement and the running program's path. replace_file writes a sibling temporary named by
 * temporary_name, flushes, closes and renames it over the target. After a successful rename,
 * remove_stale_temporaries lists the target's folder and uses temporary_owner to find temporaries
 * of that target whose writing process has died, then deletes them. A process's own temporaries
 * and those of live processes are left in place.
 */
#include "platform/linux/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace corvane::shell::gtk {
namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The sibling temporary file that replace_file writes before renaming it over `target`.
std::string temporary_name(const std::string& target, pid_t pid, unsigned number) {
    // For "/x/conf.json", process 1234 and number 7 this gives "/x/conf.json.tmp-1234-7".
    return target + ".tmp-" + std::to_string(pid) + "-" + std::to_string(number);
}

// The writer's process id when `name` is one of our temporary names for `base`, else 0.
pid_t temporary_owner(std::string_view name, std::string_view base) {
    const std::string prefix = std::string(base) + ".tmp-";
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    // Rejects an empty process id (dash 0), one longer than nine digits (a missing dash gives npos
    // and fails too), and a name with nothing after the dash.
    if (dash == 0 || dash > 9 || dash + 1 >= name.size()) return 0;
    const auto digits = [](std::string_view text) {
        return text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // Both parts must be all digits: "conf.json.tmp-1234-7" yields 1234, "conf.json.tmp-12a-7"
    // yields 0.
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1))) return 0;
    // At most nine digits, so stol cannot overflow. A process id of 0 is read as "not ours" by the
    // caller.
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

// A writer killed between creating its temporary file and renaming it leaves the file behind.
// Removes those of `target` whose writing process no longer exists; a temporary of a process that
// is still running (a concurrent write) is never touched. Best effort: nothing here can fail the
// write that has already succeeded.
void remove_stale_temporaries(const std::string& target) {
    const auto slash = target.find_last_of('/');
    // A bare file name is looked for in the current folder.
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return;
    // Names are collected first and removed after the listing ends. readdir's output is
    // unspecified for entries removed while it runs.
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing.get())) {
        const pid_t owner = temporary_owner(entry->d_name, base);
        // kill with signal 0 only probes. Only ESRCH (no such process) marks a file stale; EPERM
        // means the process exists under another user, so its file stays.
        if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) {
            stale.emplace_back(entry->d_name);
        }
    }
    // A failed unlink is ignored.
    for (const auto& name : stale) ::unlink((folder + name).c_str());
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes; the loop continues with the rest and retries
        // after EINTR.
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
    // A non-folder already at `path` is reported as ENOTDIR.
    if (error == EEXIST) return is_folder(path) ? Status(Ok{}) : Error{errno_text(ENOTDIR)};
    // Only ENOENT (a missing parent) leads to building the folders above.
    if (error != ENOENT) return Error{errno_text(error)};
    std::string parent = path;
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    const auto slash = parent.find_last_of('/');
    // With no slash, or only the root slash, there is no parent to create, and the first error
    // stands.
    if (slash == std::string::npos || slash == 0) return Error{errno_text(error)};
    parent.resize(slash);
    if (auto made = make_folders(parent); !made) return made;
    // Also accepts a folder that appeared between the two mkdir calls.
    if (::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(path))) return Ok{};
    return Error{errno_text(errno)};
}

Status replace_file(const std::string& path, std::string_view bytes) {
    // Shared by all calls and threads in the process, so two writers in one process never pick the
    // same name.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd_value = -1;
    // O_EXCL refuses a name that exists; the loop moves to the next number, up to 100 tries. Any
    // other open error ends the call at once.
    for (int tries = 0; tries < 100 && fd_value < 0; ++tries) {
        temporary = temporary_name(path, ::getpid(), counter.fetch_add(1));
        fd_value = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_value < 0 && errno != EEXIST) return Error{errno_text(errno)};
    }
    if (fd_value < 0) return Error{errno_text(EEXIST)};
    FileDescriptor fd(fd_value);
    Status status = write_all(fd.get(), bytes);
    // Each step runs only if every earlier one succeeded. close always runs, but its failure
    // replaces the status only when nothing failed before.
    if (status && ::fsync(fd.get()) != 0) status = Error{errno_text(errno)};
    if (fd.close() != 0 && status) status = Error{errno_text(errno)};
    // The temporary sits beside the target in the same folder, so rename swaps the file in one
    // step.
    if (status && ::rename(temporary.c_str(), path.c_str()) != 0) status = Error{errno_text(errno)};
    if (!status) {
        ::unlink(temporary.c_str());
        return status;
    }
    // Stale files are swept only after the target is in place.
    remove_stale_temporaries(path);
    return status;
}

Result<std::string> running_program_path() {
    std::string path(4096, '\0');
    while (true) {
        // readlink writes no terminating zero and cuts the path to the buffer size.
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return Error{errno_text(errno)};
        // A result filling the whole buffer may be cut short, so the buffer doubles (4096, 8192,
        // ...) and the read is repeated.
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace corvane::shell::gtk
