#pragma once

#include <string>
#include <string_view>

#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// One instance per logon: a named mutex marks the running instance, and a hidden window of a
// known class and title receives the hand-over of every later start.
class SingleInstanceGuard {
  public:
    SingleInstanceGuard() = default;
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // handed_over: another instance runs and has handled this start's working folder and
    // arguments. ready: this process goes on as an instance of its own.
    Result<BuildOutcome> claim(std::string_view identifier, SecondInstanceHandler handler);

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    Status create_window();

    SecondInstanceHandler handler_;
    std::wstring class_name_;
    std::wstring window_title_;
    bool class_registered_ = false;
    UniqueKernelHandle mutex_;
    UniqueWindow window_;
};

}  // namespace corvane::shell::win32
