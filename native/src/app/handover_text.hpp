#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Tag of the message that carries a second start's hand-over to the running instance.
inline constexpr unsigned HANDOVER_MESSAGE_TAG = 1542;

struct HandOver {
    std::string working_directory;
    std::vector<std::string> arguments;

    bool operator==(const HandOver&) const = default;
};

// The working directory and the arguments joined by "|", followed by one zero byte (part of the
// result). "|" is not escaped: one inside a piece splits it on the receiving side.
std::string compose_handover_text(std::string_view working_directory,
                                  const std::vector<std::string>& arguments);

// Reads a received hand-over. `payload` is exactly the bytes that arrived: reading stops at the
// first zero byte or at its end, whichever comes first, since the sender may be any process and
// need not end its text with a zero. Invalid UTF-8 becomes U+FFFD; the first piece is the working
// directory, the others are the arguments.
HandOver parse_handover_text(std::string_view payload);

}  // namespace corvane
