#pragma once

#include "platform/win32/win32_api.hpp"

#include <string>

#include "base/result.hpp"

namespace corvane::shell::win32 {

// Where the program takes libraries from. A library file dropped beside the program (a download
// folder) or into the working folder must never be loaded in place of the system's own.

// Limits every later library search of the process, including those the system's libraries make
// on the program's behalf, to the system folder. Call first thing at start. Fails when the system
// cannot restrict the search; the working folder is at least taken out of it then.
[[nodiscard]] Status restrict_library_search();

// A system library (`shcore.dll`, `ole32.dll`, …), from the system folder only. Null on failure,
// with the system's error code.
HMODULE load_system_library(const wchar_t* name);

// A library of the program's own, by the full path of its file; what it needs in turn comes from
// the system folder. A relative path is refused: it would be searched for.
HMODULE load_library_at(const std::wstring& full_path);

}  // namespace corvane::shell::win32
