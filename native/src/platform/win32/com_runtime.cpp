#include "platform/win32/com_runtime.hpp"

#include "platform/win32/library_loading.hpp"

namespace corvane::shell::win32 {
namespace {

// Resolves `name` from `module` once; the module stays loaded for the life of the process.
template <class Function>
Function resolve(const wchar_t* module, const char* name) {
    const HMODULE loaded = load_system_library(module);
    if (loaded == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(loaded, name)));
}

}  // namespace

HRESULT initialize_com_apartment() {
    using Initialize = HRESULT(WINAPI*)(void*, DWORD);
    static const auto initialize = resolve<Initialize>(L"ole32.dll", "CoInitializeEx");
    if (initialize == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

void free_co_task_memory(void* memory) {
    using Free = void(WINAPI*)(void*);
    static const auto free_memory = resolve<Free>(L"ole32.dll", "CoTaskMemFree");
    if (memory != nullptr && free_memory != nullptr) free_memory(memory);
}

IStream* create_memory_stream(const BYTE* bytes, UINT size) {
    using Create = IStream*(WINAPI*)(const BYTE*, UINT);
    // Exported by ordinal 12 only on systems before Vista; by name everywhere we run.
    static const auto create = resolve<Create>(L"shlwapi.dll", "SHCreateMemStream");
    return create != nullptr ? create(bytes, size) : nullptr;
}

HRESULT create_com_instance(REFCLSID type, DWORD context, REFIID interface_id, void** result) {
    using Create = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
    static const auto create = resolve<Create>(L"ole32.dll", "CoCreateInstance");
    if (create == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    return create(type, nullptr, context, interface_id, result);
}

BSTR allocate_bstr(const wchar_t* text) {
    using Allocate = BSTR(WINAPI*)(const OLECHAR*);
    static const auto allocate = resolve<Allocate>(L"oleaut32.dll", "SysAllocString");
    return allocate != nullptr ? allocate(text) : nullptr;
}

void free_bstr(BSTR text) {
    using Free = void(WINAPI*)(BSTR);
    static const auto free_string = resolve<Free>(L"oleaut32.dll", "SysFreeString");
    if (text != nullptr && free_string != nullptr) free_string(text);
}

}  // namespace corvane::shell::win32
