#pragma once

#include <glib-object.h>

#include <utility>

namespace corvane::card_module {

// Owns one reference to a GObject.
template <class T>
class GObjectRef {
  public:
    GObjectRef() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    explicit GObjectRef(T* owned) : object_(owned) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) reset(std::exchange(other.object_, nullptr));
        return *this;
    }
    ~GObjectRef() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset(T* owned = nullptr) {
        if (object_ != nullptr) g_object_unref(object_);
        object_ = owned;
    }

  private:
    T* object_ = nullptr;
};

}  // namespace corvane::card_module
