#include "card/contact_card.hpp"

#include <string>

#include "base/diagnostics.hpp"
#include "core/provider.hpp"

namespace corvane {

shell::WindowSettings contact_window_settings() {
    return shell::WindowSettings{
        .label = std::string(CONTACT_WINDOW_LABEL),
        .title = std::string(COMPANY_NAME),
        .page = "index.html",
        .width = CONTACT_WINDOW_WIDTH,
        .height = CONTACT_WINDOW_HEIGHT,
        .resizable = false,
        .minimizable = false,
        .maximizable = false,
        .closable = true,
        .always_on_top = true,
        .centered = true,
        .visible = true,
        .focused = true,
        .decorated = true,
        .skip_taskbar = false,
        .on_failed = nullptr,
    };
}

std::optional<shell::WindowRef> find_contact_window(const App& app) {
    return app.shell.find_webview_window(CONTACT_WINDOW_LABEL);
}

namespace {

// The card is absent: the contact details go in a message box instead.
void show_fallback(const App& app, const std::string& error) {
    write_diagnostic("contact window failed: " + error);
    app.shell.show_message_box(shell::MessageBox{
        .title = std::string(COMPANY_NAME),
        .text = format_contact_summary(),
    });
}

}  // namespace

void show_contact_card(const App& app) {
    if (auto card = find_contact_window(app)) {
        // Each request stands on its own: a failed one does not stop the next.
        (void)app.shell.show_window(*card);
        (void)app.shell.unminimize_window(*card);
        (void)app.shell.focus_window(*card);
        return;
    }
    shell::WindowSettings settings = contact_window_settings();
    // A card lost later (its web engine ended) is treated as one that could not be made.
    settings.on_failed = [app](const std::string& error) { show_fallback(app, error); };
    const Status created = app.shell.create_window(settings);
    if (!created) show_fallback(app, created.error());
}

}  // namespace corvane
