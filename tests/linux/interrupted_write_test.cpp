// The Preferences write started in a child process and killed at a random moment, again and again:
// whenever the write stops, the file holds either the old document or the new one, never a part,
// and the temporaries that killed writes leave behind are removed by the next write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "launch/portal_launcher.hpp"
#include "launch/preferences_merge.hpp"
#include "support/scratch_files.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 200;

using test::read_all;
using test::write_all;

// A document of some size, different every round, as the browser leaves it.
std::string old_document(int round, std::size_t padding) {
    return "{\"profile\":{\"name\":\"Person " + std::to_string(round) + "\"},\"session\":\"" +
           std::string(padding, static_cast<char>('a' + round % 26)) + "\"}";
}

std::set<std::string> temporaries_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Preferences.tmp")) names.insert(name);
    }
    return names;
}

// Starts the write of the placement in a child process.
pid_t start_write(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) {
        const auto os = make_system_launcher_os(nullptr);
        ::_exit(write_window_placement(*os, folder.string(), PathStyle::posix) ? 0 : 1);
    }
    EXPECT_GT(child, 0);
    return child;
}

int wait_for(pid_t child, int options = 0) {
    int status = 0;
    while (::waitpid(child, &status, options) < 0 && errno == EINTR) {
    }
    return status;
}

// A writer stopped in the middle of its write, its temporary file beside the target: the process
// and the name of its temporary. Nothing when no start was caught in time.
std::optional<std::pair<pid_t, std::string>> stop_a_writer_mid_write(const fs::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto before = temporaries_in(folder);
        const pid_t child = start_write(folder);
        std::set<std::string> now = before;
        int status = 0;
        while (now == before && ::waitpid(child, &status, WNOHANG) == 0) {
            now = temporaries_in(folder);
        }
        if (now != before) {
            ::kill(child, SIGSTOP);
            status = wait_for(child, WUNTRACED);
            now = temporaries_in(folder);
            std::set<std::string> added;
            std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                                std::inserter(added, added.begin()));
            if (WIFSTOPPED(status) && added.size() == 1) return std::pair{child, *added.begin()};
            ::kill(child, SIGKILL);
            ::kill(child, SIGCONT);
            if (WIFSTOPPED(status)) wait_for(child);
        }
        for (const auto& name : temporaries_in(folder)) {
            if (!before.contains(name)) fs::remove(folder / name);
        }
    }
    return std::nullopt;
}

TEST(InterruptedPreferencesWrite, TheFileIsAlwaysTheOldOrTheNewDocument) {
    const test::ScratchFolder scratch("corvane-interrupted");
    const fs::path& folder = scratch.path();
    const fs::path file = folder / "Preferences";

    // How long a whole write takes here at the quickest, so that the kills spread over all of it.
    write_all(file, old_document(0, 192 * 1024));
    std::vector<Clock::duration> durations;
    for (int i = 0; i < 5; ++i) {
        const auto begin = Clock::now();
        const int status = wait_for(start_write(folder));
        durations.push_back(Clock::now() - begin);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        *std::min_element(durations.begin(), durations.end()));
    ASSERT_TRUE(temporaries_in(folder).empty());

    // The kills land anywhere up to `span` after the start, which follows the machine's load: it
    // grows after a kill that came before the end and shrinks after one that came too late, so
    // that on an idle and on a busy machine alike about half the writes are cut.
    auto span = whole;
    std::mt19937 random(20261217);
    int killed = 0;
    int kept_old = 0;
    int wrote_new = 0;
    std::set<std::string> left_behind;  // every temporary seen after a round
    std::size_t most_at_once = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string old = old_document(round, 64 * 1024 + random() % (256 * 1024));
        write_all(file, old);
        const auto expected_new = merge_window_placement(std::string_view(old));
        ASSERT_TRUE(expected_new.ok());
        const auto delay =
            std::chrono::microseconds(random() % static_cast<unsigned>(span.count() + 1));
        const pid_t child = start_write(folder);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        const int status = wait_for(child);
        if (WIFSIGNALED(status)) {
            ++killed;
            span = span * 11 / 10;
        }
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
            span = std::max(span * 9 / 10, std::chrono::microseconds(100));
        }

        const std::string now = read_all(file);
        ASSERT_TRUE(now == old || now == expected_new.value())
            << "round " << round << ": " << now.size() << " bytes of neither document";
        ASSERT_TRUE(merge_window_placement_by_document(std::string_view(now)).ok());
        (now == old ? kept_old : wrote_new) += 1;
        const auto present = temporaries_in(folder);
        left_behind.insert(present.begin(), present.end());
        most_at_once = std::max(most_at_once, present.size());
    }
    const std::size_t after_the_kills = temporaries_in(folder).size();
    // What is not a stale temporary of ours stays: that of a writer still running, other files.
    const std::string large = old_document(ROUNDS, 4 * 1024 * 1024);
    write_all(file, large);
    const auto live = stop_a_writer_mid_write(folder);
    ASSERT_TRUE(live.has_value()) << "no writer was caught in the middle of its write";
    const auto& [writer, its_temporary] = *live;
    // And one more writer ended in the middle of its write, whatever the kills above left.
    const auto ended = stop_a_writer_mid_write(folder);
    ASSERT_TRUE(ended.has_value()) << "no writer was caught in the middle of its write";
    ::kill(ended->first, SIGKILL);
    wait_for(ended->first);
    ASSERT_TRUE(temporaries_in(folder).contains(ended->second));
    write_all(folder / "Preferences.tmp-notes", "not ours");
    const auto os = make_system_launcher_os(nullptr);
    const bool wrote = write_window_placement(*os, folder.string(), PathStyle::posix).ok();
    auto remaining = temporaries_in(folder);
    ::kill(writer, SIGCONT);
    const int writer_status = wait_for(writer);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(remaining, (std::set<std::string>{its_temporary, "Preferences.tmp-notes"}));
    EXPECT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0)
        << "the stopped writer finished its write";
    EXPECT_EQ(temporaries_in(folder), std::set<std::string>{"Preferences.tmp-notes"});
    EXPECT_EQ(read_all(file), merge_window_placement(std::string_view(large)).value());
    remaining.erase(its_temporary);
    remaining.erase("Preferences.tmp-notes");
    const std::size_t after_next_write = remaining.size();

    std::printf(
        "interrupted writes: %d rounds, a whole write %lld us; %d killed before the write "
        "ended; file kept the old document %d times, held the new one %d times, never "
        "anything else; %zu temporaries left behind by the kills, at most %zu at once, %zu "
        "after the last kill, %zu after the next whole write\n",
        ROUNDS, static_cast<long long>(whole.count()), killed, kept_old, wrote_new,
        left_behind.size(), most_at_once, after_the_kills, after_next_write);
    EXPECT_GT(killed, ROUNDS / 4) << "the kills came too late to test anything";
    EXPECT_GT(kept_old, 0);
    EXPECT_GT(wrote_new, 0);
    EXPECT_EQ(after_next_write, 0u);
    EXPECT_GT(left_behind.size(), most_at_once) << "later writes removed what the kills left";
}

}  // namespace
}  // namespace corvane
