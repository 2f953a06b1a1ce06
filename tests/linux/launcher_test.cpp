// The Linux launcher services on the real system: files, folders, environment and processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "launch/portal_launcher.hpp"
#include "support/scratch_files.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using test::read_all;
using test::write_all;

class LinuxLauncherOs : public ::testing::Test {
  protected:
    test::ScratchFolder scratch{"corvane-launch"};
    const fs::path root = scratch.path();
    std::unique_ptr<LauncherOs> os = make_system_launcher_os(nullptr);

    Strings entries(const fs::path& folder) {
        Strings names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LinuxLauncherOs, EnvironmentOnlyGivesValidUnicode) {
    ::setenv("CORVANE_TEST_VALUE", "/home/zoë", 1);
    EXPECT_EQ(os->environment("CORVANE_TEST_VALUE"), "/home/zoë");
    ::setenv("CORVANE_TEST_VALUE", "/home/\xFF", 1);
    EXPECT_EQ(os->environment("CORVANE_TEST_VALUE"), std::nullopt);
    ::unsetenv("CORVANE_TEST_VALUE");
    EXPECT_EQ(os->environment("CORVANE_TEST_VALUE"), std::nullopt);
}

TEST_F(LinuxLauncherOs, OnlyFilesAndLinksToFilesAreRegularFiles) {
    write_all(root / "file", "x");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file", root / "link-to-file");
    fs::create_symlink(root / "folder", root / "link-to-folder");
    fs::create_symlink(root / "gone", root / "dangling");
    struct Case {
        const char* name;
        bool regular;
    };
    for (const Case c :
         {Case{"file", true}, Case{"link-to-file", true}, Case{"folder", false},
          Case{"link-to-folder", false}, Case{"dangling", false}, Case{"missing", false}}) {
        EXPECT_EQ(os->is_regular_file((root / c.name).string()), c.regular) << c.name;
    }
}

TEST_F(LinuxLauncherOs, FoldersAreCreatedWithTheirParents) {
    const fs::path deep = root / "a" / "b c" / "Default";
    EXPECT_TRUE(os->create_folders(deep.string()).ok());
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(os->create_folders(deep.string() + "/").ok()) << "an existing folder is fine";
    write_all(root / "file", "x");
    const Status below_file = os->create_folders((root / "file" / "sub" / "Default").string());
    ASSERT_FALSE(below_file.ok());
    EXPECT_EQ(below_file.error(), "Not a directory");
}

TEST_F(LinuxLauncherOs, ReadTellsMissingFromUnreadable) {
    auto missing = os->read_file((root / "Preferences").string());
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), std::nullopt);
    write_all(root / "Preferences", std::string("{\"a\":\0}", 7));
    auto present = os->read_file((root / "Preferences").string());
    ASSERT_TRUE(present.ok());
    EXPECT_EQ(present.value(), std::string("{\"a\":\0}", 7));
    fs::create_directory(root / "Folder");
    auto folder = os->read_file((root / "Folder").string());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.error(), "Is a directory");
}

TEST_F(LinuxLauncherOs, ReplaceIsWholeOrNothing) {
    write_all(root / "Preferences", "old");
    EXPECT_TRUE(os->replace_file((root / "Preferences").string(), "new content").ok());
    EXPECT_EQ(read_all(root / "Preferences"), "new content");
    // A target that cannot be replaced (a non-empty folder) stays as it was, and no temporary
    // file is left beside it.
    fs::create_directories(root / "Held" / "inside");
    const Status failed = os->replace_file((root / "Held").string(), "new");
    EXPECT_FALSE(failed.ok());
    EXPECT_TRUE(fs::is_directory(root / "Held" / "inside"));
    EXPECT_EQ(entries(root), (Strings{"Held", "Preferences"}));
}

TEST_F(LinuxLauncherOs, ProcessesGetTheirArgumentsVerbatim) {
    const fs::path record = root / "record";
    const fs::path browser = root / "fake browser";
    write_all(browser,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
              "echo $$ >> \"$0.part\"\nmv \"$0.part\" \"" +
                  record.string() + "\"\n");
    fs::permissions(browser, fs::perms::owner_all);
    const Strings arguments = {"--app=https://portal.brevant.example/tickets?a=1&b=2", "",
                               "two words", "quote\" and \\ back", "Zoë"};
    auto pid = os->create_process(browser.string(), arguments);
    ASSERT_TRUE(pid.ok()) << pid.error();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(record)) << "the started program left no record";
    std::string expected;
    for (const auto& a : arguments) expected += a + "\n";
    EXPECT_EQ(read_all(record), expected + std::to_string(pid.value()) + "\n");

    write_all(root / "not a program", "just text\n");
    fs::permissions(root / "not a program", fs::perms::owner_all);
    auto failed = os->create_process((root / "not a program").string(), arguments);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "Exec format error");
}

}  // namespace
}  // namespace corvane
