// The tray icon's own removal, in this process. Wine also takes an icon away some time after its
// window is destroyed, so a check after the program ended cannot tell the two apart; right after
// the removal returns, only the program's own NIM_DELETE has taken the icon away already.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/tray_icon.hpp"
#include "tray/default_icon.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

shell::TrayIcon test_icon() {
    shell::TrayIcon icon;
    icon.id = "main";
    icon.image = default_window_icon();
    icon.tooltip = "Tray icon test";
    icon.menu.kind = shell::MenuEntryKind::submenu;
    icon.menu.children = {{shell::MenuEntryKind::item, "quit", "Quit", true, {}}};
    icon.on_menu = [](std::string_view) {};
    icon.on_event = [](const shell::TrayIconEvent&) {};
    return icon;
}

TEST(TrayIcon, RemovingItTakesItOutOfTheNotificationAreaAtOnce) {
    for (const bool by_destructor : {false, true}) {
        SCOPED_TRACE(by_destructor ? "the owner ends" : "remove()");
        const int before = shown_tray_icons();
        {
            shell::win32::TrayHost host;
            ASSERT_TRUE(host.create(test_icon()).ok());
            ASSERT_TRUE(wait_until([&] { return shown_tray_icons() == before + 1; }));
            if (!by_destructor) {
                host.remove();
                EXPECT_EQ(shown_tray_icons(), before);
                EXPECT_FALSE(host.exists());
            }
        }
        EXPECT_EQ(shown_tray_icons(), before);
    }
}

}  // namespace
}  // namespace corvane::testing
