#include "clipboard/clipboard.hpp"

#include <exception>
#include <string>

namespace corvane {
namespace {

// Closes the clipboard when the copy leaves the scope that opened it, whatever the path.
class OpenedClipboard {
  public:
    explicit OpenedClipboard(ClipboardOs& os) : os_(os) {}
    ~OpenedClipboard() { os_.close(); }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

  private:
    ClipboardOs& os_;
};

// Frees the block unless the clipboard took it over.
class OwnedBlock {
  public:
    OwnedBlock(ClipboardOs& os, ClipboardBlock block) : os_(os), block_(block) {}
    ~OwnedBlock() {
        if (block_ != nullptr) os_.free_block(block_);
    }
    OwnedBlock(const OwnedBlock&) = delete;
    OwnedBlock& operator=(const OwnedBlock&) = delete;

    ClipboardBlock get() const { return block_; }
    void hand_over() { block_ = nullptr; }

  private:
    ClipboardOs& os_;
    ClipboardBlock block_;
};

bool open_with_retries(ClipboardOs& os) {
    const auto deadline = os.now() + CLIPBOARD_OPEN_PATIENCE;
    if (os.open()) return true;
    while (os.now() < deadline) {
        os.wait(CLIPBOARD_OPEN_WAIT);
        // Also after the pause that crossed the deadline: a holder may just have let go.
        if (os.open()) return true;
    }
    return false;
}

// The steps between opening and closing; false when any of them fails.
bool place_text(ClipboardOs& os, std::string_view text) {
    const std::optional<std::size_t> units = os.measure_utf16(text);
    if (!units || (*units == 0 && !text.empty())) return false;

    OwnedBlock block(os, os.allocate((*units + 1) * sizeof(char16_t)));
    if (block.get() == nullptr) return false;
    char16_t* out = os.lock(block.get());
    if (out == nullptr) return false;
    const std::size_t written = os.convert_utf16(text, out, *units);
    // A short conversion would leave a text that is not the one asked for.
    const bool converted = written == *units;
    if (converted) out[written] = u'\0';
    os.unlock(block.get());
    if (!converted) return false;

    // A clipboard that cannot be emptied may still take the text; the write decides the outcome.
    (void)os.empty();
    if (!os.set_unicode_text(block.get())) return false;
    block.hand_over();
    return true;
}

}  // namespace

Status set_clipboard_text(ClipboardOs& os, std::string_view text) {
    try {
        // Our own copy: the caller's buffer is neither kept nor read after this point.
        const std::string copy(text);
        if (!open_with_retries(os)) return Error{std::string(CLIPBOARD_HELD_ERROR)};
        const OpenedClipboard opened(os);
        if (!place_text(os, copy)) return Error{std::string(CLIPBOARD_WRITE_ERROR)};
        return Ok{};
    } catch (const std::exception&) {
        // Out of memory for a huge text, say; the owners above have freed and closed on the way.
        return Error{std::string(CLIPBOARD_WRITE_ERROR)};
    }
}

}  // namespace corvane
