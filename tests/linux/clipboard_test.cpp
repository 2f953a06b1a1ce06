// The clipboard copy on GTK's clipboard under Xvfb, read back by xclip while this process serves
// the selection from its event loop.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <string>

#include "clipboard/clipboard.hpp"

namespace corvane {
namespace {

struct XclipOutput {
    bool done = false;
    bool ok = false;
    std::string text;
};

// Runs xclip and keeps the event loop turning until it has read the clipboard, so that GTK can
// answer its request.
XclipOutput read_with_xclip() {
    XclipOutput out;
    GError* error = nullptr;
    GSubprocess* xclip = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "xclip", "-o",
                                          "-selection", "clipboard", "-t", "UTF8_STRING", nullptr);
    if (xclip == nullptr) {
        ADD_FAILURE() << "cannot start xclip: " << error->message;
        g_error_free(error);
        return out;
    }
    g_subprocess_communicate_async(
        xclip, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<XclipOutput*>(data);
            GBytes* bytes = nullptr;
            auto* process = G_SUBPROCESS(source);
            if (g_subprocess_communicate_finish(process, result, &bytes, nullptr, nullptr)) {
                read->ok = g_subprocess_get_if_exited(process) &&
                           g_subprocess_get_exit_status(process) == 0;
                if (bytes != nullptr) {
                    gsize size = 0;
                    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                    if (start != nullptr) read->text.assign(start, size);
                    g_bytes_unref(bytes);
                }
            }
            read->done = true;
        },
        &out);
    while (!out.done) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(xclip);
    return out;
}

TEST(GtkClipboard, CopiedTextIsWhatAnotherProgramReads) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    const std::string texts[] = {
        "support@brevant.example",
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC \xD0\x9F\xD1\x80\xD0\xB8",
        "a\xF0\x9F\x98\x80\xF0\x9D\x84\x9E",
        "line one\r\nline two",
        "",
    };
    for (const auto& text : texts) {
        const Status status = set_clipboard_text(system_clipboard(), text);
        ASSERT_TRUE(status.ok()) << text << ": " << status.error();
        const XclipOutput read = read_with_xclip();
        EXPECT_TRUE(read.ok) << text;
        EXPECT_EQ(read.text, text);
    }
}

}  // namespace
}  // namespace corvane
