#pragma once

#include <cstdint>

#include "base/result.hpp"

namespace corvane {

// Starts a detached thread that runs the window constraint on the real window system for the
// browser process `process_id`. Fails only when the thread cannot be created.
[[nodiscard]] Status start_window_constraint_thread(std::uint32_t process_id);

}  // namespace corvane
