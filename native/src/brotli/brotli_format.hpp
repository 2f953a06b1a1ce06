/*
 * Holds the fixed tables the Brotli decoder looks values up in: length-code bases with their
 * extra-bit counts, byte lookups for literal contexts, the 121 word transforms and the layout of
 * the static dictionary. The dictionary layout is computed at compile time from
 * DICTIONARY_SIZE_BITS and checked against DICTIONARY_SIZE, while the dictionary's bytes are
 * defined elsewhere. transform_dictionary_word combines TRANSFORMS, DICTIONARY_OFFSETS and
 * DICTIONARY to expand one dictionary reference.
 */
#pragma once

// Fixed tables of the Brotli format, shared by the decoder and its tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::brotli {

// An integer coded as a prefix code symbol plus `extra_bits` raw bits added to `base`.
struct LengthCode {
    // A decoded value lies in base .. base + (1 << extra_bits) - 1. In each table below, every
    // base equals the previous base plus the previous range, so the ranges meet without gaps or
    // overlaps.
    std::uint32_t base;
    std::uint8_t extra_bits;
};

// For example, code 7 is {8, 1}, so one extra bit selects 8 or 9. The last code's 24 extra bits
// reach up to 22594 + 2^24 - 1.
inline constexpr std::array<LengthCode, 24> INSERT_LENGTH_CODES{{
    {0, 0},   {1, 0},   {2, 0},   {3, 0},   {4, 0},     {5, 0},     {6, 1},     {8, 1},
    {10, 2},  {14, 2},  {18, 3},  {26, 3},  {34, 4},    {50, 4},    {66, 5},    {98, 5},
    {130, 6}, {194, 7}, {322, 8}, {578, 9}, {1090, 10}, {2114, 12}, {6210, 14}, {22594, 24},
}};

// Copy lengths start at 2, and codes 0..7 carry no extra bits, so each of them stands for exactly
// one length from 2 to 9.
inline constexpr std::array<LengthCode, 24> COPY_LENGTH_CODES{{
    {2, 0},  {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},     {9, 0},
    {10, 1}, {12, 1},  {14, 2},  {18, 2},  {22, 3},  {30, 3},  {38, 4},    {54, 4},
    {70, 5}, {102, 5}, {134, 6}, {198, 7}, {326, 8}, {582, 9}, {1094, 10}, {2118, 24},
}};

// Every block count code carries at least two extra bits, so code 0 covers counts 1..4.
inline constexpr std::array<LengthCode, 26> BLOCK_COUNT_CODES{{
    {1, 2},     {5, 2},     {9, 2},     {13, 2},    {17, 3},     {25, 3},  {33, 3},
    {41, 3},    {49, 4},    {65, 4},    {81, 4},    {97, 4},     {113, 5}, {145, 5},
    {177, 5},   {209, 5},   {241, 6},   {305, 6},   {369, 7},    {497, 8}, {753, 9},
    {1265, 10}, {2289, 11}, {4337, 12}, {8433, 13}, {16625, 24},
}};

// Context lookup tables for the UTF8 and Signed literal context modes.
// clang-format off
inline constexpr std::array<std::uint8_t, 256> CONTEXT_LUT0{{
     0,  0,  0,  0,  0,  0,  0,  0,  0,  4,  4,  0,  0,  4,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     8, 12, 16, 12, 12, 20, 12, 16, 24, 28, 12, 12, 32, 12, 36, 12,
    44, 44, 44, 44, 44, 44, 44, 44, 44, 44, 32, 32, 24, 40, 28, 12,
    12, 48, 52, 52, 52, 48, 52, 52, 52, 48, 52, 52, 52, 52, 52, 48,
    52, 52, 52, 52, 52, 48, 52, 52, 52, 52, 52, 24, 12, 28, 12, 12,
    12, 56, 60, 60, 60, 56, 60, 60, 60, 56, 60, 60, 60, 60, 60, 56,
    60, 60, 60, 60, 60, 56, 60, 60, 60, 60, 60, 24, 12, 28, 12,  0,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,  0,  1,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
     2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,  2,  3,
}};

inline constexpr std::array<std::uint8_t, 256> CONTEXT_LUT1{{
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1,
    1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
    1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 1, 1, 1, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
}};

inline constexpr std::array<std::uint8_t, 256> CONTEXT_LUT2{{
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7,
}};
// clang-format on

// Elementary word transforms, numbered as the format numbers them: 3..11 omit the first 1..9
// bytes, 12..20 omit the last 1..9 bytes.
enum class WordTransform : std::uint8_t {
    identity = 0,
    uppercase_first = 1,
    uppercase_all = 2,
    // Only the first and last omit kinds are named. The kinds in between come from
    // transform_kinds::omit_first and omit_last, or from arithmetic on these endpoints as in
    // transform_dictionary_word.
    omit_first_1 = 3,
    omit_first_9 = 11,
    omit_last_1 = 12,
    omit_last_9 = 20,
};

// The prefix and suffix are copied around the word unchanged, while kind says how the word itself
// is cut or upper-cased.
struct Transform {
    std::string_view prefix;
    WordTransform kind;
    std::string_view suffix;
};

namespace transform_kinds {
inline constexpr auto ID = WordTransform::identity;
inline constexpr auto UF = WordTransform::uppercase_first;
inline constexpr auto UA = WordTransform::uppercase_all;
// omit_first(1) is 3 and omit_first(9) is 11, matching omit_first_1 and omit_first_9. n must stay
// within 1..9, or the result is another kind.
constexpr WordTransform omit_first(int n) {
    return static_cast<WordTransform>(2 + n);
}
// omit_last(1) is 12 and omit_last(9) is 20, matching omit_last_1 and omit_last_9.
constexpr WordTransform omit_last(int n) {
    return static_cast<WordTransform>(11 + n);
}
}  // namespace transform_kinds

inline constexpr std::size_t TRANSFORM_COUNT = 121;

// clang-format off
inline constexpr std::array<Transform, TRANSFORM_COUNT> TRANSFORMS = [] {
    using namespace transform_kinds;
    // transform_dictionary_word indexes this array by transform id, so the order of entries fixes
    // what each id means. For example, id 5 appends " the " to the unchanged word.
    return std::array<Transform, TRANSFORM_COUNT>{{
    {"", ID, ""},             {"", ID, " "},            {" ", ID, " "},
    {"", omit_first(1), ""},  {"", UF, " "},            {"", ID, " the "},
    {" ", ID, ""},            {"s ", ID, " "},          {"", ID, " of "},
    {"", UF, ""},             {"", ID, " and "},        {"", omit_first(2), ""},
    {"", omit_last(1), ""},   {", ", ID, " "},          {"", ID, ", "},
    {" ", UF, " "},           {"", ID, " in "},         {"", ID, " to "},
    {"e ", ID, " "},          {"", ID, "\""},           {"", ID, "."},
    {"", ID, "\">"},          {"", ID, "\n"},           {"", omit_last(3), ""},
    {"", ID, "]"},            {"", ID, " for "},        {"", omit_first(3), ""},
    {"", omit_last(2), ""},   {"", ID, " a "},          {"", ID, " that "},
    {" ", UF, ""},            {"", ID, ". "},           {".", ID, ""},
    {" ", ID, ", "},          {"", omit_first(4), ""},  {"", ID, " with "},
    {"", ID, "'"},            {"", ID, " from "},       {"", ID, " by "},
    {"", omit_first(5), ""},  {"", omit_first(6), ""},  {" the ", ID, ""},
    {"", omit_last(4), ""},   {"", ID, ". The "},       {"", UA, ""},
    {"", ID, " on "},         {"", ID, " as "},         {"", ID, " is "},
    {"", omit_last(7), ""},   {"", omit_last(1), "ing "}, {"", ID, "\n\t"},
    {"", ID, ":"},            {" ", ID, ". "},          {"", ID, "ed "},
    {"", omit_first(9), ""},  {"", omit_first(7), ""},  {"", omit_last(6), ""},
    {"", ID, "("},            {"", UF, ", "},           {"", omit_last(8), ""},
    {"", ID, " at "},         {"", ID, "ly "},          {" the ", ID, " of "},
    {"", omit_last(5), ""},   {"", omit_last(9), ""},   {" ", UF, ", "},
    {"", UF, "\""},           {".", ID, "("},           {"", UA, " "},
    {"", UF, "\">"},          {"", ID, "=\""},          {" ", ID, "."},
    {".com/", ID, ""},        {" the ", ID, " of the "}, {"", UF, "'"},
    {"", ID, ". This "},      {"", ID, ","},            {".", ID, " "},
    {"", UF, "("},            {"", UF, "."},            {"", ID, " not "},
    {" ", ID, "=\""},         {"", ID, "er "},          {" ", UA, " "},
    {"", ID, "al "},          {" ", UA, ""},            {"", ID, "='"},
    {"", UA, "\""},           {"", UF, ". "},           {" ", ID, "("},
    {"", ID, "ful "},         {" ", UF, ". "},          {"", ID, "ive "},
    {"", ID, "less "},        {"", UA, "'"},            {"", ID, "est "},
    {" ", UF, "."},           {"", UA, "\">"},          {" ", ID, "='"},
    {"", UF, ","},            {"", ID, "ize "},         {"", UA, "."},
    {"\xc2\xa0", ID, ""},     {" ", ID, ","},           {"", UF, "=\""},
    {"", UA, "=\""},          {"", ID, "ous "},         {"", UA, ", "},
    {"", UF, "='"},           {" ", UF, ","},           {" ", UA, "=\""},
    {" ", UA, ", "},          {"", UA, ","},            {"", UA, "("},
    {"", UA, ". "},           {" ", UA, "."},           {"", UA, "='"},
    {" ", UA, ". "},          {" ", UF, "=\""},         {" ", UA, "='"},
    {" ", UF, "='"},
    }};
}();
// clang-format on

// The static dictionary: words of 4..24 bytes, grouped by length; 1 << DICTIONARY_SIZE_BITS[n]
// words of length n start at DICTIONARY_OFFSETS[n].
inline constexpr std::size_t DICTIONARY_SIZE = 122784;
inline constexpr std::size_t MIN_WORD_LENGTH = 4;
inline constexpr std::size_t MAX_WORD_LENGTH = 24;

// Each entry is log2 of the number of words of that length, with 0 for lengths 0..3, which have
// none. For example, 11 for lengths 6 and 7 means 2048 words each.
inline constexpr std::array<std::uint8_t, MAX_WORD_LENGTH + 1> DICTIONARY_SIZE_BITS{
    {0, 0, 0, 0, 10, 10, 11, 11, 10, 10, 10, 10, 10, 9, 9, 8, 7, 7, 8, 7, 7, 6, 6, 5, 5}};

inline constexpr std::array<std::uint32_t, MAX_WORD_LENGTH + 1> DICTIONARY_OFFSETS = [] {
    std::array<std::uint32_t, MAX_WORD_LENGTH + 1> offsets{};
    std::uint32_t offset = 0;
    // A length's offset is the sum of length << size_bits over all shorter lengths. Lengths 0..4
    // start at 0, length 5 at 4 << 10 = 4096, and length 6 at 4096 + (5 << 10) = 9216.
    for (std::size_t length = 0; length <= MAX_WORD_LENGTH; ++length) {
        offsets[length] = offset;
        // Without this check, lengths 1..3 would each add length << 0 bytes and shift every later
        // offset.
        if (DICTIONARY_SIZE_BITS[length] != 0) {
            offset += static_cast<std::uint32_t>(length << DICTIONARY_SIZE_BITS[length]);
        }
    }
    return offsets;
}();

// Length 24 has 1 << 5 words of 24 bytes, so its end must coincide with the dictionary's size. Any
// change to the size bits that breaks this fails to compile.
static_assert(DICTIONARY_OFFSETS[MAX_WORD_LENGTH] + (MAX_WORD_LENGTH << 5) == DICTIONARY_SIZE);

// The dictionary's bytes, generated at build time (see native/cmake/brotli.cmake).
extern const std::uint8_t DICTIONARY[DICTIONARY_SIZE];

// Longest transformed word: a 24-byte word plus the longest prefix and suffix.
inline constexpr std::size_t MAX_TRANSFORMED_WORD = 37;

// Writes word `index` of length `length` under transform `transform_id` to `out` and returns the
// number of bytes written. The arguments must be in range.
std::size_t transform_dictionary_word(std::uint8_t* out, std::size_t length, std::uint32_t index,
                                      std::uint32_t transform_id);

}  // namespace corvane::brotli
