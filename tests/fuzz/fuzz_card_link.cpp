// What a card process sends the program: a byte stream cut into lines, each line read as a request,
// and its standard error, of which the last line is kept. Whatever bytes arrive, lines never pass
// their limit, a request that is taken reads back the same once written again, and the kept last
// line is valid UTF-8 within its bound, with no line feed, and exactly the last line when that was
// short, printable ASCII.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_wire.hpp"
#include "card/last_line.hpp"
#include "card/line_reader.hpp"
#include "fuzz/oracle.hpp"

namespace {

using namespace corvane;
using nlohmann::json;
namespace ref = corvane::fuzz::utf8_reference;
using fuzz::expect;

constexpr std::size_t MAX_LINE = 64;

json encode(const CardRequest& request) {
    switch (request.kind) {
        case CardRequest::Kind::hello:
            return {{"kind", "hello"}, {"version", request.version}};
        case CardRequest::Kind::page_call:
            return {{"kind", "message"},
                    {"call", request.call},
                    {"text", request.text},
                    {"url", request.url}};
        case CardRequest::Kind::open:
            return {{"kind", "open"}, {"url", request.url}};
        case CardRequest::Kind::closed:
            return {{"kind", "closed"}};
        case CardRequest::Kind::failed:
            return {{"kind", "failed"}, {"error", request.text}};
    }
    return {};
}

void check_request(const std::string& line) {
    const json message = json::parse(line, nullptr, false);
    const Result<CardRequest> request = decode_card_request(message);
    if (!request) {
        expect(!request.error().empty(), "a refusal without its reason");
        return;
    }
    const CardRequest& taken = request.value();
    const Result<CardRequest> again = decode_card_request(encode(taken));
    expect(again.ok(), "a request taken once is refused when written again", line);
    const CardRequest& back = again.value();
    expect(back.kind == taken.kind && back.version == taken.version && back.call == taken.call &&
               back.text == taken.text && back.url == taken.url,
           "a request changed on its way back", line);
    if (taken.kind == CardRequest::Kind::failed) {
        expect(taken.text.size() <= 300 && ref::is_valid(taken.text),
               "a failure's reason is not one short valid text", line);
    }
}

constexpr std::string_view BLANKS = " \t\r\v\f";

// The last line with text, from its definition: the last piece between line feeds that has
// something other than blanks in it (the unended rest included), as it came.
std::string last_piece_with_text(std::string_view bytes) {
    std::string last;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        const std::string_view piece = bytes.substr(start, end - start);
        if (piece.find_first_not_of(BLANKS) != std::string_view::npos) last = piece;
        start = end + 1;
    }
    return last;
}

bool short_printable(std::string_view text) {
    if (text.size() >= MAX_LINE) return false;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(BLANKS) - first + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 97);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    LineReader reader(MAX_LINE);
    LastLine last(MAX_LINE);
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::string_view piece = std::string_view(bytes).substr(at, chunk);
        last.feed(piece);
        for (const std::string& line : reader.feed(piece)) {
            expect(line.size() <= MAX_LINE, "a line past its limit", line);
            expect(line.find('\n') == std::string::npos, "a line feed inside a line", line);
            check_request(line);
        }
    }
    const std::string kept = last.text();
    expect(ref::is_valid(kept), "the last line is not valid UTF-8", kept);
    expect(kept.size() <= 3 * MAX_LINE, "the last line past its bound", kept);
    expect(kept.find('\n') == std::string::npos, "a line feed in the last line", kept);
    const std::string expected = last_piece_with_text(bytes);
    if (short_printable(expected)) expect(kept == trimmed(expected), "not the last line", kept);

    const std::size_t limit = bytes.size() % 17;
    const std::string cut = cut_utf8(bytes, limit);
    expect(cut.size() <= limit && ref::is_valid(cut), "a cut that is not short valid UTF-8", cut);
    if (ref::is_valid(bytes)) {
        expect(bytes.compare(0, cut.size(), cut) == 0, "a valid text cut other than at its end");
    }
    return 0;
}
