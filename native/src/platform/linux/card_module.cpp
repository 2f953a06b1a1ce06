/*
 * Loads the contact card module from the running program's folder once per process and, on each
 * call, looks up its entry function.
 */
#include "platform/linux/card_module.hpp"

#include <gmodule.h>

#include <string>

#include "platform/linux/files.hpp"

namespace corvane::shell::gtk {

Result<CardModule> load_card_module() {
    // Set only after a successful open, so a failed load is tried again on the next call.
    static GModule* module = nullptr;
    if (module == nullptr) {
        const auto program = running_program_path();
        if (!program) return Error{"the program path cannot be read: " + program.error()};
        // Keeps the path through its last slash: "/opt/app/bin/prog" gives "/opt/app/bin/".
        const std::string folder = program.value().substr(0, program.value().rfind('/') + 1);
        const std::string path = folder + CARD_MODULE_FILE;
        // Kept resident: the card's code must outlive every window it made.
        module = g_module_open(path.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL));
        if (module == nullptr) {
            return Error{std::string("the contact card module cannot be loaded: ") +
                         g_module_error()};
        }
        g_module_make_resident(module);
    }
    gpointer entry = nullptr;
    // The lookup runs on every call, even with the module already open.
    if (!g_module_symbol(module, CARD_MODULE_ENTRY, &entry) || entry == nullptr) {
        return Error{std::string("the contact card module has no entry: ") + g_module_error()};
    }
    return CardModule{reinterpret_cast<CardModuleEntry>(entry)};
}

}  // namespace corvane::shell::gtk
