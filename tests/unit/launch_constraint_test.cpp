/*
 * Runs constrain_app_window against a scripted window system and reads its rules from the calls it
 * makes. FakeWindowSystem keeps each window's normal rectangle and maximized flag, logs restore,
 * style and resize, and uses each 250 ms sleep as the hook where a test changes the world, so
 * every attempt is a sleep followed by one look. When any matching window is off size, every
 * matching window gets restore, style, resize, style. The first look where all windows fit applies
 * only the style, the next attempt does the same and ends, and ten attempts are the most.
 */
#include <gtest/gtest.h>

#include <functional>

#include "launch/window_constraint.hpp"

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

// A small window system: windows keep a normal rectangle and a maximized flag, and the actions
// change them the way the real ones do. `before_attempt` lets a test change the world between
// looks (a window appears, the user resizes). Sleeping only counts.
class FakeWindowSystem final : public WindowConstraintOs {
  public:
    // `info.rect` is the window's normal rectangle; when `accepts_size` is false, every resize is
    // a no-op, as for a window that refuses its size.
    struct Window {
        TopLevelWindow info;
        bool maximized = false;
        bool accepts_size = true;
    };
    std::vector<ProcessEntry> processes;
    std::vector<Window> windows;
    // Called from sleep with the 1-based attempt number, before that attempt's look.
    std::function<void(int attempt, FakeWindowSystem&)> before_attempt;
    Strings calls;
    int sleeps = 0;

    Window& window(WindowHandle handle) {
        for (auto& w : windows) {
            if (w.info.handle == handle) return w;
        }
        // An action on a handle that was never listed throws, so the test fails instead of quietly
        // touching nothing.
        throw std::logic_error("no such window");
    }

    std::vector<ProcessEntry> process_snapshot() override { return processes; }

    std::vector<TopLevelWindow> top_level_windows() override {
        std::vector<TopLevelWindow> list;
        for (const auto& w : windows) {
            TopLevelWindow info = w.info;
            // A maximized window reports the whole 1280 x 1024 screen, so it never fits, while its
            // stored normal rectangle stays for restore to bring back.
            if (w.maximized && info.rect) *info.rect = WindowRect{0, 0, 1280, 1024};
            list.push_back(info);
        }
        return list;
    }

    void restore(WindowHandle h) override {
        calls.push_back("restore " + std::to_string(h));
        window(h).maximized = false;
    }
    void make_resizable(WindowHandle h) override { calls.push_back("style " + std::to_string(h)); }
    void resize(WindowHandle h, int width, int height) override {
        calls.push_back("resize " + std::to_string(h) + " " + std::to_string(width) + "x" +
                        std::to_string(height));
        Window& w = window(h);
        // Resizing changes only a window that is not maximized, so a resize has an effect only
        // after restore has cleared the flag.
        if (w.accepts_size && w.info.rect && !w.maximized) {
            w.info.rect->right = w.info.rect->left + width;
            w.info.rect->bottom = w.info.rect->top + height;
        }
    }
    void sleep(std::chrono::milliseconds duration) override {
        // Every wait the constraint makes is expected to be exactly 250 ms.
        EXPECT_EQ(duration, std::chrono::milliseconds(250));
        ++sleeps;
        if (before_attempt) before_attempt(sleeps, *this);
    }
};

constexpr std::uint32_t ROOT = 100;

// Builds a visible, unowned window of the expected class at 80,60 whose normal rectangle is width
// x height.
FakeWindowSystem::Window app_window(WindowHandle handle, int width, int height,
                                    std::uint32_t process = ROOT) {
    return {{handle, process, true, false, "Chrome_WidgetWin_1",
             WindowRect{80, 60, 80 + width, 60 + height}}};
}

// Lists the four calls that one fix of window h makes at 100 % scale, where the target is 600 x
// 800.
Strings full_fix(WindowHandle h) {
    const std::string id = std::to_string(h);
    return {"restore " + id, "style " + id, "resize " + id + " 600x800", "style " + id};
}

Strings concat(std::initializer_list<Strings> parts) {
    Strings all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ConstrainAppWindow, MaximizedWindowIsRestoredResizedThenSettles) {
    FakeWindowSystem os;
    os.before_attempt = [](int attempt, FakeWindowSystem& world) {
        if (attempt == 2) {
            auto w = app_window(7, 700, 500);
            w.maximized = true;
            world.windows.push_back(w);
        }
    };
    constrain_app_window(os, ROOT);
    // Attempt 1 finds nothing, 2 fixes the window, 3 sees it fit, 4 applies the style and ends.
    EXPECT_EQ(os.sleeps, 4);
    EXPECT_EQ(os.calls, concat({full_fix(7), {"style 7"}, {"style 7"}}));
    // Restore brought back the stored 700 x 500 rectangle at 80,60; the resize then kept that
    // corner and set 600 x 800.
    const WindowRect& r = *os.windows[0].info.rect;
    EXPECT_FALSE(os.windows[0].maximized);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
              (std::vector<int>{80, 60, 600, 800}));
}

// The tolerance is 16 pixels either way on each side. Widths of 616 and 584, or heights of 784 and
// 816, still fit, while 617, 583 or 783 get fixed. A fixed window needs one more attempt, so it
// takes three sleeps instead of two.
TEST(ConstrainAppWindow, SixteenPixelsFitSeventeenDoNot) {
    struct Case {
        int width;
        int height;
        Strings calls;
        int sleeps;
    };
    const Case cases[] = {
        {610, 790, {"style 1", "style 1"}, 2},
        {616, 784, {"style 1", "style 1"}, 2},
        {584, 816, {"style 1", "style 1"}, 2},
        {617, 800, concat({full_fix(1), {"style 1", "style 1"}}), 3},
        {600, 783, concat({full_fix(1), {"style 1", "style 1"}}), 3},
        {583, 800, concat({full_fix(1), {"style 1", "style 1"}}), 3},
    };
    for (const auto& c : cases) {
        FakeWindowSystem os;
        os.windows = {app_window(1, c.width, c.height)};
        constrain_app_window(os, ROOT);
        EXPECT_EQ(os.calls, c.calls) << c.width << "x" << c.height;
        EXPECT_EQ(os.sleeps, c.sleeps) << c.width << "x" << c.height;
    }
}

// Window 1 already fits but is fixed too, because window 2, owned by child process 200, is 300 x
// 300.
TEST(ConstrainAppWindow, OneOffSizeWindowFixesAllFoundWindows) {
    FakeWindowSystem os;
    os.processes = {{200, ROOT}};
    os.windows = {app_window(1, 600, 800), app_window(2, 300, 300, 200)};
    constrain_app_window(os, ROOT);
    EXPECT_EQ(os.calls,
              concat({full_fix(1), full_fix(2), {"style 1", "style 2"}, {"style 1", "style 2"}}));
}

TEST(ConstrainAppWindow, OnlyVisibleUnownedBrowserWindowsOfTheTreeAreTouched) {
    FakeWindowSystem os;
    // 101 and 102 descend from the root (the grandchild listed first); 300 is another browser.
    os.processes = {{102, 101}, {300, 1}, {101, ROOT}, {301, 300}};
    auto owned = app_window(11, 300, 200);
    owned.info.owned = true;
    auto hidden = app_window(12, 10, 10);
    hidden.info.visible = false;
    auto inner_class = app_window(13, 100, 100);
    inner_class.info.class_name = "X_Chrome_WidgetWin_1";
    auto wrong_case = app_window(14, 100, 100);
    wrong_case.info.class_name = "chrome_widgetwin_1";
    auto no_class = app_window(15, 100, 100);
    no_class.info.class_name.reset();
    auto no_rect = app_window(16, 100, 100);
    no_rect.info.rect.reset();
    // Each of these differs from a matching window in one way: owned, hidden, a longer or
    // differently cased class name, no class, no rectangle, or a process outside the tree (300 and
    // its child 301).
    const std::vector<FakeWindowSystem::Window> ignored = {owned,
                                                           hidden,
                                                           inner_class,
                                                           wrong_case,
                                                           no_class,
                                                           no_rect,
                                                           app_window(17, 100, 100, 300),
                                                           app_window(18, 100, 100, 301)};

    FakeWindowSystem untouched = os;
    untouched.windows = ignored;
    constrain_app_window(untouched, ROOT);
    EXPECT_EQ(untouched.calls, Strings{});
    // No window ever matches, so all ten attempts pass without a single call.
    EXPECT_EQ(untouched.sleeps, 10);

    os.windows = ignored;
    os.windows.push_back(app_window(20, 100, 100, 102));
    // Window 21 fits but is fixed along with window 20, since both are found in the same look.
    os.windows.push_back(app_window(21, 600, 800, 101));
    constrain_app_window(os, ROOT);
    EXPECT_EQ(
        os.calls,
        concat({full_fix(20), full_fix(21), {"style 20", "style 21"}, {"style 20", "style 21"}}));
}

TEST(ConstrainAppWindow, AfterSettlingOnlyTheStyleIsAppliedAndTheUsersSizeStays) {
    FakeWindowSystem os;
    os.windows = {app_window(1, 600, 800)};
    os.before_attempt = [](int attempt, FakeWindowSystem& world) {
        // The user's 1000 x 400 size appears just before the second look. That look only applies
        // the style and ends, so the size is kept.
        if (attempt == 2) world.windows[0].info.rect = WindowRect{80, 60, 1080, 460};
    };
    constrain_app_window(os, ROOT);
    EXPECT_EQ(os.calls, (Strings{"style 1", "style 1"}));
    EXPECT_EQ(os.windows[0].info.rect->right, 1080);
}

TEST(ConstrainAppWindow, AStubbornWindowIsResizedInEveryAttempt) {
    FakeWindowSystem os;
    os.windows = {app_window(1, 400, 400)};
    // The size never takes, so each of the ten attempts repeats the whole fix and the run ends at
    // the limit.
    os.windows[0].accepts_size = false;
    constrain_app_window(os, ROOT);
    EXPECT_EQ(os.sleeps, 10);
    Strings expected;
    for (int i = 0; i < 10; ++i) expected = concat({expected, full_fix(1)});
    EXPECT_EQ(os.calls, expected);
}

// The browser sizes its window in logical pixels: at 150 % a correct window is 900 x 1200. It is
// judged, and fixed, in its own scale; a scale that could not be read counts as 100 %.
TEST(ConstrainAppWindow, SizeAndToleranceFollowTheWindowsOwnScale) {
    struct Case {
        std::uint32_t dpi;
        int width;
        int height;
        bool fits;
        std::string fixed_size;
    };
    // The scale is dpi / 96, applied to both the target and the tolerance. At 120 the target is
    // 750 x 1000 with a tolerance of 20, so 771 is one too many. At 144 the target is 900 x 1200
    // with a tolerance of 24, so 876 fits and 1225 does not. At dpi 0 the window is judged at 100
    // %, so 750 x 1000 is fixed to 600 x 800.
    const Case cases[] = {
        {0, 600, 800, true, ""},
        {0, 750, 1000, false, "600x800"},
        {96, 616, 784, true, ""},
        {120, 750, 1000, true, ""},
        {120, 770, 980, true, ""},  // 16 logical pixels are 20 here
        {120, 771, 1000, false, "750x1000"},
        {120, 600, 800, false, "750x1000"},
        {144, 900, 1200, true, ""},
        {144, 876, 1224, true, ""},
        {144, 900, 1225, false, "900x1200"},
        {168, 1050, 1400, true, ""},  // 175 %
        {192, 1200, 1600, true, ""},
        {192, 600, 800, false, "1200x1600"},
    };
    for (const auto& c : cases) {
        const std::string label =
            std::to_string(c.dpi) + ": " + std::to_string(c.width) + "x" + std::to_string(c.height);
        FakeWindowSystem os;
        os.windows = {app_window(1, c.width, c.height)};
        os.windows[0].info.dpi = c.dpi;
        constrain_app_window(os, ROOT);
        const Strings expected =
            c.fits ? Strings{"style 1", "style 1"}
                   : concat({{"restore 1", "style 1", "resize 1 " + c.fixed_size, "style 1"},
                             {"style 1", "style 1"}});
        EXPECT_EQ(os.calls, expected) << label;
    }
}

// Restored from maximized at 144 dpi, the window is resized to 900 x 1200, and the next look finds
// it fitting.
TEST(ConstrainAppWindow, AMaximizedWindowComesBackToTheLogicalSizeInItsScale) {
    FakeWindowSystem os;
    auto w = app_window(7, 900, 1200);
    w.info.dpi = 144;
    w.maximized = true;
    os.windows = {w};
    constrain_app_window(os, ROOT);
    const WindowRect& r = *os.windows[0].info.rect;
    EXPECT_FALSE(os.windows[0].maximized);
    EXPECT_EQ((std::vector<int>{r.right - r.left, r.bottom - r.top}),
              (std::vector<int>{900, 1200}));
    EXPECT_EQ(os.calls, concat({{"restore 7", "style 7", "resize 7 900x1200", "style 7"},
                                {"style 7"},
                                {"style 7"}}));
}

// Entries are {process, parent}. Descendants 2, 3 and 4 are found even though each child is listed
// before its parent. Process 1's tree (5 and 6) and the root's own parent stay out, and an empty
// list leaves only the root.
TEST(CollectProcessTree, RootAndAllDescendantsWhateverTheOrder) {
    const std::vector<ProcessEntry> processes = {{4, 3}, {3, 2},    {2, ROOT}, {5, 1},
                                                 {6, 5}, {ROOT, 1}, {7, ROOT}};
    EXPECT_EQ(collect_process_tree(ROOT, processes),
              (std::unordered_set<std::uint32_t>{ROOT, 2, 3, 4, 7}));
    EXPECT_EQ(collect_process_tree(ROOT, {}), (std::unordered_set<std::uint32_t>{ROOT}));
}

}  // namespace
}  // namespace corvane
