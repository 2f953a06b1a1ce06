#pragma once

// Writing the sources that the build-time generators make. Header-only: each generator is a
// program of its own.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane::tools {

// Writes `text` beside `target` and renames it over, so that an interrupted run never leaves a
// half-written source behind. Nothing on success; otherwise what failed, for the build log.
// A target that already holds `text` is left alone, so that a run that changes nothing makes
// nothing that depends on it build again.
[[nodiscard]] inline std::optional<std::string> write_generated_file(
    const std::filesystem::path& target, std::string_view text) {
    {
        std::ifstream existing(target, std::ios::binary);
        if (existing) {
            const std::string old_text((std::istreambuf_iterator<char>(existing)),
                                       std::istreambuf_iterator<char>());
            if (old_text == text) return std::nullopt;
        }
    }
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) return "cannot write " + temporary.string();
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) return "cannot write " + target.string();
    return std::nullopt;
}

}  // namespace corvane::tools
