// Files of a test's own on the real file system: a private temporary folder that goes with
// everything in it when the test ends, and whole-file reads and writes.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::test {

inline std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces the whole file with `bytes`, creating the folders above it.
inline void write_all(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A new folder under the system's temporary folder, named `prefix` and something unique.
class ScratchFolder {
  public:
    explicit ScratchFolder(std::string_view prefix) : path_(create(prefix)) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    static std::filesystem::path create(std::string_view prefix) {
#ifdef _WIN32
        wchar_t temp[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temp);
        static int counter = 0;
        const std::filesystem::path folder =
            std::filesystem::path(temp) /
            (std::wstring(prefix.begin(), prefix.end()) + L"-" +
             std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
        std::filesystem::create_directories(folder);
        return folder;
#else
        std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
        return ::mkdtemp(pattern.data());
#endif
    }

    std::filesystem::path path_;
};

}  // namespace corvane::test
