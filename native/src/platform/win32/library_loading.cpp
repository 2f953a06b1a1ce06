#include "platform/win32/library_loading.hpp"

#include "platform/win32/win32_text.hpp"

namespace corvane::shell::win32 {
namespace {

// "C:\…" or "\\server\…": a path the loader takes as it is, without searching.
bool is_full_path(const std::wstring& path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool unc = path.size() >= 3 && path[0] == L'\\' && path[1] == L'\\';
    return drive || unc;
}

}  // namespace

Status restrict_library_search() {
    // Takes the working folder out of the classic search order, should the call below fail.
    SetDllDirectoryW(L"");
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return Error{last_error_text()};
    return Ok{};
}

HMODULE load_system_library(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

HMODULE load_library_at(const std::wstring& full_path) {
    if (!is_full_path(full_path)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(full_path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace corvane::shell::win32
