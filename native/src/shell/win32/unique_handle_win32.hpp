#pragma once

#include "win32_api.hpp"

#include <utility>

namespace corvane::shell::win32 {

// Owns one OS handle and releases it with `Release` when it goes out of scope. `Invalid` is the
// value that means "no handle" for this kind (null for most, INVALID_HANDLE_VALUE for files).
template <class T, auto Release, T Invalid = T{}>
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
    explicit operator bool() const { return handle_ != Invalid; }
    [[nodiscard]] T release() { return std::exchange(handle_, Invalid); }
    void reset(T handle = Invalid) {
        const T old = std::exchange(handle_, handle);
        if (old != Invalid) Release(old);
    }

  private:
    T handle_ = Invalid;
};

using UniqueKernelHandle = UniqueHandle<HANDLE, &CloseHandle>;
using UniqueKey = UniqueHandle<HKEY, &RegCloseKey>;
using UniqueWindow = UniqueHandle<HWND, &DestroyWindow>;
using UniqueIcon = UniqueHandle<HICON, &DestroyIcon>;
using UniqueMenu = UniqueHandle<HMENU, &DestroyMenu>;
inline void delete_bitmap(HBITMAP bitmap) {
    DeleteObject(bitmap);
}
using UniqueBitmap = UniqueHandle<HBITMAP, &delete_bitmap>;
using UniqueLocal = UniqueHandle<HLOCAL, &LocalFree>;

}  // namespace corvane::shell::win32
