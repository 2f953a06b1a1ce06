#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

// The start of the one line written when closing the program's last window ends the program, so
// that a log tells this end apart from Quit (which writes nothing) and from a crash.
inline constexpr std::string_view LAST_WINDOW_CLOSED = "the program's last window was closed";

// The labels of the program's windows, and the rule that the program ends with its last window.
// A backend keeps its own handles beside it and reports each window's life here.
class WindowBook {
  public:
    explicit WindowBook(std::function<void()> on_last_closed);

    enum class Creation {
        start,   // make the window
        join,    // one with this label is being made: the request joins that creation
        refuse,  // one with this label is open
    };
    // A request to create the window labelled `label`; `start` marks it as being made.
    Creation begin_creation(std::string_view label);
    // The creation begun for `label` has ended; `made` says whether the window now exists.
    void end_creation(std::string_view label, bool made);
    // A window made outside begin_creation joins the book.
    void opened(std::string label);
    bool is_open(std::string_view label) const;
    // The window labelled `label` is gone. When it was the last one, the program ends with one
    // diagnostic line saying so, unless the shell is closing every window on its way out.
    void closed(std::string_view label);
    // The window labelled `label` leaves the book without ending the program (a window that
    // failed after it was made, and whose place the fallback takes).
    void forget(std::string_view label);
    // While on, closing windows does not end the program (the shell's own clean-up).
    void set_closing_all(bool closing_all) { closing_all_ = closing_all; }

  private:
    std::vector<std::string> open_;
    // Making a window can run a nested event loop, so a second request for the same window can
    // arrive before the first has finished.
    std::vector<std::string> creating_;
    std::function<void()> on_last_closed_;
    bool closing_all_ = false;
};

}  // namespace corvane::shell
