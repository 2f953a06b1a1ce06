#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace corvane {

// How long the copy keeps trying to open a clipboard that another program holds, measured by the
// clock from the first attempt. Remote Desktop's clipboard bridge and the clipboard history open
// the clipboard right after every change and keep it for up to a few hundred milliseconds.
inline constexpr std::chrono::milliseconds CLIPBOARD_OPEN_PATIENCE{500};
// The pause between two attempts. A system may round it up (Windows to its 15.6 ms timer period),
// which is why the patience above is measured by the clock and not by counting pauses.
inline constexpr std::chrono::milliseconds CLIPBOARD_OPEN_WAIT{10};

inline constexpr std::string_view CLIPBOARD_HELD_ERROR =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view CLIPBOARD_WRITE_ERROR =
    "Unknown error while interacting with the clipboard: "
    "Could not place the specified text to the clipboard";

// A movable memory block of the system's, opaque to the copy sequence (an HGLOBAL on Windows).
using ClipboardBlock = void*;

// The clipboard steps the copy sequence is made of. The Windows backend maps each to one Win32
// call; other backends emulate the block steps. Calls that can fail read and drop the system's
// error code themselves: no code ever leaves the seam.
class ClipboardOs {
  public:
    virtual ~ClipboardOs() = default;

    // One attempt to open the clipboard (on Windows with the program's own window as its owner).
    virtual bool open() = 0;
    virtual void wait(std::chrono::milliseconds duration) = 0;
    // The monotonic clock that the open retries are measured by.
    virtual std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }
    // Closes what open() opened; any failure is dropped.
    virtual void close() = 0;

    // UTF-16 units that `text` converts to; nothing on failure. Empty text measures 0.
    virtual std::optional<std::size_t> measure_utf16(std::string_view text) = 0;
    // A zero-filled movable block of `bytes`, or nullptr.
    virtual ClipboardBlock allocate(std::size_t bytes) = 0;
    virtual char16_t* lock(ClipboardBlock block) = 0;
    // Converts `text` into `out`, which has room for `units` units; gives the units written
    // (0 on failure).
    virtual std::size_t convert_utf16(std::string_view text, char16_t* out, std::size_t units) = 0;
    virtual void unlock(ClipboardBlock block) = 0;
    // Removes every format the clipboard holds.
    virtual bool empty() = 0;
    // Hands `block` over as the clipboard's Unicode text; on success the system owns it.
    virtual bool set_unicode_text(ClipboardBlock block) = 0;
    virtual void free_block(ClipboardBlock block) = 0;
};

// Replaces the clipboard's content with `text` as Unicode text. Blocking: it tries to open the
// clipboard until CLIPBOARD_OPEN_PATIENCE has passed, CLIPBOARD_OPEN_WAIT apart, with one last
// attempt at the end, and returns once the clipboard is closed again. Errors
// are CLIPBOARD_HELD_ERROR (never opened) or CLIPBOARD_WRITE_ERROR (any later step).
Status set_clipboard_text(ClipboardOs& os, std::string_view text);

// The clipboard of the platform this program runs on.
ClipboardOs& system_clipboard();

}  // namespace corvane
