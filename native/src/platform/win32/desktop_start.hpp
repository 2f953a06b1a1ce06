#pragma once

#include <string>

#include "base/result.hpp"

namespace corvane::shell::win32 {

// An instance started as administrator (elevated) must not start the user's programs (the
// browser, a mail program, the handler of a card's link) with its own rights: anything in the
// session can ask it to through a hand-over or a click, and an elevated browser on a profile the
// user can write is a way up for whoever writes there. Such an instance asks the desktop's shell
// (Explorer) to start them instead, which does so with its own, normal token.

// Whether this process runs with more rights than the desktop's shell: elevated while the shell is
// not, or elevated with no shell to compare with yet. Kept once known. Working it out may call
// into another process through COM, which is refused while a message sent from another thread
// waits for its answer (RPC_E_CANTCALLOUT_ININPUTSYNCCALL): ask it first outside such a message.
bool runs_above_desktop();

// The same holds for start_through_desktop: a handler of a sent message answers it first.

// Asks the desktop's shell to start `file` (a program or an address) with `parameters` (a command
// line's arguments, quoted; empty for an address), as the user would from Explorer. The shell
// starts it in its own time: nothing says which process it became. Fails, and starts nothing,
// when there is no desktop shell to ask (another shell, a RemoteApp session).
[[nodiscard]] Status start_through_desktop(const std::wstring& file,
                                           const std::wstring& parameters);

}  // namespace corvane::shell::win32
