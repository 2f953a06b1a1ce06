#include "platform/win32/check/probes.hpp"
#include "platform/win32/com_handler.hpp"
#include "platform/win32/com_runtime.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

using namespace shell::win32;
using namespace corvane::webview2;

// The runtime's client id with its updater: where the installed runtime's version is kept.
constexpr wchar_t RUNTIME_CLIENT[] =
    L"\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr ULONGLONG ENVIRONMENT_WAIT_MS = 30000;
constexpr ULONGLONG REMOVE_WAIT_MS = 10000;

std::string code_text(HRESULT result) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(result));
    std::string text = code;
    const std::string message = system_error_text(static_cast<DWORD>(result));
    if (!message.empty()) text += ": " + message;
    return text;
}

bool remove_tree(const std::wstring& folder) {
    WIN32_FIND_DATAW entry{};
    const UniqueFind find(FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (find) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                remove_tree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find.get(), &entry));
    }
    return RemoveDirectoryW(folder.c_str()) != FALSE ||
           GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
}

}  // namespace

RuntimeFacts probe_runtime(HMODULE loader, const std::string& wine) {
    RuntimeFacts facts;
    using GetVersion = HRESULT(STDMETHODCALLTYPE*)(PCWSTR, LPWSTR*);
    const auto get_version =
        loader == nullptr ? nullptr
                          : reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(
                                loader, "GetAvailableCoreWebView2BrowserVersionString")));
    if (get_version != nullptr) {
        CoTaskString version;
        const HRESULT asked = get_version(nullptr, version.put());
        if (SUCCEEDED(asked) && !version.value().empty()) {
            facts.version = to_utf8(version.value());
            facts.where = "as the loader finds it";
            return facts;
        }
    }
    const std::pair<HKEY, std::wstring> places[] = {
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node" + std::wstring(RUNTIME_CLIENT)},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE" + std::wstring(RUNTIME_CLIENT)},
        {HKEY_CURRENT_USER, L"Software" + std::wstring(RUNTIME_CLIENT)},
    };
    for (const auto& [root, key] : places) {
        const auto version = registry_text(root, key, L"pv");
        if (version && !version->empty() && *version != L"0.0.0.0") {
            facts.version = to_utf8(*version);
            facts.where =
                root == HKEY_CURRENT_USER ? "installed for this user" : "installed for the machine";
            return facts;
        }
    }
    if (!wine.empty()) {
        facts.unknown = "Wine " + wine + " has no WebView2 runtime to find; check on Windows";
    }
    return facts;
}

EnvironmentFacts probe_environment(HMODULE loader, const RuntimeFacts& runtime,
                                   const std::string& wine) {
    EnvironmentFacts facts;
    if (!wine.empty()) {
        facts.unknown = "Wine " + wine + " runs no WebView2 runtime; check on Windows";
        return facts;
    }
    if (runtime.version.empty()) {
        facts.unknown = "there is no runtime to start";
        return facts;
    }
    const auto create = reinterpret_cast<CreateEnvironmentWithOptionsFn>(reinterpret_cast<void*>(
        GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
    const HRESULT com = initialize_com_apartment();
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        facts.detail = "COM could not be started (" + code_text(com) + ")";
        return facts;
    }

    // A folder of the check's own, so that the program's web view data stays as it is.
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = std::wstring(temp, length) + L"corvane-check-webview-" +
                                std::to_wstring(GetCurrentProcessId());

    bool done = false;
    HRESULT outcome = E_PENDING;
    ComRef<ICoreWebView2Environment> environment;
    auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_EnvironmentCompletedHandler,
        std::function<HRESULT(HRESULT, ICoreWebView2Environment*)>(
            [&](HRESULT result, ICoreWebView2Environment* created) {
                outcome = SUCCEEDED(result) && created == nullptr ? E_POINTER : result;
                environment = ComRef<ICoreWebView2Environment>::share(created);
                done = true;
                return S_OK;
            }));
    const HRESULT started = create(nullptr, folder.c_str(), nullptr, handler.get());
    if (FAILED(started)) {
        outcome = started;
        done = true;
    }
    const ULONGLONG deadline = GetTickCount64() + ENVIRONMENT_WAIT_MS;
    while (!done && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (!done) {
        facts.detail = "the runtime did not answer within 30 seconds";
    } else if (FAILED(outcome)) {
        facts.detail =
            "the runtime refused an environment under the program's library "
            "restrictions (" +
            code_text(outcome) + ")";
    } else {
        facts.created = true;
        CoTaskString version;
        if (environment) environment->get_BrowserVersionString(version.put());
        facts.detail = "an environment of runtime " + to_utf8(version.value()) +
                       " was created under the program's library restrictions";
    }
    environment = {};
    // The runtime's processes let go of the folder shortly after the environment is released.
    const ULONGLONG remove_deadline = GetTickCount64() + REMOVE_WAIT_MS;
    while (!remove_tree(folder) && GetTickCount64() < remove_deadline) Sleep(200);
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
        facts.detail += "; its temporary folder " + to_utf8(folder) + " is left behind";
    }
    return facts;
}

}  // namespace corvane::check::win32
