#pragma once

namespace corvane {

// The Linux program: start-up on the GTK shell, the card made by its module. Gives the process's
// exit status.
int run_linux_program();

}  // namespace corvane
