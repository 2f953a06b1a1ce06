// shell_bench [RUNS [PROGRAM CLASS REFERENCE CLASS]]: start-up figures of the tray program beside
// a minimal tray program. Prints program sizes, the time from process creation to the icon being
// in the notification area, and the working set once started, each as a ratio to the reference.
// Asserts nothing. Each CLASS names the window class that holds the program's icon: only that
// window is asked for, so that looking costs both programs the same. By default the programs are
// the tray program and minimal_tray beside this one, 20 runs each.
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Sample {
    double start_ms = -1;
    double working_set_kib = -1;
};

struct Program {
    std::wstring path;
    std::wstring window_class;
};

// The window of class `window_class` of process `pid`, if its icon number 1 is in the
// notification area.
HWND icon_window(DWORD pid, const std::wstring& window_class) {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, window_class.c_str(), nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == pid) break;
    }
    if (window == nullptr) return nullptr;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window;
    data.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &data) ? window : nullptr;
}

Sample measure(const Program& program) {
    Sample sample;
    std::wstring command = L"\"" + program.path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, begin, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    if (!CreateProcessW(program.path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return sample;
    }
    HWND window = nullptr;
    for (int i = 0; i < 20000 && window == nullptr; ++i) {
        window = icon_window(process.dwProcessId, program.window_class);
        if (window == nullptr) Sleep(1);
    }
    QueryPerformanceCounter(&now);
    if (window != nullptr) {
        sample.start_ms = 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) /
                          static_cast<double>(frequency.QuadPart);
        Sleep(500);  // let start-up settle before reading the memory figures
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof(counters);
        if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters))) {
            sample.working_set_kib = static_cast<double>(counters.WorkingSetSize) / 1024.0;
        }
        NOTIFYICONDATAW data{};
        data.cbSize = sizeof(data);
        data.hWnd = window;
        data.uID = 1;
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return sample;
}

double median(std::vector<double> values) {
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long long file_size(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

double minimum(std::vector<double> values) {
    values.erase(std::remove(values.begin(), values.end(), -1.0), values.end());
    return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

void print_ratio(const char* what, double ours, double reference, const char* unit,
                 const char* goal) {
    std::printf("%-26s program %10.1f %s   minimal %10.1f %s   ratio %.2f   (goal: %s)\n", what,
                ours, unit, reference, unit, reference > 0 ? ours / reference : 0.0, goal);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(GetModuleFileNameW(nullptr, folder.data(), MAX_PATH));
    folder.resize(folder.find_last_of(L'\\') + 1);
    const int runs = count > 1 ? std::max(1, _wtoi(arguments[1])) : 20;
    const Program program =
        count > 5 ? Program{arguments[2], arguments[3]}
                  : Program{folder + L"brevant-portal-tray.exe", L"CorvaneTrayWindow"};
    const Program reference = count > 5
                                  ? Program{arguments[4], arguments[5]}
                                  : Program{folder + L"minimal_tray.exe", L"MinimalTrayWindow"};

    std::vector<double> start[2], working[2];
    measure(program);  // warms the file cache and the notification area for both
    measure(reference);
    for (int run = 0; run < runs; ++run) {
        for (int which = 0; which < 2; ++which) {  // side by side, alternating
            const Sample sample = measure(which == 0 ? program : reference);
            start[which].push_back(sample.start_ms);
            working[which].push_back(sample.working_set_kib);
        }
    }
    const double size = static_cast<double>(file_size(program.path));
    const double reference_size = static_cast<double>(file_size(reference.path));
    std::printf("tray program start-up, median of %d runs each, under this system\n", runs);
    print_ratio("program file size", size / 1024.0, reference_size / 1024.0, "KiB",
                "program under 1024 KiB");
    print_ratio("start to icon (median)", median(start[0]), median(start[1]), "ms", "ratio <= 1.2");
    // The fastest run is the one least disturbed by other work on the machine.
    print_ratio("start to icon (fastest)", minimum(start[0]), minimum(start[1]), "ms",
                "ratio <= 1.2");
    print_ratio("working set after start", median(working[0]), median(working[1]), "KiB",
                "ratio <= 1.2");
    LocalFree(arguments);
    return 0;
}
