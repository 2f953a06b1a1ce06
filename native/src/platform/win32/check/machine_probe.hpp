#pragma once

#include <string>

#include "check/machine_state.hpp"

namespace corvane::check::win32 {

// Looks at this machine and this user's session from outside the program, with the names and
// rules the program itself uses, and changes nothing: registry keys are opened for reading, files
// are read with every kind of sharing, the running instance only gets a WM_NULL, and a web view
// environment, where one is tried, lives in a temporary folder that is removed again.
// Where the installed program is, and how the check found that out.
struct ProgramPlace {
    std::wstring folder;
    std::string found_by;
};
MachineState probe_machine(const ProgramPlace& place);

// The file a package built without the web view loader installs beside the program instead, so
// that the check can tell a package's choice from a file gone missing.
inline constexpr wchar_t LOADER_LEFT_OUT_FILE[] = L"WebView2Loader.not-included.txt";

// The installed program's folder: the one its Apps & features entry names, whatever sits beside
// the check (a technician's copy on a stick); else `own_folder` when the program file is there;
// else the folder the package installs into.
ProgramPlace program_place(const std::wstring& own_folder);

// The version of Wine this runs on; empty on Windows.
std::string wine_version();

// "a.b.c.d" from the file's version information; empty when it has none.
std::string file_version(const std::wstring& path);

}  // namespace corvane::check::win32
