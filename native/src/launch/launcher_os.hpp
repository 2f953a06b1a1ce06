#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane {

// What the portal launcher needs from the operating system. The launch flow, discovery, command
// line, profile rules and Preferences merge are portable and talk to the system only through this;
// tests give it a fake. All paths and texts are UTF-8.
class LauncherOs {
  public:
    virtual ~LauncherOs() = default;

    // The variable's value; nothing when it is unset or its value is not valid Unicode.
    virtual std::optional<std::string> environment(std::string_view name) = 0;

    // True for a regular file or a link that leads to one; false for a folder, a missing path or a
    // path whose state cannot be read.
    virtual bool is_regular_file(std::string_view path) = 0;

    // Creates the folder and every missing folder above it; an existing folder is not an error.
    [[nodiscard]] virtual Status create_folders(std::string_view path) = 0;

    // The whole file; nothing when it does not exist; an error when it exists but cannot be read
    // (input/output error, sharing violation, a folder of that name).
    virtual Result<std::optional<std::string>> read_file(std::string_view path) = 0;

    // Replaces the file's content atomically: a sibling temporary file is written, flushed and
    // renamed over `path`. On failure the old file is untouched and the temporary file removed.
    [[nodiscard]] virtual Status replace_file(std::string_view path, std::string_view bytes) = 0;

    // The system's folder for temporary files.
    virtual std::string temp_folder() = 0;

    // Starts `program` with `arguments` (not including the program itself), inheriting the
    // environment, current folder and standard streams. Gives the new process's id; every handle
    // of it is already released. Nothing waits for the process.
    virtual Result<std::uint32_t> create_process(std::string_view program,
                                                 const std::vector<std::string>& arguments) = 0;

    // Hands the address to the user's default handler and waits for the system's answer.
    [[nodiscard]] virtual Status open_url(std::string_view url) = 0;

    // Starts the detached thread that holds the new browser's windows to the app window's shape.
    [[nodiscard]] virtual Status start_window_constraint(std::uint32_t process_id) = 0;
};

}  // namespace corvane
