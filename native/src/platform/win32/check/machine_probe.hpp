#pragma once

#include <string>

#include "check/machine_state.hpp"

namespace corvane::check::win32 {

// Looks at this machine and this user's session from outside the program, with the names and
// rules the program itself uses, and changes nothing: registry keys are opened for reading, files
// are read with every kind of sharing, the running instance only gets a WM_NULL, and a web view
// environment, where one is tried, lives in a temporary folder that is removed again.
// `program_folder` is where the program belongs (the check program is installed beside it).
MachineState probe_machine(const std::wstring& program_folder);

// Where the program is: `own_folder` when the program file is there (the check installed beside
// it), else the installation folder its Apps & features entry names (a check run from elsewhere,
// a technician's copy), else `own_folder`.
std::wstring program_folder_for(const std::wstring& own_folder);

// The version of Wine this runs on; empty on Windows.
std::string wine_version();

// "a.b.c.d" from the file's version information; empty when it has none.
std::string file_version(const std::wstring& path);

}  // namespace corvane::check::win32
