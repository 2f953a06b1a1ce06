#pragma once

#include "shell/shell.hpp"

namespace corvane::shell::gtk {

// A modal dialog with the title, the text, an information icon and one OK button; returns once
// the user has dismissed it. Without a display nothing is shown.
void show_message_box(const MessageBox& box);

// Dismisses every open box, as an exit of the program does.
void close_message_boxes();

}  // namespace corvane::shell::gtk
