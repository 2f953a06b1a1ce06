#include "platform/linux/program.hpp"

#include "app/app.hpp"
#include "app/program_actions.hpp"
#include "launch/portal_launcher.hpp"
#include "platform/linux/gtk_shell.hpp"

namespace corvane {

int run_linux_program() {
    shell::gtk::GtkShell shell(
        [](const shell::WindowSettings& settings,
           shell::gtk::CardWindowHooks hooks) -> Result<std::unique_ptr<shell::gtk::CardWindow>> {
            const auto module = shell::gtk::load_card_module();
            if (!module) return Error{module.error()};
            return module.value().create_window(settings, std::move(hooks));
        });
    const AppActions actions = make_program_actions(
        make_system_launcher_os([&shell](std::string_view url) { return shell.open_url(url); }),
        system_clipboard());
    return run_app(shell, actions);
}

}  // namespace corvane
