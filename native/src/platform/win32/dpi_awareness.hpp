#pragma once

namespace corvane::shell::win32 {

// Makes the process DPI aware as early as possible: per-monitor v2 where the system has it, then
// per-monitor, then system-wide.
void enable_dpi_awareness();

}  // namespace corvane::shell::win32
