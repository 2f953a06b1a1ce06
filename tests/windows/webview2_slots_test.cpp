// Checks where g++ really places each WebView2 method we declare, and each IID, against the facts
// table. A mock built from our own declarations would share their mistakes; the vtable offset
// inside a pointer to a virtual member function does not.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/win32/webview2_api.hpp"

// Checks the WebView2 COM declarations against two CSV fact tables held as text. For each method,
// it reads the vtable slot g++ assigns from a pointer to member and compares it with the table.
// For each interface, it compares the base interface and the IID. facts() parses both tables into
// Fact rows. declared_methods(), declared_iids() and declared_bases() list what the header
// declares, keyed by the same interface and method names the tables use. The two tests then match
// the lists against the rows in both directions, so an entry missing from either side fails.
extern const char WEBVIEW2_SLOTS_CSV[];
// The second table is parsed after WEBVIEW2_SLOTS_CSV and appended to the same row vector. Each
// table needs its own header line, because read_facts skips the first real line of every table it
// reads.
extern const char WEBVIEW2_SLOTS_ADDED_CSV[];

namespace corvane::webview2 {
namespace {

// Itanium ABI: a pointer to a virtual member function holds 1 + the byte offset of its vtable
// entry, followed by the this-adjustment.
template <class Member>
long slot_of(Member member) {
    // The Itanium pointer-to-member-function is exactly two words. Under any other representation
    // this fails at compile time instead of misreading bytes.
    static_assert(sizeof(Member) == 2 * sizeof(void*));
    // Mirrors the two words of that layout: the function pointer or vtable offset first, then the
    // this-adjustment.
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adjustment;
    } raw;
    // The bytes are copied rather than the pointer being cast, since a member pointer cannot be
    // converted to an integer or struct directly.
    std::memcpy(&raw, &member, sizeof raw);
    // An even ptr is the address of a non-virtual function. A non-zero adjustment means the member
    // is reached through a base at a non-zero offset, so the offset is not a slot in this
    // interface's own vtable. Either case yields -1, which then fails the comparison against the
    // table's slot.
    if ((raw.ptr & 1) == 0 || raw.adjustment != 0) return -1;  // not a plain virtual
    // With 8-byte pointers, the entry at byte offset 24 is stored as 25, and (25 - 1) / 8 gives
    // slot 3.
    return static_cast<long>((raw.ptr - 1) / sizeof(void*));
}

// One method as the compiler actually lays it out, named with the exact spelling the facts table
// uses.
struct Declared {
    std::string interface_name;
    std::string method;
    long slot;
};

#define SLOT(I, M)             \
    Declared {                 \
#I, #M, slot_of(&I::M) \
    }

// Order here does not matter: the test turns the list into a map keyed by (interface, method). If
// a pair is repeated, the later entry's slot overwrites the earlier one.
std::vector<Declared> declared_methods() {
    return {
        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke),
        SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke),
        SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke),
        SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke),
        SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke),
        SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke),
        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller),
        SLOT(ICoreWebView2Environment, CreateWebResourceResponse),
        SLOT(ICoreWebView2Environment, get_BrowserVersionString),
        SLOT(ICoreWebView2Environment, add_NewBrowserVersionAvailable),
        SLOT(ICoreWebView2Environment, remove_NewBrowserVersionAvailable),
        SLOT(ICoreWebView2Controller, get_IsVisible),
        SLOT(ICoreWebView2Controller, put_IsVisible),
        SLOT(ICoreWebView2Controller, get_Bounds),
        SLOT(ICoreWebView2Controller, put_Bounds),
        SLOT(ICoreWebView2Controller, get_ZoomFactor),
        SLOT(ICoreWebView2Controller, put_ZoomFactor),
        SLOT(ICoreWebView2Controller, add_ZoomFactorChanged),
        SLOT(ICoreWebView2Controller, remove_ZoomFactorChanged),
        SLOT(ICoreWebView2Controller, SetBoundsAndZoomFactor),
        SLOT(ICoreWebView2Controller, MoveFocus),
        SLOT(ICoreWebView2Controller, add_MoveFocusRequested),
        SLOT(ICoreWebView2Controller, remove_MoveFocusRequested),
        SLOT(ICoreWebView2Controller, add_GotFocus),
        SLOT(ICoreWebView2Controller, remove_GotFocus),
        SLOT(ICoreWebView2Controller, add_LostFocus),
        SLOT(ICoreWebView2Controller, remove_LostFocus),
        SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed),
        SLOT(ICoreWebView2Controller, remove_AcceleratorKeyPressed),
        SLOT(ICoreWebView2Controller, get_ParentWindow),
        SLOT(ICoreWebView2Controller, put_ParentWindow),
        SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
        SLOT(ICoreWebView2Controller, Close),
        SLOT(ICoreWebView2Controller, get_CoreWebView2),
        SLOT(ICoreWebView2, get_Settings),
        SLOT(ICoreWebView2, get_Source),
        SLOT(ICoreWebView2, Navigate),
        SLOT(ICoreWebView2, NavigateToString),
        SLOT(ICoreWebView2, add_NavigationStarting),
        SLOT(ICoreWebView2, remove_NavigationStarting),
        SLOT(ICoreWebView2, add_ContentLoading),
        SLOT(ICoreWebView2, remove_ContentLoading),
        SLOT(ICoreWebView2, add_SourceChanged),
        SLOT(ICoreWebView2, remove_SourceChanged),
        SLOT(ICoreWebView2, add_HistoryChanged),
        SLOT(ICoreWebView2, remove_HistoryChanged),
        SLOT(ICoreWebView2, add_NavigationCompleted),
        SLOT(ICoreWebView2, remove_NavigationCompleted),
        SLOT(ICoreWebView2, add_FrameNavigationStarting),
        SLOT(ICoreWebView2, remove_FrameNavigationStarting),
        SLOT(ICoreWebView2, add_FrameNavigationCompleted),
        SLOT(ICoreWebView2, remove_FrameNavigationCompleted),
        SLOT(ICoreWebView2, add_ScriptDialogOpening),
        SLOT(ICoreWebView2, remove_ScriptDialogOpening),
        SLOT(ICoreWebView2, add_PermissionRequested),
        SLOT(ICoreWebView2, remove_PermissionRequested),
        SLOT(ICoreWebView2, add_ProcessFailed),
        SLOT(ICoreWebView2, remove_ProcessFailed),
        SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated),
        SLOT(ICoreWebView2, RemoveScriptToExecuteOnDocumentCreated),
        SLOT(ICoreWebView2, ExecuteScript),
        SLOT(ICoreWebView2, CapturePreview),
        SLOT(ICoreWebView2, Reload),
        SLOT(ICoreWebView2, PostWebMessageAsJson),
        SLOT(ICoreWebView2, PostWebMessageAsString),
        SLOT(ICoreWebView2, add_WebMessageReceived),
        SLOT(ICoreWebView2, remove_WebMessageReceived),
        SLOT(ICoreWebView2, CallDevToolsProtocolMethod),
        SLOT(ICoreWebView2, get_BrowserProcessId),
        SLOT(ICoreWebView2, get_CanGoBack),
        SLOT(ICoreWebView2, get_CanGoForward),
        SLOT(ICoreWebView2, GoBack),
        SLOT(ICoreWebView2, GoForward),
        SLOT(ICoreWebView2, GetDevToolsProtocolEventReceiver),
        SLOT(ICoreWebView2, Stop),
        SLOT(ICoreWebView2, add_NewWindowRequested),
        SLOT(ICoreWebView2, remove_NewWindowRequested),
        SLOT(ICoreWebView2, add_DocumentTitleChanged),
        SLOT(ICoreWebView2, remove_DocumentTitleChanged),
        SLOT(ICoreWebView2, get_DocumentTitle),
        SLOT(ICoreWebView2, AddHostObjectToScript),
        SLOT(ICoreWebView2, RemoveHostObjectFromScript),
        SLOT(ICoreWebView2, OpenDevToolsWindow),
        SLOT(ICoreWebView2, add_ContainsFullScreenElementChanged),
        SLOT(ICoreWebView2, remove_ContainsFullScreenElementChanged),
        SLOT(ICoreWebView2, get_ContainsFullScreenElement),
        SLOT(ICoreWebView2, add_WebResourceRequested),
        SLOT(ICoreWebView2, remove_WebResourceRequested),
        SLOT(ICoreWebView2, AddWebResourceRequestedFilter),
        SLOT(ICoreWebView2, RemoveWebResourceRequestedFilter),
        SLOT(ICoreWebView2, add_WindowCloseRequested),
        SLOT(ICoreWebView2, remove_WindowCloseRequested),
        SLOT(ICoreWebView2Settings, get_IsScriptEnabled),
        SLOT(ICoreWebView2Settings, put_IsScriptEnabled),
        SLOT(ICoreWebView2Settings, get_IsWebMessageEnabled),
        SLOT(ICoreWebView2Settings, put_IsWebMessageEnabled),
        SLOT(ICoreWebView2Settings, get_AreDefaultScriptDialogsEnabled),
        SLOT(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
        SLOT(ICoreWebView2Settings, get_IsStatusBarEnabled),
        SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled),
        SLOT(ICoreWebView2Settings, get_AreDevToolsEnabled),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled),
        SLOT(ICoreWebView2Settings, get_AreDefaultContextMenusEnabled),
        SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
        SLOT(ICoreWebView2Settings, get_AreHostObjectsAllowed),
        SLOT(ICoreWebView2Settings, put_AreHostObjectsAllowed),
        SLOT(ICoreWebView2Settings, get_IsZoomControlEnabled),
        SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled),
        SLOT(ICoreWebView2Settings, get_IsBuiltInErrorPageEnabled),
        SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Response),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_ResourceContext),
        SLOT(ICoreWebView2WebResourceRequest, get_Uri),
        SLOT(ICoreWebView2WebResourceRequest, put_Uri),
        SLOT(ICoreWebView2WebResourceRequest, get_Method),
        SLOT(ICoreWebView2WebResourceRequest, put_Method),
        SLOT(ICoreWebView2WebResourceRequest, get_Content),
        SLOT(ICoreWebView2WebResourceRequest, put_Content),
        SLOT(ICoreWebView2WebResourceRequest, get_Headers),
        SLOT(ICoreWebView2WebResourceResponse, get_Content),
        SLOT(ICoreWebView2WebResourceResponse, put_Content),
        SLOT(ICoreWebView2WebResourceResponse, get_Headers),
        SLOT(ICoreWebView2WebResourceResponse, get_StatusCode),
        SLOT(ICoreWebView2WebResourceResponse, put_StatusCode),
        SLOT(ICoreWebView2WebResourceResponse, get_ReasonPhrase),
        SLOT(ICoreWebView2WebResourceResponse, put_ReasonPhrase),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsRedirected),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_RequestHeaders),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_Cancel),
        SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
        SLOT(ICoreWebView2NavigationStartingEventArgs, get_NavigationId),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_NewWindow),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_NewWindow),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_Handled),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_IsUserInitiated),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, GetDeferral),
        SLOT(ICoreWebView2NewWindowRequestedEventArgs, get_WindowFeatures),
        SLOT(ICoreWebView2Deferral, Complete),
        SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind),
        SLOT(ICoreWebView2ScriptDialogOpeningEventHandler, Invoke),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Uri),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Kind),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_Message),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, Accept),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_DefaultText),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, get_ResultText),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, put_ResultText),
        SLOT(ICoreWebView2ScriptDialogOpeningEventArgs, GetDeferral),
        SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor),
        SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor),
        SLOT(ICoreWebView2Settings2, get_UserAgent),
        SLOT(ICoreWebView2Settings2, put_UserAgent),
        SLOT(ICoreWebView2Settings3, get_AreBrowserAcceleratorKeysEnabled),
        SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled),
        SLOT(ICoreWebView2Settings4, get_IsPasswordAutosaveEnabled),
        SLOT(ICoreWebView2Settings4, put_IsPasswordAutosaveEnabled),
        SLOT(ICoreWebView2Settings4, get_IsGeneralAutofillEnabled),
        SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled),
        SLOT(ICoreWebView2Settings5, get_IsPinchZoomEnabled),
        SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled),
        SLOT(ICoreWebView2Settings6, get_IsSwipeNavigationEnabled),
        SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled),
        SLOT(ICoreWebView2_2, add_WebResourceResponseReceived),
        SLOT(ICoreWebView2_2, remove_WebResourceResponseReceived),
        SLOT(ICoreWebView2_2, NavigateWithWebResourceRequest),
        SLOT(ICoreWebView2_2, add_DOMContentLoaded),
        SLOT(ICoreWebView2_2, remove_DOMContentLoaded),
        SLOT(ICoreWebView2_2, get_CookieManager),
        SLOT(ICoreWebView2_2, get_Environment),
        SLOT(ICoreWebView2_3, TrySuspend),
        SLOT(ICoreWebView2_3, Resume),
        SLOT(ICoreWebView2_3, get_IsSuspended),
        SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping),
        SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping),
        SLOT(ICoreWebView2_4, add_FrameCreated),
        SLOT(ICoreWebView2_4, remove_FrameCreated),
        SLOT(ICoreWebView2_4, add_DownloadStarting),
        SLOT(ICoreWebView2_4, remove_DownloadStarting),
        SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
        SLOT(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId),
        SLOT(ICoreWebView2PermissionRequestedEventHandler, Invoke),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, get_Uri),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, get_IsUserInitiated),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, get_State),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, put_State),
        SLOT(ICoreWebView2PermissionRequestedEventArgs, GetDeferral),
        SLOT(ICoreWebView2DownloadStartingEventHandler, Invoke),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_Cancel),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Cancel),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_ResultFilePath),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_ResultFilePath),
        SLOT(ICoreWebView2DownloadStartingEventArgs, get_Handled),
        SLOT(ICoreWebView2DownloadStartingEventArgs, put_Handled),
        SLOT(ICoreWebView2DownloadStartingEventArgs, GetDeferral),
    };
}

// Renders the GUID as lowercase 8-4-4-4-12 hex without braces, so the table's iid column must use
// that exact form and case. The 36 characters plus the terminator fit in the 40-byte buffer.
std::string guid_text(const GUID& g) {
    char text[40];
    // Data1 is cast so the argument matches %08lx whatever width GUID declares for it. Data2,
    // Data3 and the bytes promote to int for %x. Data4[0..1] form the fourth group and Data4[2..7]
    // the last twelve digits.
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// The map is built once, on first call, and keyed by the table's interface names. Its size is also
// the count of interfaces the IID test expects the tables to mention.
const std::map<std::string, GUID>& declared_iids() {
    static const std::map<std::string, GUID> iids = {
        {"ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler",
         IID_EnvironmentCompletedHandler},
        {"ICoreWebView2CreateCoreWebView2ControllerCompletedHandler",
         IID_ControllerCompletedHandler},
        {"ICoreWebView2NavigationStartingEventHandler", IID_NavigationStartingEventHandler},
        {"ICoreWebView2WebMessageReceivedEventHandler", IID_WebMessageReceivedEventHandler},
        {"ICoreWebView2NewWindowRequestedEventHandler", IID_NewWindowRequestedEventHandler},
        {"ICoreWebView2WebResourceRequestedEventHandler", IID_WebResourceRequestedEventHandler},
        {"ICoreWebView2WindowCloseRequestedEventHandler", IID_WindowCloseRequestedEventHandler},
        {"ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler",
         IID_AddScriptCompletedHandler},
        {"ICoreWebView2ExecuteScriptCompletedHandler", IID_ExecuteScriptCompletedHandler},
        {"ICoreWebView2ProcessFailedEventHandler", IID_ProcessFailedEventHandler},
        {"ICoreWebView2Environment", IID_ICoreWebView2Environment},
        {"ICoreWebView2Controller", IID_ICoreWebView2Controller},
        {"ICoreWebView2", IID_ICoreWebView2},
        {"ICoreWebView2Settings", IID_ICoreWebView2Settings},
        {"ICoreWebView2WebMessageReceivedEventArgs", IID_WebMessageReceivedEventArgs},
        {"ICoreWebView2WebResourceRequestedEventArgs", IID_WebResourceRequestedEventArgs},
        {"ICoreWebView2WebResourceRequest", IID_WebResourceRequest},
        {"ICoreWebView2WebResourceResponse", IID_WebResourceResponse},
        {"ICoreWebView2NavigationStartingEventArgs", IID_NavigationStartingEventArgs},
        {"ICoreWebView2NewWindowRequestedEventArgs", IID_NewWindowRequestedEventArgs},
        {"ICoreWebView2Deferral", IID_Deferral},
        {"ICoreWebView2ProcessFailedEventArgs", IID_ProcessFailedEventArgs},
        {"ICoreWebView2ScriptDialogOpeningEventHandler", IID_ScriptDialogOpeningEventHandler},
        {"ICoreWebView2ScriptDialogOpeningEventArgs", IID_ScriptDialogOpeningEventArgs},
        {"ICoreWebView2Controller2", IID_ICoreWebView2Controller2},
        {"ICoreWebView2Settings2", IID_ICoreWebView2Settings2},
        {"ICoreWebView2Settings3", IID_ICoreWebView2Settings3},
        {"ICoreWebView2Settings4", IID_ICoreWebView2Settings4},
        {"ICoreWebView2Settings5", IID_ICoreWebView2Settings5},
        {"ICoreWebView2Settings6", IID_ICoreWebView2Settings6},
        {"ICoreWebView2_2", IID_ICoreWebView2_2},
        {"ICoreWebView2_3", IID_ICoreWebView2_3},
        {"ICoreWebView2_4", IID_ICoreWebView2_4},
        {"ICoreWebView2NavigationCompletedEventHandler", IID_NavigationCompletedEventHandler},
        {"ICoreWebView2NavigationCompletedEventArgs", IID_NavigationCompletedEventArgs},
        {"ICoreWebView2PermissionRequestedEventHandler", IID_PermissionRequestedEventHandler},
        {"ICoreWebView2PermissionRequestedEventArgs", IID_PermissionRequestedEventArgs},
        {"ICoreWebView2DownloadStartingEventHandler", IID_DownloadStartingEventHandler},
        {"ICoreWebView2DownloadStartingEventArgs", IID_DownloadStartingEventArgs},
    };
    return iids;
}

// The interfaces that continue another one's slots, and the one each continues.
static_assert(std::is_base_of_v<ICoreWebView2Controller, ICoreWebView2Controller2>);
static_assert(std::is_base_of_v<ICoreWebView2Settings, ICoreWebView2Settings2>);
static_assert(std::is_base_of_v<ICoreWebView2Settings2, ICoreWebView2Settings3>);
static_assert(std::is_base_of_v<ICoreWebView2Settings3, ICoreWebView2Settings4>);
static_assert(std::is_base_of_v<ICoreWebView2Settings4, ICoreWebView2Settings5>);
static_assert(std::is_base_of_v<ICoreWebView2Settings5, ICoreWebView2Settings6>);
static_assert(std::is_base_of_v<ICoreWebView2, ICoreWebView2_2>);
static_assert(std::is_base_of_v<ICoreWebView2_2, ICoreWebView2_3>);
static_assert(std::is_base_of_v<ICoreWebView2_3, ICoreWebView2_4>);
// Runtime copy of the static_assert pairs above, so the base column can be compared as text. Any
// interface absent from this map is expected to list IUnknown as its base.
const std::map<std::string, std::string>& declared_bases() {
    static const std::map<std::string, std::string> bases = {
        {"ICoreWebView2Controller2", "ICoreWebView2Controller"},
        {"ICoreWebView2Settings2", "ICoreWebView2Settings"},
        {"ICoreWebView2Settings3", "ICoreWebView2Settings2"},
        {"ICoreWebView2Settings4", "ICoreWebView2Settings3"},
        {"ICoreWebView2Settings5", "ICoreWebView2Settings4"},
        {"ICoreWebView2Settings6", "ICoreWebView2Settings5"},
        {"ICoreWebView2_2", "ICoreWebView2"},
        {"ICoreWebView2_3", "ICoreWebView2_2"},
        {"ICoreWebView2_4", "ICoreWebView2_3"},
    };
    return bases;
}

// Fields follow the CSV column order, except slot. Slot is the fourth column but is stored last
// because it is the only one parsed as a number.
struct Fact {
    std::string interface_name, iid, base, method;
    long slot;
};

// Appends rows instead of replacing them, so several tables can accumulate into one vector. A
// malformed row is reported as a test failure and skipped, so later rows are still checked.
void read_facts(const char* table, std::vector<Fact>& rows) {
    std::istringstream in(table);
    std::string line;
    // Reset on every call, so each table's own first data-looking line is treated as its header.
    bool header = true;
    while (std::getline(in, line)) {
        // Drops a trailing carriage return, so tables with CRLF line endings split into the same
        // cells as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines and '#' lines are skipped before the header check, so notes above the header
        // do not consume it.
        if (line.empty() || line[0] == '#') continue;
        // std::exchange returns the old value, true, only on the first line that reaches here, and
        // leaves header false for the rest.
        if (std::exchange(header, false)) continue;
        std::vector<std::string> cells;
        std::istringstream fields(line);
        // Plain comma split with no quoting. getline also drops an empty field after a trailing
        // comma, so "a,b,c,d," gives 4 cells and is reported as a bad row.
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        // Exactly five columns are expected: interface, iid, base, slot, method.
        if (cells.size() != 5) {
            ADD_FAILURE() << "bad row: " << line;
            continue;
        }
        // cells[3] and cells[4] are swapped into Fact's field order. A slot that is not a number
        // makes std::stol throw, which ends the test rather than adding a failure for this row.
        rows.push_back({cells[0], cells[1], cells[2], cells[4], std::stol(cells[3])});
    }
}

// The shared facts table, then our own rows for the interfaces added since ('#' lines are notes).
std::vector<Fact> facts() {
    // The shared table's rows come first. This matters to the IID test, which checks only the
    // first row seen for each interface.
    std::vector<Fact> rows;
    for (const char* table : {WEBVIEW2_SLOTS_CSV, WEBVIEW2_SLOTS_ADDED_CSV})
        read_facts(table, rows);
    return rows;
}

// Checks both directions. Every table row must be declared with the same slot, and every declared
// method must appear in some table row.
TEST(WebView2Declarations, EveryMethodSitsInItsSlot) {
    const auto table = facts();
    // Stops early with one clear failure. Otherwise an empty table would show up only as one "not
    // in the facts table" line per declared method.
    ASSERT_FALSE(table.empty());
    std::map<std::pair<std::string, std::string>, long> declared;
    // Keyed by (interface, method) so each table row finds its declaration in one lookup. The same
    // method name on different interfaces stays distinct.
    for (const auto& d : declared_methods()) declared[{d.interface_name, d.method}] = d.slot;

    // Records every table key, including undeclared ones, for the reverse check below.
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& f : table) {
        const auto key = std::make_pair(f.interface_name, f.method);
        seen.insert(key);
        const auto found = declared.find(key);
        // A row with no declaration is reported with its expected slot and then skipped, since
        // there is no slot to compare.
        if (found == declared.end()) {
            ADD_FAILURE() << f.interface_name << "::" << f.method << " (slot " << f.slot
                          << ") is not declared";
            continue;
        }
        // For example, a table slot of 7 against a declared slot of 8 means one extra or missing
        // method earlier in that interface. A value of -1 means slot_of rejected the member
        // pointer.
        EXPECT_EQ(found->second, f.slot) << f.interface_name << "::" << f.method;
    }
    // Catches declarations that no table row describes, such as a method added to the header but
    // never to either CSV.
    for (const auto& [key, slot] : declared) {
        EXPECT_TRUE(seen.count(key)) << key.first << "::" << key.second << " (slot " << slot
                                     << ") is declared but not in the facts table";
    }
}

// Rows repeat the interface's iid and base on every method line, so each interface is checked
// once, using the first row seen for it.
TEST(WebView2Declarations, EveryInterfaceIdMatches) {
    std::set<std::string> checked;
    for (const auto& f : facts()) {
        // insert().second is false when the name was already present, which skips the interface's
        // later rows.
        if (!checked.insert(f.interface_name).second) continue;
        const auto base = declared_bases().find(f.interface_name);
        // Interfaces not in declared_bases must name IUnknown. The expected text is taken from
        // declared_bases, or "IUnknown" if absent.
        EXPECT_EQ(f.base, base == declared_bases().end() ? "IUnknown" : base->second)
            << f.interface_name;
        // The name was already added to checked before this lookup, so an interface lacking an IID
        // still counts toward the size comparison below.
        const auto found = declared_iids().find(f.interface_name);
        if (found == declared_iids().end()) {
            ADD_FAILURE() << f.interface_name << " has no declared IID";
            continue;
        }
        // Compared as text via guid_text, so the table's IID must match the formatted form
        // exactly, including lowercase hex.
        EXPECT_EQ(guid_text(found->second), f.iid) << f.interface_name;
    }
    // Each name in checked is either found in declared_iids or already reported as a failure. So
    // when no failure was reported above, equal sizes mean the two name sets are identical, and a
    // declared IID for an interface no table row mentions makes declared_iids larger.
    EXPECT_EQ(checked.size(), declared_iids().size());
}

}  // namespace
}  // namespace corvane::webview2
