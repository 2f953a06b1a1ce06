#pragma once

#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// A modal box with an information icon, one OK button and no owner. A box that cannot be shown is
// skipped silently.
void show_message_box(const MessageBox& box);

}  // namespace corvane::shell::win32
