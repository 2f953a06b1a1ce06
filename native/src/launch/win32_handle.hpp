#pragma once

#include <windows.h>

#include <utility>

namespace corvane {

// Owns one system resource and releases it exactly once.
template <class T, class Traits>
class UniqueResource {
  public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    ~UniqueResource() { reset(); }
    UniqueResource(UniqueResource&& other) noexcept
        : value_(std::exchange(other.value_, Traits::invalid())) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, Traits::invalid());
        }
        return *this;
    }
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;

    T get() const { return value_; }
    bool valid() const { return Traits::is_valid(value_); }
    void reset() {
        if (Traits::is_valid(value_)) Traits::release(value_);
        value_ = Traits::invalid();
    }

  private:
    T value_ = Traits::invalid();
};

// Kernel handles: some functions signal failure with null, others with INVALID_HANDLE_VALUE.
struct KernelHandleTraits {
    static HANDLE invalid() { return nullptr; }
    static bool is_valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void release(HANDLE h) { ::CloseHandle(h); }
};

using UniqueHandle = UniqueResource<HANDLE, KernelHandleTraits>;

}  // namespace corvane
