// The rules every shell backend shares: what a menu entry must hold, which click opens the menu,
// and the end of the program with its last window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/diagnostics.hpp"
#include "shell/menu_rules.hpp"
#include "shell/window_book.hpp"

namespace corvane::shell {
namespace {

// An item needs a non-empty id and no children of its own. A submenu may have an empty id, which
// is how the menu root is described, but every item inside it is still checked. One nameless item
// anywhere in the tree rejects the whole tree with that item's error.
TEST(MenuRules, EntriesAreCheckedByKind) {
    const MenuEntry item{MenuEntryKind::item, "copy_email", "Copy email", true, {}};
    const MenuEntry nameless{MenuEntryKind::item, "", "No id", true, {}};
    struct Case {
        const char* name;
        MenuEntry entry;
        std::string error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"item", item, ""},
        {"item without id", nameless, "a menu entry needs an id"},
        {"item with entries", MenuEntry{MenuEntryKind::item, "x", "X", true, {item}},
         "a menu entry has no entries of its own"},
        {"submenu", MenuEntry{MenuEntryKind::submenu, "contact", "Contact info", true, {item}}, ""},
        {"submenu holding an item without id",
         MenuEntry{MenuEntryKind::submenu, "contact", "Contact info", true, {item, nameless}},
         "a menu entry needs an id"},
        {"the menu itself (a submenu without id)",
         MenuEntry{MenuEntryKind::submenu,
                   "",
                   "",
                   true,
                   {item, MenuEntry{MenuEntryKind::separator, "", "", true, {}}}},
         ""},
    };
    for (const auto& c : cases) {
        // An accepted item or submenu comes back equal to what was passed in, so checking these
        // kinds never rewrites them.
        const auto checked = check_menu_entry(c.entry);
        if (c.error.empty()) {
            ASSERT_TRUE(checked.ok()) << c.name << ": " << checked.error();
            EXPECT_EQ(checked.value(), c.entry) << c.name;
        } else {
            ASSERT_FALSE(checked.ok()) << c.name;
            EXPECT_EQ(checked.error(), c.error) << c.name;
        }
    }
    // A separator keeps nothing but its kind, whatever it was given.
    const auto separator =
        check_menu_entry(MenuEntry{MenuEntryKind::separator, "sep", "---", true, {item}});
    ASSERT_TRUE(separator.ok());
    // A separator is not rejected for carrying an id, a label or children; check_menu_entry drops
    // them and returns a bare separator.
    EXPECT_EQ(separator.value(), (MenuEntry{MenuEntryKind::separator, "", "", true, {}}));
}

// Only a click with the button up can open the menu. A right release always opens it, and a left
// release opens it only when menu_on_left_click is set. Middle releases, button presses, double
// clicks, moves, enter and leave never open it.
TEST(MenuRules, OnlyAButtonReleaseOpensTheMenuAndTheLeftOneOnlyWhenAsked) {
    struct Case {
        TrayIconEvent event;
        bool when_left_click_off;
        bool when_left_click_on;
    };
    using K = TrayEventKind;
    using B = MouseButton;
    using S = ButtonState;
    const std::vector<Case> cases = {
        {{K::click, B::right, S::up, "main"}, true, true},
        {{K::click, B::right, S::down, "main"}, false, false},
        {{K::click, B::left, S::up, "main"}, false, true},
        {{K::click, B::left, S::down, "main"}, false, false},
        {{K::click, B::middle, S::up, "main"}, false, false},
        {{K::double_click, B::right, S::up, "main"}, false, false},
        {{K::double_click, B::left, S::up, "main"}, false, false},
        {{K::move, B::left, S::up, "main"}, false, false},
        {{K::enter, B::right, S::up, "main"}, false, false},
        {{K::leave, B::right, S::up, "main"}, false, false},
    };
    // One default TrayIcon is reused, and only its flag changes, so each case is judged under both
    // settings on the same icon.
    TrayIcon icon;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        icon.menu_on_left_click = false;
        EXPECT_EQ(opens_menu(icon, cases[i].event), cases[i].when_left_click_off) << "case " << i;
        icon.menu_on_left_click = true;
        EXPECT_EQ(opens_menu(icon, cases[i].event), cases[i].when_left_click_on) << "case " << i;
    }
}

// Diagnostic lines are captured into lines for the fixture's lifetime, and the book's exit
// callback only counts its calls in exits. Members initialise in declaration order, so exits and
// lines exist before the callbacks that use them are built.
struct BookFixture : ::testing::Test {
    int exits = 0;
    std::vector<std::string> lines;
    DiagnosticCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};
    WindowBook book{[this] { ++exits; }};
};

// Windows count as open whether they arrive through begin_creation/end_creation or directly
// through opened. is_open matches whole ids only, as the prefix "abou" shows.
TEST_F(BookFixture, TheProgramEndsWithItsLastWindowOnce) {
    ASSERT_EQ(book.begin_creation("about"), WindowBook::Creation::start);
    book.end_creation("about", true);
    book.opened("other");
    EXPECT_TRUE(book.is_open("about"));
    EXPECT_FALSE(book.is_open("abou"));

    book.closed("about");
    EXPECT_EQ(exits, 0) << "another window is still open";
    // A second closed report for a window that is already closed is ignored, so it cannot push the
    // count toward the last window.
    book.closed("about");
    EXPECT_EQ(exits, 0) << "a repeated report changes nothing";
    EXPECT_TRUE(lines.empty());
    book.closed("other");
    EXPECT_EQ(exits, 1);
    // Once the program has ended, a further close calls the exit callback no more and adds no
    // line.
    book.closed("other");
    EXPECT_EQ(exits, 1);
    // One line, written before the program ends, names the window whose closing ended it.
    ASSERT_EQ(lines, std::vector<std::string>{
                         "the program's last window was closed (other): the program ends"});
}

TEST_F(BookFixture, ACreationIsJoinedWhileUnderWayAndRefusedOnceOpen) {
    // begin_creation returns start for the first request and join while that creation is under
    // way. During that time the window is not yet open.
    ASSERT_EQ(book.begin_creation("about"), WindowBook::Creation::start);
    EXPECT_EQ(book.begin_creation("about"), WindowBook::Creation::join);
    EXPECT_FALSE(book.is_open("about"));
    book.end_creation("about", true);
    // After a successful end_creation the window is open, and a further request is refused rather
    // than creating a second one.
    EXPECT_EQ(book.begin_creation("about"), WindowBook::Creation::refuse);

    // A failed creation leaves nothing behind: the next request tries again, and nothing ends.
    ASSERT_EQ(book.begin_creation("card"), WindowBook::Creation::start);
    // A failed end_creation clears the pending creation and opens nothing, so the id is free
    // again.
    book.end_creation("card", false);
    EXPECT_FALSE(book.is_open("card"));
    EXPECT_EQ(book.begin_creation("card"), WindowBook::Creation::start);
    EXPECT_EQ(exits, 0);
}

TEST_F(BookFixture, AForgottenWindowLeavesWithoutEndingTheProgram) {
    book.opened("about");
    // forget removes the window from the book without counting as a close, and frees the id for a
    // new creation.
    book.forget("about");
    EXPECT_FALSE(book.is_open("about"));
    EXPECT_EQ(book.begin_creation("about"), WindowBook::Creation::start)
        << "the next request tries";
    // The book no longer knows the window, so its closed report neither calls exit nor writes a
    // line.
    book.closed("about");
    EXPECT_EQ(exits, 0) << "its later end is no last window closing";
    EXPECT_TRUE(lines.empty());
}

TEST_F(BookFixture, ClosingEverythingOnTheWayOutDoesNotEndTheProgramAgain) {
    book.opened("about");
    // While closing_all is set, closing the last open window neither calls exit nor writes a line.
    book.set_closing_all(true);
    book.closed("about");
    book.set_closing_all(false);
    EXPECT_EQ(exits, 0);
    EXPECT_FALSE(book.is_open("about"));
    EXPECT_TRUE(lines.empty()) << "Quit and the session's end write their own line or none";
}

}  // namespace
}  // namespace corvane::shell
