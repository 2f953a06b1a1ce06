// The backend's window registry: lookup by label, and the end of the program with its last window.
#include <gtest/gtest.h>

#include "shell/win32/window_registry_win32.hpp"

namespace corvane::shell::win32 {
namespace {

// A hidden STATIC popup with no parent, giving the registry a live handle that IsWindow can check
// later.
HWND plain_window() {
    return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

TEST(WindowRegistry, FindsByLabelAndEndsWithTheLastWindowOnly) {
    int last_closed = 0;
    WindowRegistry registry([&] { ++last_closed; });
    WindowSettings card;
    card.label = "about";
    // Creating with no hooks fails with this exact message and registers nothing.
    EXPECT_EQ(registry.create(card, {}).error(), "no web view is available");
    EXPECT_FALSE(registry.find("about").has_value());
    EXPECT_FALSE(registry.show(WindowRef{"about"}).ok());

    const HWND about = plain_window();
    const HWND other = plain_window();
    registry.add("about", about);
    registry.add("other", other);
    ASSERT_TRUE(registry.find("about").has_value());
    // A label that is only a prefix of a registered one does not match.
    EXPECT_FALSE(registry.find("abou").has_value());
    EXPECT_TRUE(registry.show(WindowRef{"about"}).ok());

    DestroyWindow(about);
    registry.destroyed(about);
    EXPECT_EQ(last_closed, 0) << "another window is still open";
    EXPECT_FALSE(registry.find("about").has_value());
    registry.destroyed(about);  // a repeated report changes nothing
    EXPECT_EQ(last_closed, 0);

    DestroyWindow(other);
    // The report for the last remaining window fires the callback, exactly once.
    registry.destroyed(other);
    EXPECT_EQ(last_closed, 1);
}

TEST(WindowRegistry, ClosingEverythingOnTheWayOutDoesNotAskToExitAgain) {
    int last_closed = 0;
    WindowRegistry registry([&] { ++last_closed; });
    const HWND window = plain_window();
    registry.add("about", window);
    // Closing everything destroys the handle and clears the entry but leaves the callback
    // uncalled, so shutting down does not start the exit again.
    registry.destroy_all();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(registry.find("about").has_value());
    EXPECT_EQ(last_closed, 0);
}

}  // namespace
}  // namespace corvane::shell::win32
