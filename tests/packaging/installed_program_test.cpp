// Checks that msi_test.py runs inside its own Wine prefix, as a user of the installed program would
// see it: the program started from where the package put it, and the installer's refusal message.
// The orchestrating script picks the test with --gtest_filter and names the files in variables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

const std::wstring RUN_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring APPROVED_KEY =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
const std::wstring ENTRY_NAME = L"Corvane";

std::wstring variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return {};
    std::wstring text;
    for (const char* c = value; *c != '\0'; ++c) text.push_back(static_cast<wchar_t>(*c));
    return text;
}

std::wstring as_text(const RegistryValue& value) {
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.data.data(), text.size() * sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// The program as the package installed it: it starts from there, shows its icon and writes its
// own login entry (the installer's copy is removed first, so only the program can have written
// it), and Quit ends it with status 0.
TEST(InstalledProgram, StartsShowsItsIconAndWritesItsLoginEntry) {
    const std::wstring program = variable("CORVANE_INSTALLED_PROGRAM");
    ASSERT_FALSE(program.empty()) << "CORVANE_INSTALLED_PROGRAM is not set";
    delete_registry_value(HKEY_CURRENT_USER, RUN_KEY, ENTRY_NAME);
    delete_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, ENTRY_NAME);

    TrayDriver driver(program);
    ASSERT_TRUE(driver.start());
    EXPECT_GE(shown_tray_icons(), 1);

    std::optional<RegistryValue> run;
    ASSERT_TRUE(wait_until([&] {
        return (run = read_registry_value(HKEY_CURRENT_USER, RUN_KEY, ENTRY_NAME)).has_value();
    })) << "the program wrote no login entry";
    EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(as_text(*run), L"\"" + program + L"\" ");
    const auto approved = read_registry_value(HKEY_CURRENT_USER, APPROVED_KEY, ENTRY_NAME);
    ASSERT_TRUE(approved.has_value()) << "the login entry is not marked approved";
    ASSERT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_FALSE(approved->data.empty());
    EXPECT_EQ(approved->data[0], 0x02);

    ASSERT_TRUE(driver.choose_from_menu({VK_UP, VK_RETURN}));  // Quit, the menu's last entry
    EXPECT_EQ(driver.process().wait_exit(std::chrono::seconds(10)), 0u);
}

// An older package started with a basic interface over a newer installed one: the installer
// tells the user why it stops, and ends with a failure status.
TEST(OlderPackage, IsRefusedWithAMessage) {
    const std::wstring package = variable("CORVANE_OLDER_PACKAGE");
    ASSERT_FALSE(package.empty()) << "CORVANE_OLDER_PACKAGE is not set";
    Process installer(L"C:\\windows\\system32\\msiexec.exe",
                      StartOptions{.extra_arguments = {L"/i", package, L"/qb"}});
    ASSERT_TRUE(installer.started());

    HWND box = nullptr;
    ASSERT_TRUE(wait_until([&] {
        const auto boxes = windows_of(installer.id(), L"#32770", true);
        box = boxes.empty() ? nullptr : boxes.front();
        return box != nullptr && !message_box_text(box).empty();
    })) << "the installer showed no message";
    const std::wstring text = message_box_text(box);
    std::wcout << L"installer message: " << text << L"\n";
    EXPECT_NE(text.find(L"A newer version of Corvane is already installed"), std::wstring::npos)
        << "message: " << std::string(text.begin(), text.end());
    PostMessageW(box, WM_COMMAND, IDOK, 0);

    const auto status = installer.wait_exit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << "the installer did not end";
    EXPECT_EQ(*status, 1603u);  // ERROR_INSTALL_FAILURE
}

// A silent upgrade while the program runs, as a management tool rolls one out. Windows Installer
// has the Restart Manager close the program (WM_QUERYENDSESSION and WM_ENDSESSION with
// ENDSESSION_CLOSEAPP, then WM_CLOSE) and start it again afterwards with the command line it
// registered. Wine's installer has no Restart Manager and leaves the program running: the upgrade
// must still succeed with status 0, and the program must then end and come back as the Restart
// Manager would have it.
TEST(UpgradeWhileRunning, SucceedsAndTheProgramEndsAndComesBackAsTheRestartManagerAsks) {
    const std::wstring program = variable("CORVANE_INSTALLED_PROGRAM");
    const std::wstring package = variable("CORVANE_NEWER_PACKAGE");
    ASSERT_FALSE(program.empty()) << "CORVANE_INSTALLED_PROGRAM is not set";
    ASSERT_FALSE(package.empty()) << "CORVANE_NEWER_PACKAGE is not set";
    TrayDriver running(program);
    ASSERT_TRUE(running.start());
    const DWORD pid = running.process().id();

    Process installer(L"C:\\windows\\system32\\msiexec.exe",
                      StartOptions{.extra_arguments = {L"/i", package, L"/qn"}});
    ASSERT_TRUE(installer.started());
    const auto status = installer.wait_exit(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the installer did not end";
    EXPECT_EQ(*status, 0u) << "a reboot request (3010) or a failure";

    if (running.process().running()) {
        std::cout << "NOTE: this installer did not close the running program (no Restart "
                     "Manager); its messages are sent here instead\n";
        for (const HWND window : windows_of(pid, nullptr)) {
            DWORD_PTR answer = 0;
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP,
                                SMTO_ABORTIFHUNG, 5000, &answer);
        }
        for (const HWND window : windows_of(pid, nullptr)) {
            DWORD_PTR answer = 0;
            if (IsWindow(window)) {
                SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP,
                                    SMTO_ABORTIFHUNG, 5000, &answer);
            }
        }
    }
    EXPECT_EQ(running.process().wait_exit(std::chrono::seconds(5)), std::optional<DWORD>(0));

    // The restart, with the registered argument: the upgraded program runs again, with its icon.
    TrayDriver restarted(program);
    ASSERT_TRUE(restarted.start(StartOptions{.extra_arguments = {L"--restarted"}}));
    ASSERT_TRUE(restarted.choose_from_menu({VK_UP, VK_RETURN}));
    EXPECT_EQ(restarted.process().wait_exit(std::chrono::seconds(10)), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace corvane::testing
