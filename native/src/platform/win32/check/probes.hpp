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
// A REG_DWORD in decimal or a text value as it is; nothing when there is no such value.
std::optional<std::string> registry_value_text(HKEY root, const std::wstring& key,
                                               const std::wstring& name);

InstanceFacts probe_instance(HWND& handover_window);
TrayFacts probe_tray(const InstanceFacts& instance, HWND handover_window);
DisplayFacts probe_displays();
RuntimeFacts probe_runtime(HMODULE loader, const std::string& wine);
EnvironmentFacts probe_environment(HMODULE loader, const RuntimeFacts& runtime,
                                   const std::string& wine);

}  // namespace corvane::check::win32
