/*
 * Keeps the labels of open windows and of windows being made in two lists, and ends the program
 * when the last open label is reported closed. A creation runs begin_creation, then end_creation.
 * forget removes a label without ending anything.
 */
#include "shell/window_book.hpp"

#include <algorithm>
#include <string>

#include "base/diagnostics.hpp"

namespace corvane::shell {
namespace {

bool holds(const std::vector<std::string>& labels, std::string_view label) {
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

// Removes only the first match, so a label added twice stays once.
void drop_one(std::vector<std::string>& labels, std::string_view label) {
    const auto found = std::find(labels.begin(), labels.end(), label);
    if (found != labels.end()) labels.erase(found);
}

}  // namespace

WindowBook::WindowBook(std::function<void()> on_last_closed)
    : on_last_closed_(std::move(on_last_closed)) {}

WindowBook::Creation WindowBook::begin_creation(std::string_view label) {
    if (holds(open_, label)) return Creation::refuse;
    if (holds(creating_, label)) return Creation::join;
    creating_.emplace_back(label);
    return Creation::start;
}

void WindowBook::end_creation(std::string_view label, bool made) {
    drop_one(creating_, label);
    // A failed creation leaves no trace: the label leaves creating_ and never enters open_, so a
    // later request starts afresh.
    if (made) open_.emplace_back(label);
}

void WindowBook::opened(std::string label) {
    open_.push_back(std::move(label));
}

bool WindowBook::is_open(std::string_view label) const {
    return holds(open_, label);
}

void WindowBook::forget(std::string_view label) {
    drop_one(open_, label);
}

void WindowBook::closed(std::string_view label) {
    // An unknown or already forgotten label is ignored, so a repeated report cannot end the
    // program.
    if (!holds(open_, label)) return;
    drop_one(open_, label);
    if (!open_.empty() || closing_all_) return;
    write_diagnostic(std::string(LAST_WINDOW_CLOSED) + " (" + std::string(label) +
                     "): the program ends");
    if (on_last_closed_) on_last_closed_();
}

}  // namespace corvane::shell
