#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "launch/launcher_os.hpp"
#include "launch/path_text.hpp"

namespace corvane {

// The Preferences document with the app window's placement stored under "browser" as both
// "window_placement" and "app_window_placement", written as compact JSON with every object's
// members sorted by key bytes. `existing` is the file's content, or nothing when there is no file.
// Content that is not a UTF-8 JSON object (a byte-order mark, trailing text, a zero byte anywhere,
// an array, null...) gives the fresh document that holds only the placement. Fails only when the
// document cannot be processed at all, so that the caller leaves the file alone.
Result<std::string> merge_window_placement(std::optional<std::string_view> existing);

// The same merge always made through a full parsed document. merge_window_placement takes a
// shortcut when the content is already in canonical form (as this program and the browser write
// it) and must give the same document as this.
Result<std::string> merge_window_placement_by_document(std::optional<std::string_view> existing);

// Reads "Preferences" in `default_dir`, merges the placement and replaces the file atomically.
// An existing file that cannot be read is left untouched and reported, as is a failed write.
[[nodiscard]] Status write_window_placement(LauncherOs& os, std::string_view default_dir,
                                            PathStyle style = NATIVE_PATH_STYLE);

}  // namespace corvane
