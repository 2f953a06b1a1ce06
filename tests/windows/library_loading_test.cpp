// Where the real program takes its libraries from, under Wine: libraries with the names of system
// libraries and of WebView2Loader.dll are planted in the program's folder and in the working
// folder, and Wine is told to prefer a library file it finds over its own ("native, then builtin"):
// WINEDLLOVERRIDES, set for the whole test (library_loading.cmake). Wine takes it from the Unix
// environment each process inherits, not from the environment block of CreateProcessW.
#include <gtest/gtest.h>

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/win32/win32_text.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Libraries the system loads on the program's behalf once it runs (uxtheme, for one, when the
// first window is made): planted beside the program and in the working folder.
const std::vector<std::wstring> LOADED_LATER = {L"oleaut32", L"uxtheme", L"comctl32", L"propsys"};
// Planted in the working folder only. Wine resolves the libraries its own user32, shell32 and
// advapi32 import (shcore, shlwapi, version, imm32) before the program's first instruction runs,
// from the program's folder first; and its imm32 loads ole32, with combase and rpcrt4, through a
// delayed import that ignores the program's restriction. Windows maps all of these from its own
// copies (known system libraries), whatever lies beside a program. The program's own loads of
// them are checked with the probe below.
const std::vector<std::wstring> WORKING_FOLDER_ONLY = {
    L"ole32",   L"combase", L"rpcrt4", L"shcore",  L"shlwapi",
    L"version", L"imm32",   L"user32", L"shell32", L"WebView2Loader"};
// Loaded by the program itself, by name, from the system folder.
const std::vector<std::wstring> PROGRAMS_OWN = {L"ole32", L"shcore", L"shlwapi"};

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
}

std::wstring system_folder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::wstring windows_folder() {
    wchar_t folder[MAX_PATH] = {};
    GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
}

// The full path of every module loaded in `process`, the program itself included.
std::vector<std::wstring> loaded_modules(HANDLE process) {
    std::vector<HMODULE> modules(512);
    DWORD needed = 0;
    if (!EnumProcessModulesEx(process, modules.data(),
                              static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed,
                              LIST_MODULES_ALL)) {
        return {};
    }
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    std::vector<std::wstring> paths;
    for (const HMODULE module : modules) {
        wchar_t path[MAX_PATH] = {};
        if (GetModuleFileNameExW(process, module, path, MAX_PATH) > 0) paths.emplace_back(path);
    }
    return paths;
}

// A copy of the program in a folder of its own, a working folder, and planted libraries.
class LibraryLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = temp_file(L"planted");
        program_folder = root_ + L"\\program";
        working_folder = root_ + L"\\work";
        for (const auto& folder : {root_, program_folder, working_folder}) {
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        program = program_folder + L"\\brevant-portal-tray.exe";
        ASSERT_TRUE(CopyFileW(program_path().c_str(), program.c_str(), FALSE));
        for (const auto& name : LOADED_LATER) {
            plant(program_folder, name + L".dll");
            plant(working_folder, name + L".dll");
        }
        for (const auto& name : WORKING_FOLDER_ONLY) plant(working_folder, name + L".dll");
    }

    void TearDown() override {
        driver.reset();
        for (const auto& folder : {program_folder, working_folder}) {
            WIN32_FIND_DATAW found{};
            const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                DeleteFileW((folder + L"\\" + found.cFileName).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
            RemoveDirectoryW(folder.c_str());
        }
        RemoveDirectoryW(root_.c_str());
    }

    void plant(const std::wstring& folder, const std::wstring& name) {
        ASSERT_TRUE(CopyFileW(build_file("bin/planted_library.dll").c_str(),
                              (folder + L"\\" + name).c_str(), FALSE));
    }

    // "<folder>\<library>: <program that loaded it>" for every planted library that was loaded.
    std::vector<std::string> loaded_plants() const {
        std::vector<std::string> loaded;
        for (const auto& folder : {program_folder, working_folder}) {
            WIN32_FIND_DATAW found{};
            const HANDLE search = FindFirstFileW((folder + L"\\*.loaded").c_str(), &found);
            if (search == INVALID_HANDLE_VALUE) continue;
            do {
                const std::string by = read_file(folder + L"\\" + found.cFileName);
                std::wstring loader(reinterpret_cast<const wchar_t*>(by.data()),
                                    by.size() / sizeof(wchar_t));
                loaded.push_back(to_utf8(folder + L"\\" + found.cFileName) + ": " +
                                 to_utf8(loader));
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return loaded;
    }

    StartOptions options(const std::wstring& errors) const {
        return StartOptions{.working_directory = working_folder, .stderr_file = errors};
    }

    // Modules of the running program from anywhere but the system's folders and `allowed`.
    std::vector<std::string> foreign_modules(const std::vector<std::wstring>& allowed) const {
        const std::wstring system = lower(system_folder()) + L"\\";
        const std::wstring side_by_side = lower(windows_folder()) + L"\\winsxs\\";
        std::vector<std::string> foreign;
        const auto modules = loaded_modules(driver->process().handle());
        // A listing that failed would find nothing foreign: the program itself must be in it.
        EXPECT_TRUE(std::any_of(modules.begin(), modules.end(),
                                [&](const auto& path) { return lower(path) == lower(program); }))
            << modules.size() << " modules listed";
        for (const auto& path : modules) {
            const std::wstring name = lower(path);
            const bool fine = name.rfind(system, 0) == 0 || name.rfind(side_by_side, 0) == 0 ||
                              name == lower(program) ||
                              std::any_of(allowed.begin(), allowed.end(),
                                          [&](const auto& a) { return lower(a) == name; });
            if (!fine) foreign.push_back(to_utf8(path));
        }
        return foreign;
    }

    // Opens the portal home (the URL opener loads COM), then asks twice for the contact card and
    // dismisses its fallback box.
    void drive(UrlRecorder& recorder) {
        ASSERT_TRUE(driver->choose_from_menu(
            {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));  // Open Portal
        EXPECT_EQ(recorder.wait_lines(1),
                  std::vector<std::string>{"https://portal.brevant.example"});
        for (int request = 0; request < 2; ++request) {
            ASSERT_TRUE(driver->choose_from_menu(
                {VK_DOWN, VK_DOWN, VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN}));  // Show contact card
            HWND box = nullptr;
            ASSERT_TRUE(wait_until(
                [&] { return (box = message_box_of(driver->process().id(), L"Brevant, LLC")); }));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(wait_until(
                [&] { return !message_box_of(driver->process().id(), L"Brevant, LLC"); }));
        }
    }

    std::wstring root_;
    std::wstring program_folder;
    std::wstring working_folder;
    std::wstring program;
    std::unique_ptr<TrayDriver> driver;
};

TEST_F(LibraryLoading, APlainSearchWouldTakeThePlantedLibraries) {
    // The premise of the tests below: with these folders and overrides, a program that loads by
    // bare name gets the planted copies (beside it first, then in the working folder).
    const std::wstring loader = program_folder + L"\\naive_loader.exe";
    ASSERT_TRUE(CopyFileW(build_file("bin/naive_loader.exe").c_str(), loader.c_str(), FALSE));
    for (const wchar_t* name : {L"uxtheme.dll", L"WebView2Loader.dll"}) {
        Process naive(loader,
                      StartOptions{.extra_arguments = {name}, .working_directory = working_folder});
        ASSERT_TRUE(naive.started());
        EXPECT_EQ(naive.wait_exit(20s), std::optional<DWORD>(0u)) << to_utf8(name);
    }
    const std::string by = ": " + to_utf8(loader);
    std::vector<std::string> expected = {
        to_utf8(program_folder) + "\\uxtheme.dll.loaded" + by,
        to_utf8(working_folder) + "\\WebView2Loader.dll.loaded" + by};
    EXPECT_EQ(loaded_plants(), expected);
}

TEST_F(LibraryLoading, SystemLibrariesComeFromTheSystemFolderOnly) {
    // No WebView2Loader.dll beside the program: the one in the working folder is not taken either.
    UrlRecorder recorder;
    const std::wstring errors = root_ + L"\\stderr.txt";
    driver = std::make_unique<TrayDriver>(program);
    ASSERT_TRUE(driver->start(options(errors)));
    drive(recorder);

    const auto modules = loaded_modules(driver->process().handle());
    ASSERT_FALSE(modules.empty()) << "the program's modules cannot be listed";
    EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [](const std::wstring& path) {
        return lower(path) == lower(system_folder() + L"\\ole32.dll");
    })) << "the URL opener did not load COM from the system folder";
    EXPECT_EQ(foreign_modules({}), std::vector<std::string>{});
    EXPECT_EQ(loaded_plants(), std::vector<std::string>{});
    const std::string written = read_file(errors);
    EXPECT_NE(written.find("contact window failed: WebView2Loader.dll could not be loaded: "),
              std::string::npos)
        << written;
    driver.reset();
}

TEST_F(LibraryLoading, WebViewLoaderIsTakenFromTheProgramsFolderByItsFullPath) {
    plant(program_folder, L"WebView2Loader.dll");
    UrlRecorder recorder;
    const std::wstring errors = root_ + L"\\stderr.txt";
    driver = std::make_unique<TrayDriver>(program);
    ASSERT_TRUE(driver->start(options(errors)));
    drive(recorder);

    const std::wstring own_loader = program_folder + L"\\WebView2Loader.dll";
    EXPECT_EQ(foreign_modules({own_loader}), std::vector<std::string>{});
    // Loaded once, by this program; nothing else planted was taken.
    EXPECT_EQ(loaded_plants(),
              std::vector<std::string>{to_utf8(own_loader) + ".loaded: " + to_utf8(program)});
    const std::string written = read_file(errors);
    EXPECT_NE(written.find("contact window failed: WebView2Loader.dll lacks "
                           "CreateCoreWebView2EnvironmentWithOptions"),
              std::string::npos)
        << written;
    driver.reset();
}

TEST_F(LibraryLoading, TheProgramsOwnLoadsTakeNothingPlanted) {
    // A process that imports only the core system libraries, so Wine loads nothing on its own:
    // the program's restriction and loading functions alone decide.
    for (const auto& name : PROGRAMS_OWN) plant(program_folder, name + L".dll");
    plant(program_folder, L"uxtheme.dll");
    plant(program_folder, L"WebView2Loader.dll");
    const std::wstring probe = program_folder + L"\\library_probe.exe";
    ASSERT_TRUE(CopyFileW(build_file("bin/library_probe.exe").c_str(), probe.c_str(), FALSE));
    // The loading functions on their own, then the restriction on its own.
    std::vector<std::wstring> own = {L"--unrestricted"};
    std::vector<std::wstring> plain;
    for (const auto& name : PROGRAMS_OWN) {
        own.push_back(L"system:" + name + L".dll");
        plain.push_back(L"plain:" + name + L".dll");
    }
    plain.push_back(L"plain:uxtheme.dll");
    for (const wchar_t* relative : {L"WebView2Loader.dll", L".\\WebView2Loader.dll"}) {
        own.push_back(std::wstring(L"refuse:") + relative);
    }
    own.push_back(L"path:" + program_folder + L"\\WebView2Loader.dll");
    for (const auto& requests : {own, plain}) {
        Process run(probe,
                    StartOptions{.extra_arguments = requests, .working_directory = working_folder});
        ASSERT_TRUE(run.started());
        EXPECT_EQ(run.wait_exit(20s), std::optional<DWORD>(0u)) << to_utf8(requests.front());
    }
    EXPECT_EQ(loaded_plants(),
              std::vector<std::string>{to_utf8(program_folder) +
                                       "\\WebView2Loader.dll.loaded: " + to_utf8(probe)});
}

}  // namespace
}  // namespace corvane::testing
