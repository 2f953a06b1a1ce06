#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::gtk {

// An open file descriptor, closed with its owner.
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

// The system's text for an errno value.
std::string errno_text(int code);

// Creates the folder and every missing folder above it; an existing folder is not an error.
Status make_folders(const std::string& path);

// Replaces the file at `path` with `bytes`: a sibling temporary file is written, flushed and
// renamed over the target, so the target is either the old file or the new one, never a part. On
// failure the temporary file is removed.
Status replace_file(const std::string& path, std::string_view bytes);

// The absolute path of the running program.
Result<std::string> running_program_path();

}  // namespace corvane::shell::gtk
