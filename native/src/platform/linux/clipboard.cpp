#include <gtk/gtk.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/utf16.hpp"
#include "clipboard/clipboard.hpp"

namespace corvane {
namespace {

// GTK's clipboard has no open/close and takes text rather than a memory block, so the block steps
// run on a buffer of our own and the write hands its text to GTK. GTK serves the text to other
// programs from the event loop for as long as this process owns the selection.
class GtkClipboardOs final : public ClipboardOs {
  public:
    bool open() override {
        // No display (GTK not started, or no X server) is the one way GTK's clipboard is out of
        // reach.
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr) return false;
        clipboard_ = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
        return clipboard_ != nullptr;
    }

    void wait(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }

    void close() override { clipboard_ = nullptr; }

    std::optional<std::size_t> measure_utf16(std::string_view text) override {
        return utf8_to_utf16(text).size();
    }

    ClipboardBlock allocate(std::size_t bytes) override {
        try {
            return new std::u16string((bytes + 1) / sizeof(char16_t), u'\0');
        } catch (const std::bad_alloc&) {
            return nullptr;
        } catch (const std::length_error&) {
            return nullptr;
        }
    }

    char16_t* lock(ClipboardBlock block) override { return as_buffer(block)->data(); }

    std::size_t convert_utf16(std::string_view text, char16_t* out, std::size_t units) override {
        const std::u16string converted = utf8_to_utf16(text);
        if (converted.size() > units) return 0;
        converted.copy(out, converted.size());
        return converted.size();
    }

    void unlock(ClipboardBlock) override {}

    bool empty() override {
        if (clipboard_ == nullptr) return false;
        gtk_clipboard_clear(clipboard_);
        return true;
    }

    bool set_unicode_text(ClipboardBlock block) override {
        if (clipboard_ == nullptr) return false;
        // The text ends at its first zero unit, as Unicode text on the Windows clipboard does.
        const std::u16string& buffer = *as_buffer(block);
        const std::string text = utf16_to_utf8(std::u16string_view(buffer.c_str()));
        if (text.size() > static_cast<std::size_t>(G_MAXINT)) return false;
        gtk_clipboard_set_text(clipboard_, text.data(), static_cast<gint>(text.size()));
        // GTK copies the text; the buffer is ours to release as the system's block would be.
        delete as_buffer(block);
        return true;
    }

    void free_block(ClipboardBlock block) override { delete as_buffer(block); }

  private:
    static std::u16string* as_buffer(ClipboardBlock block) {
        return static_cast<std::u16string*>(block);
    }

    GtkClipboard* clipboard_ = nullptr;
};

}  // namespace

ClipboardOs& system_clipboard() {
    static GtkClipboardOs clipboard;
    return clipboard;
}

}  // namespace corvane
