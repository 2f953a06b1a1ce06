// Prints, for every file of the asset table, how long one lookup_asset call takes. Each call
// decompresses the stored stream into a new buffer; nothing is cached, so this is the cost of
// every request the card window makes. Figures only, no assertions.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "card/asset_lookup.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Median over rounds of the mean time per call within a round, in microseconds.
double microseconds_per_call(std::string_view key, std::size_t& size) {
    constexpr int ROUNDS = 9;
    constexpr auto ROUND_TIME = std::chrono::milliseconds(40);
    std::vector<double> rounds;
    for (int r = 0; r < ROUNDS; ++r) {
        std::size_t calls = 0;
        const auto start = Clock::now();
        auto now = start;
        do {
            const auto bytes = corvane::lookup_asset(key);
            size = bytes ? bytes->size() : 0;
            ++calls;
            now = Clock::now();
        } while (now - start < ROUND_TIME);
        rounds.push_back(std::chrono::duration<double, std::micro>(now - start).count() /
                         static_cast<double>(calls));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
    std::printf("lookup_asset, time per call (median of 9 rounds)\n");
    std::printf("%-26s %8s %8s %12s %10s\n", "key", "bytes", "stored", "us/call", "MB/s");
    double total_us = 0;
    for (const corvane::AssetEntry& entry : corvane::ASSET_TABLE.entries) {
        std::size_t size = 0;
        const double us = microseconds_per_call(entry.key, size);
        total_us += us;
        std::printf("%-26.*s %8zu %8zu %12.2f %10.1f\n", static_cast<int>(entry.key.size()),
                    entry.key.data(), size, entry.stored.size(), us,
                    static_cast<double>(size) / us);
    }
    std::printf("%-26s %37.2f\n", "all files, one call each", total_us);
    return 0;
}
