#pragma once

// The Windows headers, as every file of this backend includes them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The system's MessageBox macro would otherwise rename the shell's MessageBox record.
#undef MessageBox
