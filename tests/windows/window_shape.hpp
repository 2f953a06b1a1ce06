#pragma once

// A window's rectangle and style as JSON: the fake browser records its windows' first shapes this
// way and the launcher test compares them with their shapes later.

#include <windows.h>

#include <cstdint>
#include <nlohmann/json.hpp>

namespace corvane::testing {

inline nlohmann::json window_shape(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return {{"rect", {r.left, r.top, r.right, r.bottom}},
            {"style", static_cast<std::uint32_t>(::GetWindowLongW(hwnd, GWL_STYLE))}};
}

}  // namespace corvane::testing
