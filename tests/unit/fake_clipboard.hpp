#pragma once

#include <chrono>
#include <list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/utf16.hpp"
#include "clipboard/clipboard.hpp"

namespace corvane::testing {

// A clipboard that records each step as a line ("open", "wait 10", "allocate 6", "free", ...),
// fails the step named in `fail_step`, and never really sleeps: its clock advances by each wait,
// rounded up to `pause_granularity` as a system timer would.
class FakeClipboard final : public ClipboardOs {
  public:
    std::vector<std::string> calls;
    int failed_opens = 0;                   // attempts refused before one succeeds
    std::chrono::milliseconds held_for{0};  // attempts refused until the clock has passed this
    std::chrono::milliseconds pause_granularity{1};
    std::chrono::milliseconds elapsed{0};
    // "measure", "allocate", "lock", "convert", "convert-throws", "empty" or "set"
    std::string fail_step;
    bool short_conversion = false;  // convert writes one unit fewer than measured
    // What the clipboard holds: every unit of the accepted block, terminator included.
    std::u16string content = u"previous";
    std::size_t content_bytes = 0;

    bool is_open = false;
    int live_blocks = 0;  // allocated, neither freed nor accepted
    int misuses = 0;      // a step on a block that is not live, or a second open

    bool open() override {
        calls.push_back("open");
        if (is_open) ++misuses;
        if (failed_opens > 0) {
            --failed_opens;
            return false;
        }
        if (elapsed < held_for) return false;
        is_open = true;
        return true;
    }
    void wait(std::chrono::milliseconds duration) override {
        calls.push_back("wait " + std::to_string(duration.count()));
        const auto ticks =
            (duration + pause_granularity - std::chrono::milliseconds(1)) / pause_granularity;
        elapsed += ticks * pause_granularity;
    }
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::time_point(elapsed);
    }
    void close() override {
        calls.push_back("close");
        is_open = false;
    }
    std::optional<std::size_t> measure_utf16(std::string_view text) override {
        calls.push_back("measure");
        if (fail_step == "measure") return std::nullopt;
        return utf8_to_utf16(text).size();
    }
    ClipboardBlock allocate(std::size_t bytes) override {
        calls.push_back("allocate " + std::to_string(bytes));
        if (fail_step == "allocate") return nullptr;
        auto& block = blocks_.emplace_back();
        block.units.assign(bytes / 2, u'\x5a5a');  // not zero: the copy must write its terminator
        block.bytes = bytes;
        ++live_blocks;
        return &block;
    }
    char16_t* lock(ClipboardBlock block) override {
        calls.push_back("lock");
        if (!live(block) || fail_step == "lock") return nullptr;
        return as_block(block)->units.data();
    }
    std::size_t convert_utf16(std::string_view text, char16_t* out, std::size_t units) override {
        calls.push_back("convert");
        if (fail_step == "convert") return 0;
        if (fail_step == "convert-throws") throw std::bad_alloc();
        std::u16string converted = utf8_to_utf16(text);
        if (converted.size() > units) return 0;
        if (short_conversion) converted.pop_back();
        converted.copy(out, converted.size());
        return converted.size();
    }
    void unlock(ClipboardBlock block) override {
        calls.push_back("unlock");
        (void)live(block);
    }
    bool empty() override {
        calls.push_back("empty");
        if (!is_open || fail_step == "empty") return false;
        content.clear();
        content_bytes = 0;
        return true;
    }
    bool set_unicode_text(ClipboardBlock block) override {
        calls.push_back("set");
        if (!is_open || !live(block) || fail_step == "set") return false;
        content = as_block(block)->units;
        content_bytes = as_block(block)->bytes;
        as_block(block)->live = false;
        --live_blocks;
        return true;
    }
    void free_block(ClipboardBlock block) override {
        calls.push_back("free");
        if (!live(block)) return;
        as_block(block)->live = false;
        --live_blocks;
    }

  private:
    struct Block {
        std::u16string units;
        std::size_t bytes = 0;
        bool live = true;
    };
    static Block* as_block(ClipboardBlock block) { return static_cast<Block*>(block); }
    bool live(ClipboardBlock block) {
        for (const Block& b : blocks_) {
            if (&b == block && b.live) return true;
        }
        ++misuses;
        return false;
    }
    std::list<Block> blocks_;
};

}  // namespace corvane::testing
