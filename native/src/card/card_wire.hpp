#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"

namespace corvane {

// What a program hands the process that shows its card window: the window's settings and icon,
// as the first line on the socket between them.
struct CardLaunch {
    shell::WindowSettings window;
    shell::RgbaImage icon;  // empty: none
};

nlohmann::json encode_card_launch(const shell::WindowSettings& window,
                                  const shell::RgbaImage* icon);
// The launch as sent, or why it cannot be one (a field missing or of the wrong kind, a size out of
// range, an icon whose pixels do not match its size).
Result<CardLaunch> decode_card_launch(const nlohmann::json& message);

}  // namespace corvane
