#pragma once

#include "app/app.hpp"

namespace corvane {

// The program's actions bound to this platform's launcher, URL opener and clipboard.
AppActions make_program_actions(shell::Shell& shell);

}  // namespace corvane
