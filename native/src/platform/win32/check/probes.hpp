#pragma once

// The probes of machine_probe.cpp, one file per area.

#include "platform/win32/win32_api.hpp"

#include <optional>
#include <string>
#include <vector>

#include "check/machine_state.hpp"

namespace corvane::check::win32 {

// Registry reads, never writes. HKLM is read in its 64-bit view.
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key,
                                          const std::wstring& name);
std::optional<std::vector<std::uint8_t>> registry_bytes(HKEY root, const std::wstring& key,
                                                        const std::wstring& name);
// A text value with whether it is REG_EXPAND_SZ (its variables are expanded where it is used).
struct RegistryText {
    std::wstring text;
    bool expandable = false;
};
std::optional<RegistryText> registry_typed_text(HKEY root, const std::wstring& key,
                                                const std::wstring& name);
// The names of the key's values; empty when there is no such key.
std::vector<std::wstring> registry_value_names(HKEY root, const std::wstring& key);
// A REG_DWORD in decimal or a text value as it is; nothing when there is no such value.
std::optional<std::string> registry_value_text(HKEY root, const std::wstring& key,
                                               const std::wstring& name);

InstanceFacts probe_instance(HWND& handover_window);
// The running instance's hand-over window, or null.
HWND find_handover_window();
// Whether the window's thread answers a message that does nothing within two seconds.
bool window_answers(HWND window);
TrayFacts probe_tray(const InstanceFacts& instance, HWND handover_window);
DisplayFacts probe_displays();
RuntimeFacts probe_runtime(HMODULE loader, const std::string& wine);
EnvironmentFacts probe_environment(HMODULE loader, const RuntimeFacts& runtime,
                                   const std::string& wine);

}  // namespace corvane::check::win32
