// Launcher figures: how long a portal launch takes until the browser process exists, with a
// realistic Preferences document in the profile, and what the Preferences merge costs compared
// with a plain read and atomic rewrite of the same file. On Windows (run under Wine) the browser is
// the fake browser program of the tests, placed under a temporary program folder; on Linux it is a
// shell script that exits at once, put in place of the first browser candidate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/provider.hpp"
#include "launch/browser_discovery.hpp"
#include "launch/browser_profile.hpp"
#include "launch/portal_launcher.hpp"
#include "launch/preferences_merge.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A browser-like Preferences document of about 150 KB: many sites in the content settings,
// extension entries, hashes, numbers and some non-ASCII text.
std::string realistic_preferences() {
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    json doc;
    doc["browser"] = {
        {"has_seen_welcome_page", true},
        {"window_placement",
         {{"bottom", 1040}, {"left", 10}, {"maximized", true}, {"right", 1910}, {"top", 10}}}};
    doc["profile"]["name"] = "Persönlich – Zoë";
    doc["profile"]["avatar_index"] = 26;
    for (int i = 0; i < 700; ++i) {
        const std::string site =
            "https://site" + std::to_string(next() % 100000) + ".example:443,*";
        doc["profile"]["content_settings"]["exceptions"]["site_engagement"][site] = {
            {"last_modified", std::to_string(13340000000000000ull + next())},
            {"setting",
             {{"lastEngagementTime", 1.334e16 + next()}, {"rawScore", (next() % 10000) / 100.0}}}};
    }
    for (int i = 0; i < 40; ++i) {
        std::string id;
        for (int k = 0; k < 32; ++k) id += static_cast<char>('a' + next() % 16);
        doc["extensions"]["settings"][id] = {
            {"active_permissions",
             {{"api", {"storage", "tabs", "alarms"}}, {"manifest_permissions", json::array()}}},
            {"creation_flags", 137},
            {"from_webstore", true},
            {"install_time", std::to_string(13300000000000000ull + next())},
            {"manifest",
             {{"name", "Extension " + std::to_string(i) + " – Übersicht"},
              {"version", "1.2." + std::to_string(i)}}},
            {"path", id + "\\1.2." + std::to_string(i) + "_0"},
            {"state", 1}};
    }
    for (int i = 0; i < 300; ++i) {
        std::string mac;
        for (int k = 0; k < 64; ++k) mac += "0123456789ABCDEF"[next() % 16];
        doc["protection"]["macs"]["pref_" + std::to_string(i)] = mac;
    }
    return doc.dump();
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Passes everything to the real services and notes when the browser process has been created. On
// Linux it also puts the fake browser in place of the first candidate.
class TimedLauncherOs final : public LauncherOs {
  public:
    TimedLauncherOs(LauncherOs& inner, std::string substitute_program)
        : inner_(inner), substitute_(std::move(substitute_program)) {}
    Clock::time_point process_created{};

    std::optional<std::string> environment(std::string_view name) override {
        return inner_.environment(name);
    }
    bool is_regular_file(std::string_view path) override {
        if (!substitute_.empty()) return path == app_browser_candidates(inner_).front();
        return inner_.is_regular_file(path);
    }
    Status create_folders(std::string_view path) override { return inner_.create_folders(path); }
    Result<std::optional<std::string>> read_file(std::string_view path) override {
        return inner_.read_file(path);
    }
    Status replace_file(std::string_view path, std::string_view bytes) override {
        return inner_.replace_file(path, bytes);
    }
    std::string temp_folder() override { return inner_.temp_folder(); }
    Result<std::uint32_t> create_process(std::string_view program,
                                         const std::vector<std::string>& arguments) override {
        auto result = inner_.create_process(substitute_.empty() ? program : substitute_, arguments);
        process_created = Clock::now();
        return result;
    }
    Status open_url(std::string_view url) override { return inner_.open_url(url); }
    Status start_window_constraint(std::uint32_t id) override {
        return inner_.start_window_constraint(id);
    }

  private:
    LauncherOs& inner_;
    std::string substitute_;
};

#ifdef _WIN32
fs::path program_folder() {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path();
}
#endif

void set_variable(const char* name, const fs::path& value) {
#ifdef _WIN32
    ::SetEnvironmentVariableW(fs::path(name).wstring().c_str(), value.wstring().c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

int run() {
    const fs::path root =
        fs::temp_directory_path() / ("corvane-launcher-bench-" + std::to_string(
#ifdef _WIN32
                                                                     ::GetCurrentProcessId()
#else
                                                                     ::getpid()
#endif
                                                                         ));
    fs::create_directories(root);
    auto os = make_system_launcher_os([](std::string_view) -> Status { return Ok{}; });
    const std::string document = realistic_preferences();

    // The merge against plain I/O of the same file, interleaved so that drift hits both alike:
    // once for content already in the canonical form that this program and the browser write,
    // once for the same settings pretty-printed, which takes the general path through a document.
    const fs::path default_dir = root / "merge" / "Default";
    fs::create_directories(default_dir);
    const fs::path prefs = default_dir / "Preferences";
    const std::string pretty = json::parse(document).dump(4);
    std::printf("Preferences document: %zu bytes canonical, %zu bytes pretty-printed\n",
                document.size(), pretty.size());
    constexpr int ROUNDS = 41;
    for (const std::string* content : {&document, &pretty}) {
        std::vector<double> plain, merge, in_memory;
        for (int i = 0; i < ROUNDS; ++i) {
            write_file(prefs, *content);
            auto start = Clock::now();
            auto bytes = os->read_file(prefs.string());
            if (!bytes || !bytes.value() || !os->replace_file(prefs.string(), *bytes.value())) {
                std::fprintf(stderr, "plain read and rewrite failed\n");
                return 1;
            }
            plain.push_back(ms_since(start));
            start = Clock::now();
            if (!write_window_placement(*os, default_dir.string())) {
                std::fprintf(stderr, "merge failed\n");
                return 1;
            }
            merge.push_back(ms_since(start));
            start = Clock::now();
            (void)merge_window_placement(std::string_view(*content));
            in_memory.push_back(ms_since(start));
        }
        std::printf("%s content:\n", content == &document ? "canonical" : "pretty-printed");
        std::printf("  plain read + atomic rewrite: median %.3f ms\n", median(plain));
        std::printf(
            "  placement merge with read and atomic rewrite: median %.3f ms "
            "(in memory %.3f ms)\n",
            median(merge), median(in_memory));
        std::printf("  merge / plain I/O: %.2fx (goal: within 3x)\n",
                    median(merge) / median(plain));
    }

    // A whole launch up to the created browser process, with that document in the profile.
    const fs::path local = root / "Local";
    set_variable("LOCALAPPDATA", local);
    std::string substitute;
#ifdef _WIN32
    const fs::path program_files = root / "Program Files";
    const fs::path edge = program_files / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    fs::create_directories(edge.parent_path());
    fs::copy_file(program_folder() / "launcher_fake_browser.exe", edge,
                  fs::copy_options::overwrite_existing);
    set_variable("ProgramFiles", program_files);
    set_variable("ProgramFiles(x86)", root / "none");
    set_variable("CORVANE_FAKE_BROWSER_MODE", "record-only");
    const char* browser_kind = "fake browser program under Wine";
#else
    const fs::path script = root / "fake-browser.sh";
    write_file(script, "#!/bin/sh\nexit 0\n");
    fs::permissions(script, fs::perms::owner_all);
    substitute = script.string();
    const char* browser_kind = "fake browser script, native Linux";
#endif
    TimedLauncherOs timed(*os, substitute);
    const std::string profile = browser_profile_dir(timed);
    const fs::path launch_prefs = preferences_path(profile_default_dir(profile));
    fs::create_directories(fs::path(launch_prefs).parent_path());
    constexpr int LAUNCHES = 15;
    std::vector<double> to_process, whole_call;
    for (int i = 0; i < LAUNCHES; ++i) {
        write_file(launch_prefs, document);
        const auto start = Clock::now();
        launch_portal_page(timed, portal_page(TICKETS_PATH));
        whole_call.push_back(ms_since(start));
        to_process.push_back(
            std::chrono::duration<double, std::milli>(timed.process_created - start).count());
    }
    std::printf(
        "launch (%s): call to browser process created: median %.3f ms, whole call %.3f ms\n",
        browser_kind, median(to_process), median(whole_call));

    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}

}  // namespace
}  // namespace corvane

int main() {
    return corvane::run();
}
