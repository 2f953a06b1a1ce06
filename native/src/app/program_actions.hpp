#pragma once

#include <memory>

#include "app/app.hpp"
#include "clipboard/clipboard.hpp"
#include "launch/launcher_os.hpp"

namespace corvane {

// The program's actions bound to a platform's launcher services (which hold its URL opener) and
// clipboard.
AppActions make_program_actions(std::shared_ptr<LauncherOs> launcher, ClipboardOs& clipboard);

}  // namespace corvane
