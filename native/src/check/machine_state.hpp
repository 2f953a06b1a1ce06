#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::check {

// What the probes of one system found on this machine, for this user, as plain records. The checks
// (machine_checks.hpp) judge only these, so tests hand them prepared states. A probe that cannot
// find a fact out sets the record's `unknown` to the reason; the check then says "not checked".

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class Signature { none, valid, invalid, unknown };

struct ProgramFacts {
    std::string path;      // the installed program: where its Apps & features entry puts it
    std::string found_by;  // how the check chose that path, in plain words
    bool present = false;
    std::string version;  // from the file's version information; empty when it has none
    Signature signature = Signature::none;
    std::string signature_detail;
};

// A Run entry as the shell reads it at logon.
struct LoginEntry {
    std::string key;          // "HKCU\\...\\Run" or "HKLM\\...\\Run"
    std::string name;         // the value's name
    std::string command;      // as stored
    bool expandable = false;  // REG_EXPAND_SZ: environment variables are expanded at logon
    // The file the shell starts for it (variables expanded, an unquoted path tried at each blank
    // as Windows does, short names made long); empty when it names no file that exists.
    std::string started;
    bool machine = false;  // under HKLM: it starts for every user
};

// The Apps & features entry, the per-machine setup entry run at each user's logon, and this
// user's login entry with its start-up approval.
struct InstallationFacts {
    std::optional<std::string> entry_version;  // nothing: no Apps & features entry
    std::string entry_location;
    std::optional<std::string> setup_command;  // nothing: no per-user setup entry
    std::string setup_version;
    std::optional<std::string> user_setup_version;      // the version this user's logon ran it for
    std::optional<LoginEntry> login_entry;              // nothing: no login entry
    std::optional<std::vector<std::uint8_t>> approval;  // nothing: no start-up approval value
    // Explorer's policies that stop every per-user (DisableCurrentUserRun) or per-machine
    // (DisableLocalMachineRun) Run entry: where one is set, or empty.
    std::string user_run_disabled;
    std::string machine_run_disabled;
};

struct LoaderFacts {
    std::string path;
    bool present = false;
    // The package was built without the loader and says so in a file beside the program.
    bool left_out_by_package = false;
    std::string load_error;  // empty: loaded, with the entry point the program calls
};

struct InstanceFacts {
    bool running = false;  // the single-instance mutex exists in this session
    bool window_found = false;
    std::optional<std::uint32_t> window_process;
    std::optional<unsigned> answer_ms;  // nothing: the window did not answer in time
};

struct LogFacts {
    std::string path;
    std::string folder_unknown;  // why the program has no log folder; empty when it has one
    bool present = false;
    std::string write_error;  // why the user cannot write the log; empty when they can
    std::vector<std::string> last_lines;
};

struct TrayFacts {
    bool tray_window_found = false;
    bool icon_found = false;
    std::string icon_evidence;         // how the icon was found, or why it was not
    std::optional<Rect> icon;          // nothing: the shell gives no rectangle
    std::string icon_unknown;          // why there is no rectangle
    std::optional<Rect> visible_area;  // the taskbar's notification area
    std::string area_unknown;          // why there is none
};

struct MonitorFacts {
    Rect bounds;
    unsigned dpi = 96;
    bool primary = false;
    bool taskbar = false;
};

struct DisplayFacts {
    std::vector<MonitorFacts> monitors;
    std::string unknown;
};

struct PolicyValue {
    std::string key;  // "HKLM\...\Edge"
    std::string name;
    std::string value;  // as text; numbers in decimal
};

struct BrowserFacts {
    std::vector<std::string> candidates;
    std::optional<std::string> chosen;
    std::string version;                // empty: the file has no version information
    std::vector<PolicyValue> policies;  // of the chosen browser's maker, machine and user
};

struct ProfileFacts {
    std::string folder;
    bool folder_present = false;
    std::optional<std::string> preferences;  // the file's text; nothing when there is none
    std::string read_error;
};

struct RuntimeFacts {
    std::string version;  // empty: no runtime found
    std::string where;
    std::string unknown;
};

struct EnvironmentFacts {
    bool created = false;
    std::string detail;   // the failure, or what was created
    std::string unknown;  // why no environment was tried
};

struct MachineState {
    ProgramFacts program;
    InstallationFacts installation;
    LoaderFacts loader;
    InstanceFacts instance;
    LogFacts log;
    TrayFacts tray;
    DisplayFacts displays;
    BrowserFacts browser;
    ProfileFacts profile;
    RuntimeFacts runtime;
    EnvironmentFacts environment;
};

}  // namespace corvane::check
