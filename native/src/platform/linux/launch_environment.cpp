#include "platform/linux/launch_environment.hpp"

#include <mutex>

#include "platform/linux/glib_handles.hpp"

namespace corvane::shell::gtk {
namespace {

// Variables the program sets for itself; a started program gets the user's value back (or none).
constexpr const char* OWN_SETTINGS[] = {"GDK_GL"};
// The focus tokens of the program's own start, used up by its own start; a started program gets
// the token of its own request instead.
constexpr const char* TOKEN_VARIABLES[] = {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"};

struct Kept {
    std::mutex mutex;
    bool kept = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> user_values;
    std::optional<std::string> token;
};

Kept& kept() {
    static Kept state;
    return state;
}

// The changes to make to the current environment, as (name, value or unset) pairs.
std::vector<std::pair<std::string, std::optional<std::string>>> changes() {
    auto& state = kept();
    const std::lock_guard lock(state.mutex);
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    if (state.kept) out = state.user_values;
    for (const char* name : TOKEN_VARIABLES) out.emplace_back(name, state.token);
    state.token.reset();
    return out;
}

}  // namespace

void keep_user_environment() {
    auto& state = kept();
    const std::lock_guard lock(state.mutex);
    if (state.kept) return;
    state.kept = true;
    for (const char* name : OWN_SETTINGS) {
        const char* value = g_getenv(name);
        state.user_values.emplace_back(
            name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
}

void set_activation_token(std::string token) {
    if (token.empty()) return;
    auto& state = kept();
    const std::lock_guard lock(state.mutex);
    state.token = std::move(token);
}

std::optional<std::string> take_activation_token() {
    auto& state = kept();
    const std::lock_guard lock(state.mutex);
    auto token = std::move(state.token);
    state.token.reset();
    return token;
}

std::vector<std::string> launch_environment() {
    gchar** environment = g_get_environ();
    for (const auto& [name, value] : changes()) {
        environment = value ? g_environ_setenv(environment, name.c_str(), value->c_str(), TRUE)
                            : g_environ_unsetenv(environment, name.c_str());
    }
    std::vector<std::string> out;
    for (gchar** entry = environment; *entry != nullptr; ++entry) out.emplace_back(*entry);
    g_strfreev(environment);
    return out;
}

void prepare_launch_context(GAppLaunchContext* context) {
    for (const auto& [name, value] : changes()) {
        if (value) {
            g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        } else {
            g_app_launch_context_unsetenv(context, name.c_str());
        }
    }
}

}  // namespace corvane::shell::gtk
