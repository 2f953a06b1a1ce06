#include "platform/win32/check/machine_probe.hpp"

#include "platform/win32/win32_api.hpp"

// The signature headers build on windows.h, which the lean form leaves without wincrypt.h.
#include <wincrypt.h>
//
#include <wintrust.h>
//
#include <softpub.h>

#include <algorithm>

#include "base/log_file.hpp"
#include "check/machine_checks.hpp"
#include "core/configuration.hpp"
#include "launch/browser_discovery.hpp"
#include "launch/browser_profile.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/win32/check/probes.hpp"
#include "platform/win32/library_loading.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

using shell::win32::load_library_at;

constexpr wchar_t UNINSTALL_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t SETUP_KEY[] =
    L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\"
    L"{C1A7E5D2-3F84-4B9A-9D26-E08B54F7A31C}";
constexpr wchar_t RUN_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t RUN_32_KEY[] = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t APPROVED_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t APPROVED_32_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32";
constexpr wchar_t EXPLORER_POLICIES_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
constexpr wchar_t PROGRAM_FILE[] = L"brevant-portal-tray.exe";
constexpr wchar_t LOADER_FILE[] = L"WebView2Loader.dll";
constexpr std::size_t LOG_LINES = 20;
constexpr DWORD LARGEST_READ = 16 * 1024 * 1024;
// The policies that change what the app window shows, read for the browser the program starts.
constexpr int MAX_FILTER_ENTRIES = 1000;
constexpr const wchar_t* POLICY_NAMES[] = {L"UserDataDir", L"BrowserSignin", L"ForceBrowserSignin",
                                           L"HideFirstRunExperience"};

// An environment variable of any length; nothing when it is not set.
std::optional<std::wstring> environment_variable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
    return std::nullopt;
}

// The path with its short (8.3) names made long, as the file system names it; the path as given
// when it does not exist.
std::wstring long_path(const std::wstring& path) {
    const DWORD needed = GetLongPathNameW(path.c_str(), nullptr, 0);
    if (needed == 0) return path;
    std::wstring result(needed, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), result.data(), needed);
    if (length == 0 || length >= needed) return path;
    result.resize(length);
    return result;
}

std::wstring expand_variables(const std::wstring& text) {
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (needed == 0) return text;
    std::wstring result(needed, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(text.c_str(), result.data(), needed);
    if (length == 0 || length > needed) return text;
    result.resize(length - 1);
    return result;
}

bool is_file(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_folder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The whole file (up to `limit` bytes from its start), shared with every writer; an error text
// when it cannot be opened or read.
Result<std::string> read_file(const std::wstring& path, DWORD limit = LARGEST_READ) {
    UniqueKernelHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Error{last_error_text()};
    std::string bytes;
    char buffer[64 * 1024];
    DWORD got = 0;
    while (bytes.size() < limit && ReadFile(file.get(), buffer, sizeof(buffer), &got, nullptr) &&
           got > 0) {
        bytes.append(buffer, got);
    }
    if (bytes.size() > limit) bytes.resize(limit);
    return bytes;
}

// Whether the file carries an Authenticode signature at all: its certificate table in the PE
// header's data directories.
bool has_certificate_table(const std::wstring& path) {
    const auto bytes = read_file(path, 4096);
    if (!bytes) return false;
    const std::string& b = bytes.value();
    const auto number = [&](std::size_t at, int size) -> std::uint32_t {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    if (b.size() < 0x40 || b[0] != 'M' || b[1] != 'Z') return false;
    const std::size_t nt = number(0x3c, 4);
    const std::size_t optional_header = nt + 24;
    if (optional_header + 2 > b.size()) return false;
    const bool pe32_plus = number(optional_header, 2) == 0x20b;
    // The certificate table is data directory 4 (8 bytes each).
    const std::size_t directories = optional_header + (pe32_plus ? 112 : 96);
    const std::size_t entry = directories + 4 * 8;
    if (entry + 8 > b.size()) return false;
    return number(entry + 4, 4) != 0;
}

void probe_signature(ProgramFacts& program, const std::wstring& path, const std::string& wine) {
    if (!program.present || !has_certificate_table(path)) {
        program.signature = Signature::none;
        return;
    }
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    (void)WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    if (!wine.empty()) {
        program.signature = Signature::unknown;
        program.signature_detail = "the file is signed, but Wine " + wine +
                                   " cannot verify Authenticode signatures (WinVerifyTrust " +
                                   "answered " + code + ")";
    } else if (status == 0) {
        program.signature = Signature::valid;
        program.signature_detail = "Windows accepts the file's Authenticode signature";
    } else {
        program.signature = Signature::invalid;
        program.signature_detail = std::string("Windows refuses the file's signature (") + code +
                                   ": " + system_error_text(static_cast<DWORD>(status)) + ")";
    }
}

// The Apps & features entry of the product: its key below UNINSTALL_KEY, or empty.
std::wstring product_entry_key() {
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UNINSTALL_KEY, 0,
                      KEY_ENUMERATE_SUB_KEYS | KEY_WOW64_64KEY, &uninstall) != ERROR_SUCCESS) {
        return {};
    }
    const UniqueKey owner(uninstall);
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (RegEnumKeyExW(uninstall, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return {};
        }
        const std::wstring key = std::wstring(UNINSTALL_KEY) + L"\\" + name;
        if (registry_text(HKEY_LOCAL_MACHINE, key, L"DisplayName") == L"Corvane") return key;
    }
}

// One Run key's entry for the program: the value named as the program names its own, else any
// value that starts the program (an administrator's own entry).
std::optional<LoginEntry> run_entry(HKEY root, const wchar_t* key, const std::string& program) {
    const std::wstring own_name = to_utf16(PACKAGE_METADATA.name);
    const std::string key_name =
        std::string(root == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\") + to_utf8(key);
    const auto entry_for = [&](const std::wstring& name) -> std::optional<LoginEntry> {
        auto value = registry_typed_text(root, key, name);
        if (!value) return std::nullopt;
        LoginEntry entry;
        entry.key = key_name;
        entry.name = to_utf8(name);
        entry.command = to_utf8(value->text);
        entry.expandable = value->expandable;
        entry.machine = root == HKEY_LOCAL_MACHINE;
        const std::string command =
            to_utf8(value->expandable ? expand_variables(value->text) : value->text);
        const std::string started = started_program(
            command, [](const std::string& path) { return is_file(to_utf16(path)); });
        entry.started = started.empty() ? std::string() : to_utf8(long_path(to_utf16(started)));
        return entry;
    };
    if (auto own = entry_for(own_name)) return own;
    for (const std::wstring& name : registry_value_names(root, key)) {
        if (name == own_name) continue;
        auto entry = entry_for(name);
        if (entry && same_windows_path(entry->started, program)) return entry;
    }
    return std::nullopt;
}

// Where a policy that stops Run entries is set ("HKLM\\...\\DisableCurrentUserRun"), or empty.
std::string run_policy(const wchar_t* name) {
    for (const auto& [root, root_name] :
         {std::pair{HKEY_LOCAL_MACHINE, "HKLM\\"}, std::pair{HKEY_CURRENT_USER, "HKCU\\"}}) {
        const auto value = registry_value_text(root, EXPLORER_POLICIES_KEY, name);
        if (value && *value != "0") {
            return root_name + to_utf8(EXPLORER_POLICIES_KEY) + "\\" + to_utf8(name) + " = " +
                   *value;
        }
    }
    return {};
}

void probe_installation(InstallationFacts& facts, const std::string& program) {
    if (const std::wstring key = product_entry_key(); !key.empty()) {
        facts.entry_version =
            to_utf8(registry_text(HKEY_LOCAL_MACHINE, key, L"DisplayVersion").value_or(L"?"));
        facts.entry_location =
            to_utf8(registry_text(HKEY_LOCAL_MACHINE, key, L"InstallLocation").value_or(L""));
    }
    if (auto stub = registry_text(HKEY_LOCAL_MACHINE, SETUP_KEY, L"StubPath")) {
        facts.setup_command = to_utf8(*stub);
        facts.setup_version =
            to_utf8(registry_text(HKEY_LOCAL_MACHINE, SETUP_KEY, L"Version").value_or(L""));
    }
    if (auto seen = registry_text(HKEY_CURRENT_USER, SETUP_KEY, L"Version")) {
        facts.user_setup_version = to_utf8(*seen);
    }
    // The user's own entry first (the program writes it), then the machine's, each with the
    // approval Task Manager keeps for that key.
    const struct {
        HKEY root;
        const wchar_t* run;
        HKEY approval_root;
        const wchar_t* approval;
    } places[] = {{HKEY_CURRENT_USER, RUN_KEY, HKEY_CURRENT_USER, APPROVED_KEY},
                  {HKEY_LOCAL_MACHINE, RUN_KEY, HKEY_LOCAL_MACHINE, APPROVED_KEY},
                  {HKEY_LOCAL_MACHINE, RUN_32_KEY, HKEY_LOCAL_MACHINE, APPROVED_32_KEY}};
    for (const auto& place : places) {
        if (auto entry = run_entry(place.root, place.run, program)) {
            facts.approval =
                registry_bytes(place.approval_root, place.approval, to_utf16(entry->name));
            facts.login_entry = std::move(entry);
            break;
        }
    }
    facts.user_run_disabled = run_policy(L"DisableCurrentUserRun");
    facts.machine_run_disabled = run_policy(L"DisableLocalMachineRun");
}

// Whether this user may write the file (or, where it is missing, make files in its folder):
// the file is opened for appending and closed again, unchanged; a probe file in the folder is
// deleted when closed. Empty when they may, else the reason.
std::string write_refusal(const std::wstring& file, const std::wstring& folder) {
    if (is_file(file)) {
        const UniqueKernelHandle opened(CreateFileW(
            file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return opened ? std::string() : last_error_text();
    }
    if (!is_folder(folder)) return {};  // the program makes the folder at its first line
    const std::wstring probe = folder + L"\\portal-check-write-test.tmp";
    const UniqueKernelHandle made(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                              nullptr));
    if (made) return {};
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS ? std::string() : system_error_text(error);
}

LogFacts probe_log() {
    LogFacts facts;
    const auto local = environment_variable(L"LOCALAPPDATA");
    if (!local || local->empty()) {
        facts.path = "%LOCALAPPDATA%";
        facts.folder_unknown =
            "%LOCALAPPDATA% is not set for this user, so the program keeps no log (and has no "
            "browser profile); sign the user out and in again, or have their profile mended";
        return facts;
    }
    const std::string folder = windows_log_folder(to_utf8(*local));
    facts.path = join_path(folder, LOG_FILE_NAME);
    if (local->size() > MAX_PATH) {
        facts.folder_unknown = "%LOCALAPPDATA% is " + std::to_string(local->size()) +
                               " characters long (" + to_utf8(*local) + "), longer than the " +
                               std::to_string(MAX_PATH) +
                               " the program accepts, so it keeps no log for this user; have "
                               "the user's profile folder moved to a shorter path";
        return facts;
    }
    facts.write_error = write_refusal(to_utf16(facts.path), to_utf16(folder));
    const auto text = read_file(to_utf16(facts.path));
    if (!text) return facts;
    facts.present = true;
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text.value()) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    const std::size_t first = lines.size() > LOG_LINES ? lines.size() - LOG_LINES : 0;
    facts.last_lines.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    return facts;
}

void probe_policies(BrowserFacts& browser) {
    if (!browser.chosen) return;
    const bool edge = browser.chosen->find("msedge") != std::string::npos;
    const std::wstring key =
        edge ? L"SOFTWARE\\Policies\\Microsoft\\Edge" : L"SOFTWARE\\Policies\\Google\\Chrome";
    for (const auto& [root, root_name] :
         {std::pair{HKEY_LOCAL_MACHINE, "HKLM\\"}, std::pair{HKEY_CURRENT_USER, "HKCU\\"}}) {
        for (const wchar_t* name : POLICY_NAMES) {
            if (auto value = registry_value_text(root, key, name)) {
                browser.policies.push_back(
                    PolicyValue{root_name + to_utf8(key), to_utf8(name), *value});
            }
        }
        // The address filters: a list of numbered values under a key of the policy's name.
        for (const wchar_t* list : {L"URLBlocklist", L"URLAllowlist"}) {
            const std::wstring list_key = key + L"\\" + list;
            for (int number = 1; number <= MAX_FILTER_ENTRIES; ++number) {
                auto value = registry_value_text(root, list_key, std::to_wstring(number));
                if (!value) break;
                browser.policies.push_back(
                    PolicyValue{root_name + to_utf8(key), to_utf8(list), *value});
            }
        }
    }
}

}  // namespace

ProgramPlace program_place(const std::wstring& own_folder) {
    const std::wstring key = product_entry_key();
    std::wstring installed =
        key.empty() ? std::wstring()
                    : registry_text(HKEY_LOCAL_MACHINE, key, L"InstallLocation").value_or(L"");
    while (!installed.empty() && (installed.back() == L'\\' || installed.back() == L'/')) {
        installed.pop_back();
    }
    if (!installed.empty()) {
        return {long_path(installed), "where its Apps & features entry installed it"};
    }
    if (is_file(own_folder + L"\\" + PROGRAM_FILE)) {
        return {long_path(own_folder),
                "beside this check: there is no Apps & features entry naming another place"};
    }
    const auto program_files = environment_variable(L"ProgramW6432");
    const std::wstring standard =
        (program_files && !program_files->empty() ? *program_files
                                                  : std::wstring(L"C:\\Program Files")) +
        L"\\Brevant\\Corvane";
    return {standard, "where the package installs it: there is no Apps & features entry"};
}

std::string wine_version() {
    using WineGetVersion = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll == nullptr ? nullptr
                                      : reinterpret_cast<WineGetVersion>(reinterpret_cast<void*>(
                                            GetProcAddress(ntdll, "wine_get_version")));
    return get == nullptr ? std::string() : std::string(get());
}

std::string file_version(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
}

MachineState probe_machine(const ProgramPlace& place) {
    MachineState state;
    const std::string wine = wine_version();

    const std::wstring& program_folder = place.folder;
    const std::wstring program = program_folder + L"\\" + PROGRAM_FILE;
    state.program.path = to_utf8(program);
    state.program.found_by = place.found_by;
    state.program.present = is_file(program);
    if (state.program.present) state.program.version = file_version(program);
    probe_signature(state.program, program, wine);
    probe_installation(state.installation, state.program.path);

    const std::wstring loader_path = program_folder + L"\\" + LOADER_FILE;
    state.loader.path = to_utf8(loader_path);
    state.loader.present = is_file(loader_path);
    state.loader.left_out_by_package = is_file(program_folder + L"\\" + LOADER_LEFT_OUT_FILE);
    HMODULE loader = nullptr;
    if (state.loader.present) {
        // As the program loads it: by its full path, with what it needs from System32 only.
        loader = load_library_at(loader_path);
        if (loader == nullptr) {
            state.loader.load_error = "does not load: " + last_error_text();
        } else if (GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions") == nullptr) {
            state.loader.load_error = "loads, but lacks CreateCoreWebView2EnvironmentWithOptions";
        }
    }

    HWND handover_window = nullptr;
    state.instance = probe_instance(handover_window);
    state.log = probe_log();
    state.tray = probe_tray(state.instance, handover_window);
    state.displays = probe_displays();

    auto os = make_system_launcher_os(
        [](std::string_view) -> Status { return Error{"the check opens no address"}; });
    state.browser.candidates = app_browser_candidates(*os);
    state.browser.chosen = find_app_browser(*os);
    if (state.browser.chosen) state.browser.version = file_version(to_utf16(*state.browser.chosen));
    probe_policies(state.browser);

    state.profile.folder = browser_profile_dir(*os);
    state.profile.folder_present = is_folder(to_utf16(state.profile.folder));
    if (state.profile.folder_present) {
        const std::string preferences = preferences_path(profile_default_dir(state.profile.folder));
        if (is_file(to_utf16(preferences))) {
            auto text = read_file(to_utf16(preferences));
            if (text) {
                state.profile.preferences = std::move(text).value();
            } else {
                state.profile.read_error = text.error();
            }
        }
    }

    const bool loader_works = loader != nullptr && state.loader.load_error.empty();
    state.runtime = probe_runtime(loader_works ? loader : nullptr, wine);
    if (!loader_works) {
        state.environment.unknown = "there is no working web view loader";
    } else {
        state.environment = probe_environment(loader, state.runtime, wine);
    }
    return state;
}

}  // namespace corvane::check::win32
