// The log file of the real program under Wine. Each test gives the program a LOCALAPPDATA of its
// own through the environment block it starts it with (Wine would otherwise set its own).
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "support/log_lines.hpp"
#include "windows/program_driver.hpp"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// The URL that a left click on the icon opens, and that each start which hands over to the running
// instance opens.
const std::string TICKETS = "https://portal.brevant.example/tickets";
// Written to standard error, ending in CRLF there, and as the text of a log line, so one constant
// checks both places.
const std::string NO_BROWSER =
    "Edge/Chrome not found; opening " + TICKETS + " in the default browser";
// The start of every instance's first log line. The text after it names the instance's role, and
// "first instance" marks the one that keeps running.
const std::string START = "start: brevant-portal-tray 1.0.0 on Windows x64: ";
using test::log_lines;
using test::LogLine;

// The local date as YYYY-MM-DD, the form in which the date of each parsed log line is compared.
std::string today() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
    return text;
}

// Each test gets an empty LOCALAPPDATA of its own. folder_ is where the program is expected to
// make its log folder; the fixture does not create it. recorder registers the URL handlers when
// the fixture is built, before any program starts.
class LogFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // temp_file already adds the process id. The counter gives each test in this process a new
        // folder, so no log from an earlier test is read.
        static int run = 0;
        appdata_ = temp_file(L"log-appdata-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                             std::to_wstring(++run));
        CreateDirectoryW(appdata_.c_str(), nullptr);
        folder_ = appdata_ + L"\\Brevant\\Corvane\\logs";
    }

    // Only LOCALAPPDATA differs from the test's own environment. An empty stderr_file gives the
    // child no standard error file.
    StartOptions options(const std::wstring& stderr_file = {}) const {
        return StartOptions{.stderr_file = stderr_file,
                            .environment = {{L"LOCALAPPDATA", appdata_}}};
    }
    // A missing log reads as empty, so waits on its lines simply keep polling.
    std::string log() const { return read_file(folder_ + L"\\corvane.log"); }
    std::string old_log() const { return read_file(folder_ + L"\\corvane.log.1"); }

    std::wstring appdata_;
    std::wstring folder_;
    UrlRecorder recorder;
};

TEST_F(LogFile, ALaunchWithNoBrowserLeavesItsLineStampedAndStandardErrorAsItWas) {
    const std::wstring errors = temp_file(L"log-click-stderr.txt");
    TrayDriver program{program_path()};
    ASSERT_TRUE(program.start(options(errors)));
    post_tray_mouse(program.tray(), WM_LBUTTONUP);
    EXPECT_EQ(recorder.wait_lines(1), std::vector<std::string>{TICKETS});
    // The URL can reach the recorder before the log line is written, so the test waits for both
    // lines before stopping the program.
    ASSERT_TRUE(wait_until([&] { return log_lines(log()).size() >= 2; }));
    // The id is taken while the program runs, for comparison with the id stamped on each line.
    const DWORD pid = program.process().id();
    program.stop();

    EXPECT_EQ(read_file(errors), NO_BROWSER + "\r\n");
    const auto lines = log_lines(log());
    ASSERT_EQ(lines.size(), 2u) << log();
    EXPECT_EQ(lines[0].text, START + "first instance");
    EXPECT_EQ(lines[1].text, NO_BROWSER);
    for (const LogLine& line : lines) {
        EXPECT_TRUE(line.whole) << line.text;
        EXPECT_EQ(line.pid, pid);
        EXPECT_EQ(line.date, today());
    }
    DeleteFileW(errors.c_str());
}

TEST_F(LogFile, AStartUpFailureLeavesItsLineStampedAndStandardErrorAsItWas) {
    const std::wstring errors = temp_file(L"log-noicon-stderr.txt");
    // This build fails during start-up and exits by itself, so the test waits for its exit instead
    // of a tray icon.
    Process program(build_file("bin/brevant-portal-tray-no-icon.exe"), options(errors));
    ASSERT_TRUE(program.started());
    const auto status = program.wait_exit(30s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 101u);

    const std::string failure = "Failed to setup app: missing default window icon";
    EXPECT_EQ(read_file(errors), failure + "\r\n");
    const auto lines = log_lines(log());
    ASSERT_EQ(lines.size(), 2u) << log();
    EXPECT_EQ(lines[0].text, START + "first instance");
    EXPECT_EQ(lines[1].text, failure);
    for (const LogLine& line : lines) {
        EXPECT_TRUE(line.whole) << line.text;
        EXPECT_EQ(line.pid, program.id());
        EXPECT_EQ(line.date, today());
    }
    DeleteFileW(errors.c_str());
}

TEST_F(LogFile, TwentySimultaneousStartsLeaveOnlyWholeLinesAcrossARotation) {
    // A log just below its limit, so that the burst rotates it while many processes write.
    CreateDirectoryW((appdata_ + L"\\Brevant").c_str(), nullptr);
    CreateDirectoryW((appdata_ + L"\\Brevant\\Corvane").c_str(), nullptr);
    CreateDirectoryW(folder_.c_str(), nullptr);
    // The filler line is 41 bytes, so the loop stops at 6386 lines, 261,826 bytes. That is 318
    // bytes below the 262,144 bytes (256 KiB) each file is later held to, so the first few start
    // lines push the log over.
    const std::string filler = "2026-01-01T00:00:00.000+00:00 [1] filler\n";
    std::string earlier;
    while (earlier.size() + filler.size() <= 256 * 1024 - 300) earlier += filler;
    {
        const std::wstring path = folder_ + L"\\corvane.log";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, earlier.data(), static_cast<DWORD>(earlier.size()), &written, nullptr);
        CloseHandle(file);
    }

    constexpr int STARTS = 20;
    std::vector<std::unique_ptr<Process>> starts;
    for (int i = 0; i < STARTS; ++i) {
        // All twenty are started without waiting, so their instance checks race each other and the
        // rotation.
        starts.push_back(std::make_unique<Process>(program_path(), options()));
        ASSERT_TRUE(starts.back()->started());
    }
    // Every start but the first ends by itself, one way or another; the first keeps running.
    ASSERT_TRUE(wait_until(
        [&] {
            int running = 0;
            for (const auto& start : starts) running += start->running() ? 1 : 0;
            return running <= 1;
        },
        120s));
    // Each start that handed over opened the ticket list in the first instance, which found no
    // browser and said so in the log before it opened the default one.
    std::size_t timed_out = 0;
    // A start that timed out opens no URL. Rotation can put its line in either file, so both are
    // searched.
    for (const std::string& content : {old_log(), log()}) {
        for (const LogLine& line : log_lines(content)) {
            if (line.text.starts_with("the running instance did not respond")) ++timed_out;
        }
    }
    // For example, two timeouts leave 17 starts that each should have made the first instance open
    // a URL.
    const std::size_t handed_over = STARTS - 1 - timed_out;
    EXPECT_GE(recorder.wait_lines(handed_over, 60s).size(), handed_over);
    // Destroying the Process objects kills the first instance, so the files stop changing before
    // they are read.
    starts.clear();

    const auto current = log_lines(log());
    const auto old = log_lines(old_log());
    ASSERT_FALSE(old.empty()) << "the log was not rotated";
    int start_lines = 0;
    int first_instances = 0;
    int no_browser = 0;
    std::size_t fillers = 0;
    for (const auto* lines : {&old, &current}) {
        for (const LogLine& line : *lines) {
            EXPECT_TRUE(line.whole) << '"' << line.text << '"';
            if (line.text.starts_with(START)) ++start_lines;
            if (line.text == START + "first instance") ++first_instances;
            if (line.text == "filler") ++fillers;
            if (line.text == NO_BROWSER) ++no_browser;
        }
    }
    // No line lost or cut: each start left its note, and the earlier log moved whole.
    EXPECT_EQ(start_lines, STARTS);
    EXPECT_EQ(first_instances, 1);
    EXPECT_GE(static_cast<std::size_t>(no_browser), handed_over);
    // Any filler lost or cut in the rotation would make this product smaller than the bytes
    // written, which are 6386 × 41 = 261,826.
    EXPECT_EQ(fillers * filler.size(), earlier.size());
    EXPECT_LE(log().size(), 256u * 1024u);
    EXPECT_LE(old_log().size(), 256u * 1024u);
}

TEST_F(LogFile, WritersAtOnceAcrossARotationKeepEveryLineWholeAndInOrder) {
    // About 440 KB in lines of about 110 bytes: one rotation, so both files keep every line.
    constexpr int WRITERS = 4;
    constexpr int LINES = 1000;
    std::vector<std::unique_ptr<Process>> writers;
    for (int i = 0; i < WRITERS; ++i) {
        StartOptions writer = options();
        // log_writer takes the number of lines and the length of their padding. Each writer writes
        // through the program's own log code, so the four compete for the same files.
        writer.extra_arguments = {std::to_wstring(LINES), L"60"};
        writers.push_back(std::make_unique<Process>(build_file("bin/log_writer.exe"), writer));
        ASSERT_TRUE(writers.back()->started());
    }
    for (const auto& writer : writers) {
        const auto status = writer->wait_exit(120s);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0u);
    }
    EXPECT_LE(log().size(), 256u * 1024u);
    EXPECT_LE(old_log().size(), 256u * 1024u);
    test::expect_every_writers_line_whole_and_in_order(old_log(), log(), WRITERS, LINES);
}

TEST_F(LogFile, ALogFolderThatCannotBeMadeChangesNothingElse) {
    // A file where the program's folder would go: no log folder can be made below it.
    const std::wstring blocked = appdata_ + L"\\Brevant";
    HANDLE file = CreateFileW(blocked.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    const std::wstring errors = temp_file(L"log-blocked-stderr.txt");
    // The blocked folder must not stop the program: it still starts, shows its icon and opens the
    // URL.
    TrayDriver program{program_path()};
    ASSERT_TRUE(program.start(options(errors)));
    post_tray_mouse(program.tray(), WM_LBUTTONUP);
    EXPECT_EQ(recorder.wait_lines(1), std::vector<std::string>{TICKETS});
    // Pressing Up in the freshly opened menu selects its last item.
    ASSERT_TRUE(program.choose_from_menu({VK_UP, VK_RETURN}));  // Quit
    const auto status = program.process().wait_exit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(read_file(errors), NO_BROWSER + "\r\n");
    // The file named like the program's folder is still there, so no log folder could have been
    // made below it.
    EXPECT_EQ(GetFileAttributesW(folder_.c_str()), INVALID_FILE_ATTRIBUTES);
    DeleteFileW(errors.c_str());
    DeleteFileW(blocked.c_str());
}

}  // namespace
}  // namespace corvane::testing
