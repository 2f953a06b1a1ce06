#pragma once

namespace corvane {

// The Linux program: start-up on the GTK shell, the card shown by its own process. Gives the
// process's exit status.
int run_linux_program();

}  // namespace corvane
