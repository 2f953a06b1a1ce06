// The hand-over text between a second start and the running instance. Whatever bytes arrive,
// reading gives valid UTF-8 pieces, one more than the bars before the first zero byte; a text the
// program composed itself from valid pieces without bars or zero bytes gives them back exactly.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/handover_text.hpp"
#include "fuzz/oracle.hpp"

namespace {

using namespace corvane;
namespace ref = corvane::fuzz::utf8_reference;
using fuzz::expect;

bool survives(const std::string& piece) {
    return ref::is_valid(piece) && piece.find('|') == std::string::npos &&
           piece.find('\0') == std::string::npos;
}

// Checks what any received payload must give.
void check_received(std::string_view payload) {
    const HandOver read = parse_handover_text(payload);
    const std::string_view text = payload.substr(0, payload.find('\0'));
    expect(read.arguments.size() ==
               static_cast<std::size_t>(std::count(text.begin(), text.end(), '|')),
           "the pieces are not split at every bar", payload);
    expect(ref::is_valid(read.working_directory), "the folder is not valid UTF-8");
    std::string joined = read.working_directory;
    for (const auto& argument : read.arguments) {
        expect(ref::is_valid(argument), "an argument is not valid UTF-8");
        joined += '|';
        joined += argument;
    }
    // Valid text is taken as it is; nothing but ill-formed parts may change.
    if (ref::is_valid(text)) expect(joined == text, "valid text changed on the way", payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The raw bytes as a payload from any process.
    check_received(std::string_view(reinterpret_cast<const char*>(data), size));

    // The same bytes as the pieces of a start that hands over.
    FuzzedDataProvider provider(data, size);
    const std::string folder = provider.ConsumeRandomLengthString(260);
    std::vector<std::string> arguments;
    while (provider.remaining_bytes() > 0 && arguments.size() < 64) {
        arguments.push_back(provider.ConsumeRandomLengthString(200));
    }
    const std::string composed = compose_handover_text(folder, arguments);
    expect(!composed.empty() && composed.back() == '\0', "the composed text lacks its zero byte");
    check_received(composed);
    const bool all_survive =
        survives(folder) && std::all_of(arguments.begin(), arguments.end(), survives);
    if (all_survive) {
        const HandOver read = parse_handover_text(composed);
        expect(read.working_directory == folder, "the folder did not come back", folder);
        expect(read.arguments == arguments, "the arguments did not come back");
    }
    return 0;
}
