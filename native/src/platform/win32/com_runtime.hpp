#pragma once

#include "platform/win32/win32_api.hpp"

#include <objidl.h>
#include <oleauto.h>

namespace corvane::shell::win32 {

// COM, string and stream functions for the web view and the desktop's shell, from ole32.dll,
// oleaut32.dll and shlwapi.dll. All are loaded on first use only: most runs need none of them,
// and the tray starts faster without them.

// CoInitializeEx for a single-threaded apartment on the calling thread.
HRESULT initialize_com_apartment();
// CoTaskMemFree.
void free_co_task_memory(void* memory);
// SHCreateMemStream: a stream over a copy of the bytes, readable from any thread. Null on failure.
IStream* create_memory_stream(const BYTE* bytes, UINT size);
// CoCreateInstance.
HRESULT create_com_instance(REFCLSID type, DWORD context, REFIID interface_id, void** result);
// SysAllocString and SysFreeString, from oleaut32.dll. Null when the string cannot be made.
BSTR allocate_bstr(const wchar_t* text);
void free_bstr(BSTR text);

}  // namespace corvane::shell::win32
