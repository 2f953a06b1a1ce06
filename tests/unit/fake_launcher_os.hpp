/*
 * Answers every launcher system query from public maps and sets that a test fills beforehand and
 * inspects afterwards. Lookups never fail, except read_file for a path listed in `unreadable`,
 * which takes precedence over `files`; a path in neither map reads as an absent file, not an
 * error. Each changing action appends its line to `calls` before checking its optional error, so a
 * failed action is still logged. create_process copies `files` before that check, so the snapshot
 * exists even when the start fails.
 */
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "launch/launcher_os.hpp"

namespace corvane::testing {

// A launcher OS made of maps: environment, files and folders, and failures to inject. Every
// action that changes something is recorded in `calls`, in order; the files as they stood when the
// last process started are kept as well.
class FakeLauncherOs final : public LauncherOs {
  public:
    std::map<std::string, std::string> env;
    std::set<std::string> regular_files;
    std::map<std::string, std::string> files;       // contents, by path
    std::map<std::string, std::string> unreadable;  // path -> read error
    std::string temp = "TMP";

    // While one of these holds a message, the matching action fails with it; while it is empty,
    // the action succeeds and, for folders and files, updates the maps.
    std::optional<std::string> create_folders_error;
    std::optional<std::string> replace_error;
    std::optional<std::string> process_error;
    std::optional<std::string> open_url_error;
    std::optional<std::string> constraint_error;
    // Returned unchanged by every successful start, so a test can expect "constrain 4242" after a
    // launch.
    std::uint32_t next_process_id = 4242;

    // Lets a test count how many candidates were checked before an answer was found.
    std::vector<std::string> probed;  // every is_regular_file question, in order
    std::vector<std::string> calls;
    std::set<std::string> folders;  // made by create_folders
    std::map<std::string, std::string> files_at_process_start;

    std::optional<std::string> environment(std::string_view name) override {
        auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    }

    bool is_regular_file(std::string_view path) override {
        probed.emplace_back(path);
        return regular_files.contains(std::string(path));
    }

    Status create_folders(std::string_view path) override {
        calls.push_back("create_folders " + std::string(path));
        if (create_folders_error) return make_error(*create_folders_error);
        folders.emplace(path);
        return Ok{};
    }

    Result<std::optional<std::string>> read_file(std::string_view path) override {
        if (auto it = unreadable.find(std::string(path)); it != unreadable.end()) {
            return make_error(it->second);
        }
        auto it = files.find(std::string(path));
        // A missing file is an empty optional rather than an error.
        if (it == files.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }

    Status replace_file(std::string_view path, std::string_view bytes) override {
        calls.push_back("replace " + std::string(path));
        if (replace_error) return make_error(*replace_error);
        files[std::string(path)] = std::string(bytes);
        return Ok{};
    }

    std::string temp_folder() override { return temp; }

    Result<std::uint32_t> create_process(std::string_view program,
                                         const std::vector<std::string>& arguments) override {
        std::string call = "create_process " + std::string(program);
        // Arguments are joined with " | " so the whole command line can be compared as one string.
        for (const auto& a : arguments) call += " | " + a;
        calls.push_back(call);
        // Taken before the error check, so even a failed start leaves a record of the files at
        // that moment.
        files_at_process_start = files;
        if (process_error) return make_error(*process_error);
        return next_process_id;
    }

    Status open_url(std::string_view url) override {
        calls.push_back("open_url " + std::string(url));
        if (open_url_error) return make_error(*open_url_error);
        return Ok{};
    }

    Status start_window_constraint(std::uint32_t process_id) override {
        calls.push_back("constrain " + std::to_string(process_id));
        if (constraint_error) return make_error(*constraint_error);
        return Ok{};
    }
};

}  // namespace corvane::testing
