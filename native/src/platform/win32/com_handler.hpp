#pragma once

// Small COM helpers for the web view: an owning interface pointer, a CoTaskMem string owner and a
// callback object implementing one of the runtime's single-method handler interfaces.

#include "platform/win32/win32_api.hpp"

#include <objbase.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "platform/win32/com_runtime.hpp"

namespace corvane::shell::win32 {

template <class T>
class ComRef {
  public:
    ComRef() = default;
    explicit ComRef(T* adopted) : ptr_(adopted) {}
    ComRef(const ComRef& other) : ptr_(other.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    ComRef& operator=(ComRef other) {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~ComRef() {
        if (ptr_) ptr_->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For out parameters: releases what is held and hands out the slot.
    T** put() {
        if (ptr_) ptr_->Release();
        ptr_ = nullptr;
        return &ptr_;
    }
    // Takes a reference to a pointer the caller does not own.
    static ComRef share(T* borrowed) {
        if (borrowed) borrowed->AddRef();
        return ComRef(borrowed);
    }

  private:
    T* ptr_ = nullptr;
};

// An out string the runtime allocated with CoTaskMemAlloc.
class CoTaskString {
  public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { free_co_task_memory(text_); }
    LPWSTR* put() {
        free_co_task_memory(text_);
        text_ = nullptr;
        return &text_;
    }
    std::wstring value() const { return text_ ? std::wstring(text_) : std::wstring(); }

  private:
    LPWSTR text_ = nullptr;
};

// Reference counting and QueryInterface for an object of ours implementing `Interface`; it answers
// for IUnknown and `iid` only, and deletes itself with its last reference.
template <class Interface>
class ComObject : public Interface {
  public:
    explicit ComObject(const GUID& iid) : iid_(iid) {}
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    ULONG references() const { return references_; }

  private:
    GUID iid_;
    std::atomic<ULONG> references_{1};
};

// Implements `Interface` (IUnknown plus one Invoke method) with a callback. Nothing may escape to
// the runtime: an exception in the callback becomes E_FAIL.
template <class Interface, class... Args>
class ComHandler final : public ComObject<Interface> {
  public:
    using Callback = std::function<HRESULT(Args...)>;
    ComHandler(const GUID& iid, Callback callback)
        : ComObject<Interface>(iid), callback_(std::move(callback)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return callback_ ? callback_(args...) : S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }

  private:
    Callback callback_;
};

// A handler object owned by the returned reference.
template <class Interface, class... Args>
ComRef<Interface> make_handler(const GUID& iid, std::function<HRESULT(Args...)> callback) {
    return ComRef<Interface>(new ComHandler<Interface, Args...>(iid, std::move(callback)));
}

}  // namespace corvane::shell::win32
