/*
 * Test double for AppActions: each of the three callbacks appends one "<action> <argument>" line
 * to calls, and the clipboard callback fails with clipboard_error when that is set. The lambdas
 * capture this, so an instance must stay where it is while actions is in use.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace corvane::testing {

// AppActions that record each call as "<action> <argument>".
struct RecordingActions {
    std::vector<std::string> calls;
    std::optional<std::string> clipboard_error;
    AppActions actions{
        .launch_portal_page =
            [this](std::string_view url) { calls.push_back("launch " + std::string(url)); },
        .open_in_default_browser =
            [this](std::string_view url) { calls.push_back("open " + std::string(url)); },
        .set_clipboard_text = [this](std::string_view text) -> Status {
            calls.push_back("copy " + std::string(text));
            // The copy is recorded before any failure is returned, so tests see the attempt either
            // way.
            if (clipboard_error) return Error{*clipboard_error};
            return Ok{};
        },
    };
};

}  // namespace corvane::testing
