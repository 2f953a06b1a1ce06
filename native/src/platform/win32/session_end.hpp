#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/win32/win32_api.hpp"

namespace corvane::shell::win32 {

// Windows asks a program to end through its top-level windows, hidden ones included: at logoff
// and shutdown with WM_QUERYENDSESSION and then WM_ENDSESSION; when an installer's Restart Manager
// needs the program's files (an upgrade, a removal) with the same pair marked ENDSESSION_CLOSEAPP,
// and then with WM_CLOSE. The program agrees every time and ends as Quit ends it, inside the
// handler: after WM_ENDSESSION the system may end the process at any moment, and a message box or
// a menu that is open runs a loop of its own that a quit message would not leave in time.

// What ends the program, given the line that says why. Set by the shell for the run of its
// message loop; while none is set, the requests get the system's default answers.
void set_end_on_request(std::function<void(const std::string& reason)> end);

// The answer to `message` when it asks the program to end (ending it first where it must), or
// nothing when the window handles the message as before. `close_ends` says whether a WM_CLOSE to
// this window ends the program (the hidden windows); the card's own close ends it by its rules.
std::optional<LRESULT> answer_end_request(UINT message, WPARAM wparam, LPARAM lparam,
                                          bool close_ends);

}  // namespace corvane::shell::win32
