#include "platform/win32/check/probes.hpp"
#include "platform/win32/unique_handle.hpp"
#include "platform/win32/win32_text.hpp"

namespace corvane::check::win32 {
namespace {

struct RawValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

std::optional<RawValue> read_value(HKEY root, const std::wstring& key, const std::wstring& name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const UniqueKey owner(opened);
    RawValue value;
    DWORD size = 0;
    if (RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (size > 0 && RegQueryValueExW(opened, name.c_str(), nullptr, &value.type, value.data.data(),
                                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

std::wstring as_text(const RawValue& value) {
    std::wstring text(value.data.size() / sizeof(wchar_t), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<wchar_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    }
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key,
                                          const std::wstring& name) {
    auto value = read_value(root, key, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    return as_text(*value);
}

std::optional<RegistryText> registry_typed_text(HKEY root, const std::wstring& key,
                                                const std::wstring& name) {
    auto value = read_value(root, key, name);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ)) return std::nullopt;
    return RegistryText{as_text(*value), value->type == REG_EXPAND_SZ};
}

std::vector<std::wstring> registry_value_names(HKEY root, const std::wstring& key) {
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return names;
    }
    const UniqueKey owner(opened);
    // Value names are at most 16383 characters.
    std::vector<wchar_t> name(16384);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumValueW(opened, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return names;
        }
        names.emplace_back(name.data(), length);
    }
}

std::optional<std::vector<std::uint8_t>> registry_bytes(HKEY root, const std::wstring& key,
                                                        const std::wstring& name) {
    auto value = read_value(root, key, name);
    if (!value) return std::nullopt;
    return std::vector<std::uint8_t>(value->data.begin(), value->data.end());
}

std::optional<std::string> registry_value_text(HKEY root, const std::wstring& key,
                                               const std::wstring& name) {
    auto value = read_value(root, key, name);
    if (!value) return std::nullopt;
    if (value->type == REG_DWORD && value->data.size() >= 4) {
        const auto& d = value->data;
        return std::to_string(static_cast<std::uint32_t>(d[0]) | (d[1] << 8) | (d[2] << 16) |
                              (static_cast<std::uint32_t>(d[3]) << 24));
    }
    if (value->type == REG_SZ || value->type == REG_EXPAND_SZ) return to_utf8(as_text(*value));
    return "(a value of type " + std::to_string(value->type) + ")";
}

}  // namespace corvane::check::win32
