// The backend's window registry: lookup by label, and the end of the program with its last window.
#include <gtest/gtest.h>

#include "platform/win32/window_registry.hpp"

namespace corvane::shell::win32 {
namespace {

// Makes a hidden, unparented popup of the system STATIC class: a real handle the registry can hold
// with no web view behind it.
HWND plain_window() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST(WindowRegistry, FindsByLabelAndEndsWithTheLastWindowOnly) {
    int last_closed = 0;
    // The callback only counts its calls, so each check below shows whether the registry reported
    // its last window gone.
    WindowRegistry registry([&] { ++last_closed; });
    WindowSettings card;
    card.label = "about";
    // With empty hooks there is no web view maker, so creation fails and nothing is left under the
    // label.
    EXPECT_EQ(registry.create(card, {}).error(), "no web view is available");
    EXPECT_FALSE(registry.find("about").has_value());
    EXPECT_FALSE(registry.show(WindowRef{"about"}).ok());

    const HWND about = plain_window();
    const HWND other = plain_window();
    registry.add("about", about);
    registry.add("other", other);
    ASSERT_TRUE(registry.find("about").has_value());
    // Lookup matches the whole label: a prefix finds nothing.
    EXPECT_FALSE(registry.find("abou").has_value());
    EXPECT_TRUE(registry.show(WindowRef{"about"}).ok());

    DestroyWindow(about);
    // The handle is destroyed before being reported, so the registry drops an entry whose window
    // is already gone.
    registry.destroyed(about);
    EXPECT_EQ(last_closed, 0) << "another window is still open";
    EXPECT_FALSE(registry.find("about").has_value());
    registry.destroyed(about);  // a repeated report changes nothing
    EXPECT_EQ(last_closed, 0);

    DestroyWindow(other);
    // Only now, with no window left, does the callback run, once.
    registry.destroyed(other);
    EXPECT_EQ(last_closed, 1);
}

// A web view that is only a window handle's worth of nothing.
struct NoWebView final : CardWebView {
    void set_bounds(const RECT&) override {}
    void focus() override {}
    void parent_moved() override {}
    void set_visible(bool) override {}
    void close() override {}
};

TEST(WindowRegistry, ARequestArrivingWhileTheWindowIsMadeJoinsIt) {
    // Making the web view runs a message loop; a second "show" for the same window can come in
    // then.
    int last_closed = 0;
    WindowRegistry registry([&] { ++last_closed; });
    WindowSettings card;
    card.label = "about";
    card.width = 100;
    card.height = 100;
    int made = 0;
    std::optional<Status> nested;
    CardWindow::Hooks hooks;
    // Runs inside the outer create; the guard sends exactly one second request for the same label
    // while the first window is still being made.
    hooks.make_webview = [&](HWND, std::string_view,
                             CardWebViewEvents) -> Result<std::unique_ptr<CardWebView>> {
        ++made;
        if (!nested) nested = registry.create(card, {});
        return std::unique_ptr<CardWebView>(std::make_unique<NoWebView>());
    };
    ASSERT_TRUE(registry.create(card, hooks).ok());
    ASSERT_TRUE(nested.has_value());
    EXPECT_TRUE(nested->ok()) << nested->error();
    // A count of one shows the nested request joined the window in progress rather than making a
    // web view of its own.
    EXPECT_EQ(made, 1) << "a second window was started";
    ASSERT_TRUE(registry.find("about").has_value());
    EXPECT_FALSE(registry.create(card, hooks).ok()) << "an open window is not made twice";
    registry.destroy_all();
    EXPECT_EQ(last_closed, 0);
}

TEST(WindowRegistry, ClosingEverythingOnTheWayOutDoesNotAskToExitAgain) {
    int last_closed = 0;
    WindowRegistry registry([&] { ++last_closed; });
    const HWND window = plain_window();
    registry.add("about", window);
    // destroy_all destroys the real window and empties the registry without counting as the last
    // window closing.
    registry.destroy_all();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(registry.find("about").has_value());
    EXPECT_EQ(last_closed, 0);
}

}  // namespace
}  // namespace corvane::shell::win32
