/*
 * Tests the diagnostic log: the form of a line, size-based rotation into a single older file, the
 * per-platform choice of log folder, and the process-wide sink that writes to both standard error
 * and the file. FakeLogFileOs serves LogFileOs from an in-memory FakeLogFiles with a fixed clock
 * and process id. A gtest expectation fails whenever a rename or append happens without the lock,
 * which is held while a Held object lives. The fixture installs the sink in SetUp and stops it in
 * TearDown.
 */
#include "base/log_file.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "base/diagnostics.hpp"
#include "support/fake_shell.hpp"
#include "unit/recording_actions.hpp"

namespace corvane {
namespace {

// Rotation moves LOG to OLD_LOG, replacing any older copy, so at most one earlier log is kept.
constexpr char FOLDER[] = "/state/brevant-corvane";
constexpr char LOG[] = "/state/brevant-corvane/corvane.log";
constexpr char OLD_LOG[] = "/state/brevant-corvane/corvane.log.1";

// Files and folders in memory; knows who holds the lock, and can refuse each step.
struct FakeLogFiles {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    // True from a successful lock() until its Held object is destroyed.
    bool locked = false;
    bool refuse_lock = false;
    bool refuse_rename = false;
    bool refuse_folder = false;
    // Cleared in one test to give a log folder with no name.
    std::string folder = FOLDER;
};

class FakeLogFileOs : public LogFileOs {
  public:
    // Keeps a reference only, so the FakeLogFiles must outlive this object.
    explicit FakeLogFileOs(FakeLogFiles& state) : state_(state) {}

    std::string log_folder() override { return state_.folder; }
    std::string platform_name() override { return "Testing x64"; }
    // The last two fields, 42 and 60, come out in every expected line as ".042" and the offset
    // "+01:00".
    LogTime now() override { return {2026, 12, 17, 9, 5, 7, 42, 60}; }
    std::uint32_t process_id() override { return 4242; }
    bool create_folders(const std::string& folder) override {
        if (state_.refuse_folder) return false;
        state_.folders.insert(folder);
        return true;
    }
    // A nullptr is how a lock not obtained is reported. The second expectation catches a nested
    // lock, since the flag is still set while a Held exists.
    std::unique_ptr<LogLock> lock(const std::string& folder) override {
        EXPECT_EQ(folder, FOLDER);
        if (state_.refuse_lock) return nullptr;
        EXPECT_FALSE(state_.locked) << "lock taken twice";
        state_.locked = true;
        return std::make_unique<Held>(state_);
    }
    // nullopt for a missing file, so "no log yet" differs from an empty log.
    std::optional<std::uint64_t> file_size(const std::string& path) override {
        const auto found = state_.files.find(path);
        if (found == state_.files.end()) return std::nullopt;
        return found->second.size();
    }
    // Fails when the source is missing; otherwise overwrites the target, as rotation over an
    // existing OLD_LOG needs.
    bool rename_over(const std::string& from, const std::string& to) override {
        EXPECT_TRUE(state_.locked) << "rename outside the lock";
        if (state_.refuse_rename || !state_.files.contains(from)) return false;
        state_.files[to] = state_.files[from];
        state_.files.erase(from);
        return true;
    }
    // Always succeeds, and creates the file when it is missing.
    bool append(const std::string& path, std::string_view bytes) override {
        EXPECT_TRUE(state_.locked) << "append outside the lock";
        state_.files[path] += bytes;
        return true;
    }

  private:
    struct Held : LogLock {
        explicit Held(FakeLogFiles& files) : state(files) {}
        // Clearing the flag here lets a test prove the lock was released simply by reading
        // state.locked after the call.
        ~Held() override { state.locked = false; }
        FakeLogFiles& state;
    };
    FakeLogFiles& state_;
};

// The offset is in minutes: -330 gives -05:30 and 345 gives +05:45. Milliseconds are padded to
// three digits (5 gives .005). The full 32-bit pid range prints unchanged. Each CR and each LF
// becomes a space, so "\r\n" gives two spaces, and every line ends with exactly one newline.
TEST(LogLine, TimeWithOffsetThenProcessIdThenTheText) {
    struct Case {
        LogTime time;
        std::uint32_t pid;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {{2026, 12, 17, 9, 5, 7, 42, 60},
         4242,
         "launch failed",
         "2026-12-17T09:05:07.042+01:00 [4242] launch failed\n"},
        {{2027, 1, 2, 23, 59, 59, 999, -330}, 1, "x", "2027-01-02T23:59:59.999-05:30 [1] x\n"},
        {{2026, 6, 30, 0, 0, 0, 0, 0},
         4294967295u,
         "",
         "2026-06-30T00:00:00.000+00:00 [4294967295] \n"},
        {{2026, 3, 1, 12, 0, 0, 5, 345},
         77,
         "two\r\nlines\nhere",
         "2026-03-01T12:00:00.005+05:45 [77] two  lines here\n"},
        {{2026, 3, 1, 12, 0, 0, 5, 0},
         77,
         "Zürich ☎",
         "2026-03-01T12:00:00.005+00:00 [77] Zürich ☎\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_log_line(c.time, c.pid, c.text), c.expected) << c.text;
    }
}

// A rotation happens only when the current size plus the line would pass LOG_ROTATE_BYTES. With
// the 11-byte line, a log of limit - 11 ends exactly at the limit and stays; a log of limit - 10
// would reach limit + 1 and is rotated first. A missing or empty log is never rotated, and a line
// longer than the limit is still written, alone, into a fresh log.
TEST(LogRotation, RotatesOnlyWhenTheLineWouldPassTheLimit) {
    const std::string line = "0123456789\n";
    const std::string huge(LOG_ROTATE_BYTES + 10, 'x');
    struct Case {
        std::string what;
        std::optional<std::size_t> log_size;
        std::optional<std::string> old_log;
        std::size_t expected_log_size;
        std::optional<std::string> expected_old_log;  // "log" for the former log's content
        std::string appended = "0123456789\n";
    };
    const std::size_t limit = LOG_ROTATE_BYTES;
    const Case cases[] = {
        {"no log yet", std::nullopt, std::nullopt, line.size(), std::nullopt},
        {"empty log", 0, std::nullopt, line.size(), std::nullopt},
        {"ends exactly at the limit", limit - line.size(), std::nullopt, limit, std::nullopt},
        {"one byte past the limit", limit - line.size() + 1, std::nullopt, line.size(), "log"},
        {"already past the limit", limit + 500, std::nullopt, line.size(), "log"},
        {"past the limit with an old log", limit, std::string("older"), line.size(), "log"},
        {"below the limit with an old log", 100, std::string("older"), 100 + line.size(),
         std::string("older")},
        {"a line longer than the limit still gets a file", 8, std::nullopt, huge.size(), "log",
         huge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLogFiles state;
        // Filled with 'a' so the rotated file can be compared with what the log held before.
        const std::string former = c.log_size ? std::string(*c.log_size, 'a') : "";
        if (c.log_size) state.files[LOG] = former;
        if (c.old_log) state.files[OLD_LOG] = *c.old_log;
        FakeLogFileOs os(state);
        ASSERT_TRUE(append_log_line(os, FOLDER, c.appended));
        // The lock must be released after every call, success or not.
        EXPECT_FALSE(state.locked);
        EXPECT_EQ(state.files[LOG].size(), c.expected_log_size);
        EXPECT_TRUE(state.files[LOG].ends_with(c.appended));
        if (!c.expected_old_log) {
            // Without a rotation, OLD_LOG exists only if the case put one there.
            EXPECT_EQ(state.files.contains(OLD_LOG), c.old_log.has_value());
        } else {
            EXPECT_EQ(state.files[OLD_LOG],
                      *c.expected_old_log == "log" ? former : *c.expected_old_log);
        }
    }
}

// State carries over between the two steps: refuse_rename is still set when the lock is refused.
TEST(LogRotation, FailuresCostTheLineOrTheRotationOnly) {
    FakeLogFiles state;
    state.files[LOG] = std::string(LOG_ROTATE_BYTES, 'a');
    FakeLogFileOs os(state);

    // The old file cannot be renamed (held open elsewhere): the line still goes in.
    state.refuse_rename = true;
    // The rotation is skipped and the line is appended to a log that is already at the limit; the
    // call still reports success.
    EXPECT_TRUE(append_log_line(os, FOLDER, "kept\n"));
    EXPECT_TRUE(state.files[LOG].ends_with("kept\n"));
    EXPECT_FALSE(state.files.contains(OLD_LOG));

    // The lock is not had in time: nothing is touched.
    state.refuse_lock = true;
    // A copy of every file, so any change at all, not only to LOG, would show.
    const auto before = state.files;
    EXPECT_FALSE(append_log_line(os, FOLDER, "lost\n"));
    EXPECT_EQ(state.files, before);
}

// windows_log_folder uses the first variable only, and it must be absolute: a drive path with a
// separator or a UNC path. Subfolders are joined with the base's own separator style, and a
// trailing separator is not doubled. linux_log_folder takes the first variable when it begins with
// "/" and otherwise HOME's ".local/state". An empty result means there is no log folder, as with
// "C:" alone or a relative HOME.
TEST(LogFolder, FromTheUsersEnvironment) {
    using Env = std::optional<std::string>;
    struct Case {
        Env first;
        Env second;
        std::string windows;
        std::string linux;
    };
    const Case cases[] = {
        {"C:\\Users\\ana\\AppData\\Local", "/home/ana",
         "C:\\Users\\ana\\AppData\\Local\\Brevant\\Corvane\\logs",
         "/home/ana/.local/state/brevant-corvane"},
        {"D:\\", std::nullopt, "D:\\Brevant\\Corvane\\logs", ""},
        {"C:/Users/ana/Local", std::nullopt, "C:/Users/ana/Local/Brevant/Corvane/logs", ""},
        {"\\\\server\\home\\ana", std::nullopt, "\\\\server\\home\\ana\\Brevant\\Corvane\\logs",
         ""},
        {"/srv/state", "/home/ana", "", "/srv/state/brevant-corvane"},
        {"/srv/state/", std::nullopt, "", "/srv/state/brevant-corvane"},
        {std::nullopt, "/home/ana", "", "/home/ana/.local/state/brevant-corvane"},
        {"", "/home/ana", "", "/home/ana/.local/state/brevant-corvane"},
        {"relative\\state", "/home/ana", "", "/home/ana/.local/state/brevant-corvane"},
        {"C:", "relative/home", "", ""},
        {std::nullopt, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        // An unset variable shows as "(unset)", so a failing case is told apart from one with an
        // empty value.
        SCOPED_TRACE(c.first.value_or("(unset)") + " / " + c.second.value_or("(unset)"));
        EXPECT_EQ(windows_log_folder(c.first), c.windows);
        // On Linux the first variable is XDG_STATE_HOME and the second HOME; a Windows-style path
        // is not absolute there.
        EXPECT_EQ(linux_log_folder(c.first, c.second), c.linux);
    }
}

// The process-wide sink: standard error (here a capture) unchanged, the file with time and id.
struct DiagnosticLogFixture : ::testing::Test {
    FakeLogFiles state;
    std::vector<std::string> lines;
    // Receives each standard-error line as written, without a newline, as the expectations show.
    DiagnosticCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};
    void SetUp() override { keep_diagnostic_log(std::make_unique<FakeLogFileOs>(state)); }
    // Stops the sink before the fixture's members are destroyed, since the installed FakeLogFileOs
    // refers to state.
    void TearDown() override { stop_diagnostic_log(); }
};

TEST_F(DiagnosticLogFixture, EveryLineGoesToBothAndNotesToTheFileOnly) {
    // Installing the sink already creates the log folder, before any line is written.
    EXPECT_EQ(state.folders, std::set<std::string>{FOLDER});
    write_diagnostic("launch failed: no browser");
    // A start note goes to the file only, as "start: <program> on <platform name>: <how the start
    // went>".
    write_start_note("brevant-portal-tray 1.0.0", "first instance");
    EXPECT_EQ(lines, std::vector<std::string>{"launch failed: no browser"});
    EXPECT_EQ(state.files[LOG],
              "2026-12-17T09:05:07.042+01:00 [4242] launch failed: no browser\n"
              "2026-12-17T09:05:07.042+01:00 [4242] start: brevant-portal-tray 1.0.0 on Testing "
              "x64: first instance\n");
}

TEST_F(DiagnosticLogFixture, AnUnusableFolderKeepsNoLogAndChangesNothingElse) {
    // Two unusable cases: a folder with no name, and a folder whose creation is refused. Each
    // installs a new sink, and in each case nothing is written to any file.
    for (const bool unnamed : {true, false}) {
        FakeLogFiles refused;
        refused.refuse_folder = !unnamed;
        if (unnamed) refused.folder.clear();
        keep_diagnostic_log(std::make_unique<FakeLogFileOs>(refused));
        write_diagnostic("still said");
        write_start_note("p", "first instance");
        EXPECT_TRUE(refused.files.empty());
    }
    // Standard error still received the line in both cases.
    EXPECT_EQ(lines, (std::vector<std::string>{"still said", "still said"}));
}

// run_app runs three times: a first instance, a hand-over to a running instance, and a refused
// start. Only the refused start writes to standard error, with its message prefixed. Each run
// writes its own start note to the file.
TEST_F(DiagnosticLogFixture, StartNoteSaysHowTheStartEnded) {
    shell::FakeShell fake;
    testing::RecordingActions recorder;
    EXPECT_EQ(run_app(fake, recorder.actions), 0);
    shell::FakeShell second;
    second.hand_over = true;
    EXPECT_EQ(run_app(second, recorder.actions), 0);
    EXPECT_TRUE(lines.empty());
    shell::FakeShell refused;
    refused.build_error = "single instance mutex failed: denied";
    EXPECT_EQ(run_app(refused, recorder.actions), EXIT_STARTUP_FAILURE);
    const std::string failure =
        "error while running Brevant Corvane Portal tray: single instance mutex failed: denied";
    EXPECT_EQ(lines, std::vector<std::string>{failure});

    // The note comes first, then the line that says why the start failed.
    const std::string stamp = "2026-12-17T09:05:07.042+01:00 [4242] ";
    const std::string note = stamp + "start: brevant-portal-tray 1.0.0 on Testing x64: ";
    // The failing run's note comes before its error line, and each line carries the same fixed
    // stamp.
    EXPECT_EQ(state.files[LOG],
              note + "first instance\n" + note + "handing over to the running instance\n" + note +
                  "start-up failed before the instance check\n" + stamp + failure + "\n");
}

}  // namespace
}  // namespace corvane
