#pragma once

#include <utility>

#include "platform/win32/win32_api.hpp"

namespace corvane {

template <class T>
constexpr bool is_set_handle(T handle) {
    return handle != T{};
}

// Owns one OS handle and releases it with `Release` exactly once: when it goes out of scope or is
// replaced. `IsValid` tells a real handle from the kind's "no handle" values (null for most).
template <class T, auto Release, auto IsValid = &is_set_handle<T>>
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return handle_; }
    explicit operator bool() const { return IsValid(handle_); }
    [[nodiscard]] T release() { return std::exchange(handle_, T{}); }
    void reset(T handle = T{}) {
        const T old = std::exchange(handle_, handle);
        if (IsValid(old)) Release(old);
    }

  private:
    T handle_{};
};

// Kernel handles: some functions signal failure with null, others (files, snapshots) with
// INVALID_HANDLE_VALUE.
inline bool is_open_kernel_handle(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseHandle, &is_open_kernel_handle>;
using UniqueKey = UniqueHandle<HKEY, &RegCloseKey>;
using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIcon>;
using UniqueMenu = UniqueHandle<HMENU, &DestroyMenu>;
inline void delete_bitmap(HBITMAP bitmap) {
    DeleteObject(bitmap);
}
using UniqueBitmap = UniqueHandle<HBITMAP, &delete_bitmap>;
using UniqueLocal = UniqueHandle<HLOCAL, &LocalFree>;
using UniqueFind = UniqueHandle<HANDLE, &FindClose, &is_open_kernel_handle>;
using UniqueModule = UniqueHandle<HMODULE, &FreeLibrary>;

}  // namespace corvane
