#pragma once

#include "platform/win32/win32_api.hpp"

#include <objidl.h>

namespace corvane::shell::win32 {

// COM and stream functions for the web view, from ole32.dll and shlwapi.dll. Both are loaded on
// first use only: most runs never open the card, and the tray starts faster without them.

// CoInitializeEx for a single-threaded apartment on the calling thread.
HRESULT initialize_com_apartment();
// CoTaskMemFree.
void free_co_task_memory(void* memory);
// SHCreateMemStream: a stream over a copy of the bytes, readable from any thread. Null on failure.
IStream* create_memory_stream(const BYTE* bytes, UINT size);

}  // namespace corvane::shell::win32
