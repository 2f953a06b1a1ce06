// The clipboard copy on the real Win32 clipboard, read back and held by a second process
// (clipboard_holder).
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "clipboard/clipboard.hpp"

namespace corvane {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::wstring holder_command(const std::wstring& arguments) {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"clipboard_holder.exe";
    return L"\"" + path + L"\" " + arguments;
}

// Starts the holder with `arguments`; its standard output goes to `output` when given.
Handle start_holder(const std::wstring& arguments, HANDLE output = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION info{};
    std::wstring command = holder_command(arguments);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, output != nullptr,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "cannot start the clipboard holder: error " << GetLastError();
        return nullptr;
    }
    CloseHandle(info.hThread);
    return Handle(info.hProcess);
}

DWORD wait_for_exit(const Handle& process) {
    DWORD status = 1000;
    if (process && WaitForSingleObject(process.get(), 20000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.get(), &status);
    }
    return status;
}

// Runs the holder to its end; gives its standard output.
std::string run_holder(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) return "no pipe";
    Handle reader(read_end);
    Handle process;
    {
        Handle writer(write_end);
        SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
        process = start_holder(arguments, write_end);
    }
    std::string output;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        output.append(buffer, got);
    }
    EXPECT_EQ(wait_for_exit(process), 0u) << "the clipboard holder failed";
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

// What another process reads: the block size, whether the holder's marker format is still there,
// and every unit of the block.
struct ReadBack {
    unsigned bytes = 0;
    bool marker = false;
    std::u16string units;
};

ReadBack read_clipboard() {
    // Wine syncs the clipboard with the X server in the background; right after another process
    // wrote and ended, a reader can briefly find no text at all. Give that a moment to settle.
    std::string output = run_holder(L"read");
    for (int retry = 0; output == "none" && retry < 20; ++retry) {
        Sleep(100);
        output = run_holder(L"read");
    }
    ReadBack back;
    char units[4096] = {};
    int marker = 0;
    if (std::sscanf(output.c_str(), "bytes=%u marker=%d units=%4095[0-9a-f ]", &back.bytes, &marker,
                    units) < 2) {
        ADD_FAILURE() << "unreadable clipboard report: " << output;
        return back;
    }
    back.marker = marker != 0;
    for (const char* p = units; *p != '\0';) {
        char* end = nullptr;
        back.units += static_cast<char16_t>(std::strtoul(p, &end, 16));
        if (end == p) break;
        p = end;
    }
    return back;
}

std::u16string with_terminator(std::u16string text) {
    text += u'\0';
    return text;
}

// The system clipboard, with a count of open attempts and waits and a hook on the first refusal.
class WatchedClipboard final : public ClipboardOs {
  public:
    int opens = 0;
    int refusals = 0;
    int waits = 0;
    std::function<void()> on_first_refusal;

    bool open() override {
        ++opens;
        if (real_.open()) return true;
        if (++refusals == 1 && on_first_refusal) on_first_refusal();
        return false;
    }
    void wait(std::chrono::milliseconds duration) override {
        ++waits;
        real_.wait(duration);
    }
    void close() override { real_.close(); }
    std::optional<std::size_t> measure_utf16(std::string_view text) override {
        return real_.measure_utf16(text);
    }
    ClipboardBlock allocate(std::size_t bytes) override { return real_.allocate(bytes); }
    char16_t* lock(ClipboardBlock block) override { return real_.lock(block); }
    std::size_t convert_utf16(std::string_view text, char16_t* out, std::size_t units) override {
        return real_.convert_utf16(text, out, units);
    }
    void unlock(ClipboardBlock block) override { real_.unlock(block); }
    bool empty() override { return real_.empty(); }
    bool set_unicode_text(ClipboardBlock block) override { return real_.set_unicode_text(block); }
    void free_block(ClipboardBlock block) override { real_.free_block(block); }

  private:
    ClipboardOs& real_ = system_clipboard();
};

// A holder keeping the clipboard open with a window until released, `delay_ms` after that.
struct Holder {
    std::wstring name;
    Handle ready;
    Handle release;
    Handle process;

    explicit Holder(int delay_ms) {
        static int serial = 0;
        name = L"corvane-clipboard-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial);
        ready.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-ready").c_str()));
        release.reset(CreateEventW(nullptr, TRUE, FALSE, (name + L"-release").c_str()));
        process = start_holder(L"hold " + name + L" " + std::to_wstring(delay_ms));
        HANDLE either[] = {ready.get(), process.get()};
        EXPECT_EQ(WaitForMultipleObjects(2, either, FALSE, 20000), WAIT_OBJECT_0)
            << "the holder did not open the clipboard";
    }
    void let_go() { SetEvent(release.get()); }
    ~Holder() {
        let_go();
        EXPECT_EQ(wait_for_exit(process), 0u);
    }
};

TEST(Win32Clipboard, CopiedTextIsWhatAnotherProcessReads) {
    ASSERT_EQ(run_holder(L"put previous"), "");
    ASSERT_TRUE(read_clipboard().marker);
    struct Case {
        std::string text;
        std::u16string units;
    };
    const Case cases[] = {
        {"support@brevant.example", u"support@brevant.example"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC \xD0\x9F\xD1\x80\xD0\xB8",
         u"Gr\u00FC\u00DFe \u20AC \u041F\u0440\u0438"},
        {"a\xF0\x9F\x98\x80\xF0\x9D\x84\x9E", u"a\xD83D\xDE00\xD834\xDD1E"},
        {"line one\r\nline two", u"line one\r\nline two"},
        {"", u""},
    };
    for (const auto& c : cases) {
        const Status status = set_clipboard_text(system_clipboard(), c.text);
        ASSERT_TRUE(status.ok()) << c.text << ": " << status.error();
        const ReadBack back = read_clipboard();
        EXPECT_EQ(back.units, with_terminator(c.units)) << c.text;
        EXPECT_EQ(back.bytes, (c.units.size() + 1) * 2) << c.text;
        // Emptying first removed every earlier format.
        EXPECT_FALSE(back.marker) << c.text;
    }
}

TEST(Win32Clipboard, AClipboardHeldThroughEveryAttemptIsReportedAndLeftAsItWas) {
    ASSERT_EQ(run_holder(L"put previous"), "");
    WatchedClipboard watched;
    std::chrono::steady_clock::duration took{};
    {
        Holder holder(0);
        const auto start = std::chrono::steady_clock::now();
        const Status status = set_clipboard_text(watched, "new text");
        took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), CLIPBOARD_HELD_ERROR);
    }
    // Tried for the whole patience, as measured by the clock, before giving up.
    EXPECT_GE(took, CLIPBOARD_OPEN_PATIENCE);
    EXPECT_GE(watched.opens, 2);
    EXPECT_EQ(watched.refusals, watched.opens);
    EXPECT_EQ(watched.waits, watched.opens - 1);
    const ReadBack back = read_clipboard();
    EXPECT_EQ(back.units, with_terminator(u"previous"));
    EXPECT_TRUE(back.marker);
}

// A holder such as Remote Desktop's clipboard bridge keeps the clipboard for a moment after every
// change; a copy made meanwhile must land once it lets go.
TEST(Win32Clipboard, AClipboardReleasedDuringTheWaitsTakesTheText) {
    for (const int held_ms : {10, 40, 150}) {
        ASSERT_EQ(run_holder(L"put previous"), "");
        WatchedClipboard watched;
        {
            // The holder lets go `held_ms` after the copy's first attempt was refused.
            Holder holder(held_ms);
            watched.on_first_refusal = [&] { holder.let_go(); };
            const Status status = set_clipboard_text(watched, "new text");
            EXPECT_TRUE(status.ok()) << held_ms << ": " << status.error();
        }
        EXPECT_GE(watched.refusals, 1) << held_ms;
        EXPECT_GT(watched.opens, watched.refusals) << held_ms;
        EXPECT_EQ(read_clipboard().units, with_terminator(u"new text")) << held_ms;
    }
}

}  // namespace
}  // namespace corvane
