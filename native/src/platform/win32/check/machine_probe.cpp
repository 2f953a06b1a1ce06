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
constexpr wchar_t APPROVED_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr wchar_t PROGRAM_FILE[] = L"brevant-portal-tray.exe";
constexpr wchar_t LOADER_FILE[] = L"WebView2Loader.dll";
constexpr std::size_t LOG_LINES = 20;
constexpr DWORD LARGEST_READ = 16 * 1024 * 1024;
// The policies that change what the app window shows, read for the browser the program starts.
constexpr int MAX_FILTER_ENTRIES = 1000;
constexpr const wchar_t* POLICY_NAMES[] = {L"UserDataDir", L"BrowserSignin", L"ForceBrowserSignin",
                                           L"HideFirstRunExperience"};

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

void probe_installation(InstallationFacts& facts) {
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
    const std::wstring entry_name = to_utf16(PACKAGE_METADATA.name);
    if (auto run = registry_text(HKEY_CURRENT_USER, RUN_KEY, entry_name)) {
        facts.run_command = to_utf8(*run);
    }
    facts.approval = registry_bytes(HKEY_CURRENT_USER, APPROVED_KEY, entry_name);
}

LogFacts probe_log() {
    LogFacts facts;
    wchar_t value[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", value, MAX_PATH + 1);
    const std::string folder = length == 0 || length > MAX_PATH
                                   ? std::string()
                                   : windows_log_folder(to_utf8(std::wstring_view(value, length)));
    if (folder.empty()) {
        facts.path = "%LOCALAPPDATA% (not set)";
        return facts;
    }
    facts.path = join_path(folder, LOG_FILE_NAME);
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

std::wstring program_folder_for(const std::wstring& own_folder) {
    if (is_file(own_folder + L"\\" + PROGRAM_FILE)) return own_folder;
    const std::wstring key = product_entry_key();
    std::wstring installed =
        key.empty() ? std::wstring()
                    : registry_text(HKEY_LOCAL_MACHINE, key, L"InstallLocation").value_or(L"");
    while (!installed.empty() && (installed.back() == L'\\' || installed.back() == L'/')) {
        installed.pop_back();
    }
    if (!installed.empty() && is_file(installed + L"\\" + PROGRAM_FILE)) return installed;
    return own_folder;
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

MachineState probe_machine(const std::wstring& program_folder) {
    MachineState state;
    const std::string wine = wine_version();

    const std::wstring program = program_folder + L"\\" + PROGRAM_FILE;
    state.program.path = to_utf8(program);
    state.program.present = is_file(program);
    if (state.program.present) state.program.version = file_version(program);
    probe_signature(state.program, program, wine);
    probe_installation(state.installation);

    const std::wstring loader_path = program_folder + L"\\" + LOADER_FILE;
    state.loader.path = to_utf8(loader_path);
    state.loader.present = is_file(loader_path);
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
