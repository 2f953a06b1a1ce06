// The program's side of the card in a real card process: the desktop's activation token reaches
// the card's window, a token of the program's own does not leak to it, and the card process's end
// is told as the window failing, with the signal that ended it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "card/contact_card.hpp"
#include "platform/linux/card/card_host.hpp"

namespace {

using corvane::shell::gtk::CardHost;

// Drives the default main context without blocking, sleeping 5 ms whenever no event was pending,
// until done() holds; returns false if timeout_ms passes first, which the callers turn into
// assertion failures.
bool spin_until(const std::function<bool()>& done, int timeout_ms = 30000) {
    const gint64 end = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
    while (!done()) {
        if (g_get_monotonic_time() >= end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
    }
    return true;
}

std::string command_output(const std::string& command) {
    char* out = nullptr;
    if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr)) return "";
    std::string text = out != nullptr ? out : "";
    g_free(out);
    return text;
}

// The id of the first visible window whose title matches the card's title exactly, taken from
// xdotool's one-id-per-line output; empty when there is no such window or xdotool cannot run.
std::string card_window() {
    std::string id = command_output("xdotool search --onlyvisible --name '^Brevant, LLC$'");
    return id.substr(0, id.find('\n'));
}

// The card process: the child of this test process that runs the card program; 0 when none.
pid_t card_process() {
    GDir* proc = g_dir_open("/proc", 0, nullptr);
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (const char* name = g_dir_read_name(proc)) {
        if (!g_ascii_isdigit(name[0])) continue;
        const std::string base = std::string("/proc/") + name;
        std::ifstream stat(base + "/stat");
        const std::string text((std::istreambuf_iterator<char>(stat)),
                               std::istreambuf_iterator<char>());
        // The command name in stat sits in parentheses and may itself hold spaces or ')', so the
        // state and parent fields are read after the last ')'.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        if (parent != getpid()) continue;
        char* exe = g_file_read_link((base + "/exe").c_str(), nullptr);
        // Only a child of this process that runs the card program counts; exe is null when the
        // link cannot be read.
        if (exe != nullptr && g_str_has_suffix(exe, "/brevant-portal-tray-card")) {
            found = static_cast<pid_t>(std::stol(name));
        }
        g_free(exe);
    }
    g_dir_close(proc);
    // A pid of 0 or 1 is never returned, so the later kill calls cannot reach the process group or
    // init.
    return found > 1 ? found : 0;
}

// The environment the card process was started with.
std::string start_environment(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // environ ends every entry with a zero byte; turning those into newlines and adding one in
    // front lets a test look for a whole entry as \nNAME=value\n.
    std::string entries = text.str();
    for (char& c : entries) {
        if (c == '\0') c = '\n';
    }
    return "\n" + entries;
}

class CardHostTest : public ::testing::Test {
  protected:
    // Opens the card with a command handler that answers every call with JSON null and hooks that
    // record destruction and failure, then waits for its window and finds its process. An ASSERT
    // here returns only from open(), so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void open(std::string_view token) {
        corvane::shell::gtk::WebWindowHooks hooks;
        hooks.commands = [](const corvane::shell::CommandCall&) {
            return std::optional<corvane::shell::CommandAnswer>(std::string("null"));
        };
        hooks.on_destroyed = [this] { destroyed_ = true; };
        hooks.on_failed = [this](const std::string& error) { failure_ = error; };
        auto card =
            CardHost::open_with_token(corvane::contact_window_settings(), std::move(hooks), token);
        ASSERT_TRUE(card) << card.error();
        // The owning pointer open_with_token returns is released and cast to CardHost, the type
        // the tests call focus_with_token and show on.
        card_.reset(static_cast<CardHost*>(card.value().release()));
        ASSERT_TRUE(spin_until([&] { return !card_window().empty(); })) << "no card window";
        pid_ = card_process();
        ASSERT_GT(pid_, 0);
    }

    // Destroying the host first must end the card: this passes once kill(pid, 0) fails or the
    // card's window is no longer visible.
    void TearDown() override {
        card_.reset();
        if (pid_ > 1) {
            EXPECT_TRUE(spin_until([&] { return kill(pid_, 0) != 0 || card_window().empty(); }))
                << "the card outlived its host";
        }
    }

    std::unique_ptr<CardHost> card_;
    pid_t pid_ = 0;
    bool destroyed_ = false;
    std::string failure_;
};

TEST_F(CardHostTest, ActivationTokenReachesTheCardWindow) {
    ASSERT_NO_FATAL_FAILURE(open("corvane-test_TIME4242"));
    const std::string environment = start_environment(pid_);
    EXPECT_NE(environment.find("\nDESKTOP_STARTUP_ID=corvane-test_TIME4242\n"), std::string::npos);
    EXPECT_NE(environment.find("\nXDG_ACTIVATION_TOKEN=corvane-test_TIME4242\n"),
              std::string::npos);
    // A later request with a token of its own: the card counts its focus from that token's time.
    ASSERT_TRUE(card_->focus_with_token("corvane-again_TIME4343"));
    // The user time expected on the card window is the number after _TIME in the second token,
    // 4343.
    EXPECT_TRUE(spin_until([] {
        return command_output("xprop -id " + card_window() + " _NET_WM_USER_TIME").find("= 4343") !=
               std::string::npos;
    })) << command_output("xprop -id " + card_window() + " _NET_WM_USER_TIME");
}

TEST_F(CardHostTest, ProgramsOwnStartupIdIsNotPassedOn) {
    // Set only around open(), so the program's own startup id is in its environment when the card
    // starts, then removed so later tests do not see it.
    g_setenv("DESKTOP_STARTUP_ID", "the-programs-own_TIME1", TRUE);
    ASSERT_NO_FATAL_FAILURE(open(""));
    g_unsetenv("DESKTOP_STARTUP_ID");
    EXPECT_EQ(start_environment(pid_).find("DESKTOP_STARTUP_ID="), std::string::npos);
}

TEST_F(CardHostTest, CardProcessEndIsTheWindowFailing) {
    ASSERT_NO_FATAL_FAILURE(open(""));
    ASSERT_GT(pid_, 1);
    // SIGKILL is signal 9. The failure hook must report it, the destroy hook must stay silent, and
    // the host must refuse show() afterwards.
    ASSERT_EQ(kill(pid_, SIGKILL), 0);
    ASSERT_TRUE(spin_until([&] { return !failure_.empty(); }));
    EXPECT_EQ(failure_.rfind("the card process was ended by signal 9 (Killed)", 0), 0u) << failure_;
    EXPECT_FALSE(destroyed_);
    EXPECT_FALSE(card_->show()) << "a failed card takes no more requests";
}

}  // namespace

int main(int argc, char** argv) {
    // GTK is set up before anything opens a window, and it takes its own options out of argv
    // before googletest reads the rest.
    gtk_init(&argc, &argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
