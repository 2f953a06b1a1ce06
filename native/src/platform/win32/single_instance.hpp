#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/unique_handle.hpp"
#include "shell/shell.hpp"

namespace corvane::shell::win32 {

// One instance per logon: a named mutex marks the running instance, and a hidden window of a
// known class and title receives the hand-over of every later start.
//
// A later start waits a bounded time. The running instance answers 1 only when its handler took
// the hand-over; an instance on its way out answers 0, then destroys its window and releases the
// mutex, so that a start arriving meanwhile either was handled or takes the mutex over and runs
// as the instance itself. An instance that does not answer in time is left alone: the start
// says so on standard error and ends as after a hand-over. So does a start that may not open the
// mutex of an instance with more rights than its own and finds no window that takes it.
// Whether an instance runs in this logon (or is still ending): its mutex exists.
bool instance_is_running(std::string_view identifier);

class SingleInstanceGuard {
  public:
    SingleInstanceGuard() = default;
    // Stops taking hand-overs, then releases the mutex. Runs on the thread that claimed, which
    // owns the mutex.
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // handed_over: another instance runs and has handled this start's working folder and
    // arguments, or it did not answer in time (a line on standard error says so). ready: this
    // process goes on as the instance, and receives later hand-overs.
    Result<BuildOutcome> claim(std::string_view identifier, SecondInstanceHandler handler);

    // While `when` says so, a hand-over is answered as taken before its handler runs, so that the
    // handler may call into other processes through COM (not possible while the start waits for
    // the answer). The start then ends while the ticket list is still being opened.
    void answer_before_handling(std::function<bool()> when) { answer_first_ = std::move(when); }

    // While held, hand-overs are turned away as by an instance still starting: their starts look
    // again until their bound.
    void hold_hand_overs(bool held) { held_ = held; }

    // Once the event loop has ended: hand-overs already waiting and any still to come are turned
    // away, and the window is destroyed. The mutex stays held until the guard is destroyed, so a
    // start waiting meanwhile takes it over only after this instance has cleaned up. Idempotent.
    void stop_taking_hand_overs();

  private:
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam,
                                        LPARAM lparam) noexcept;
    Status create_window();

    SecondInstanceHandler handler_;
    std::function<bool()> answer_first_;
    bool held_ = false;
    std::wstring class_name_;
    std::wstring window_title_;
    bool class_registered_ = false;
    bool owns_mutex_ = false;
    UniqueKernelHandle mutex_;
    UniqueWindow window_;
};

}  // namespace corvane::shell::win32
