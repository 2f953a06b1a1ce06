#include "platform/linux/card/card_module_loader.hpp"

#include <gmodule.h>

#include <string>

namespace corvane::shell::gtk {
namespace {

// Only two folders fixed relative to the running program are searched, its own (the build) and
// the one where the Debian package puts a program's private modules, <prefix>/lib/
// brevant-portal-tray/ beside <prefix>/bin/: a module found on a search path could be anybody's.
Result<std::string> module_path() {
    char* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program == nullptr) return Error{"the program's own folder is unknown"};
    char* folder = g_path_get_dirname(program);
    char* beside = g_build_filename(folder, CORVANE_CARD_MODULE_FILE, nullptr);
    char* packaged = g_build_filename(folder, "..", "lib", "brevant-portal-tray",
                                      CORVANE_CARD_MODULE_FILE, nullptr);
    // Without either file, the error names the one beside the program.
    const bool use_packaged =
        !g_file_test(beside, G_FILE_TEST_EXISTS) && g_file_test(packaged, G_FILE_TEST_EXISTS);
    std::string result(use_packaged ? packaged : beside);
    g_free(packaged);
    g_free(beside);
    g_free(folder);
    g_free(program);
    return result;
}

}  // namespace

Result<const CorvaneCardModule*> load_card_module() {
    static const CorvaneCardModule* loaded = nullptr;
    if (loaded != nullptr) return loaded;

    const Result<std::string> path = module_path();
    if (!path) return Error{path.error()};
    GModule* module = g_module_open(path.value().c_str(), G_MODULE_BIND_LOCAL);
    if (module == nullptr) {
        return Error{std::string("the contact card module cannot be loaded: ") + g_module_error()};
    }
    gpointer symbol = nullptr;
    if (!g_module_symbol(module, CORVANE_CARD_MODULE_ENTRY, &symbol) || symbol == nullptr) {
        const std::string reason = g_module_error();
        g_module_close(module);
        return Error{"the contact card module has no entry: " + reason};
    }
    const CorvaneCardModule* entry = reinterpret_cast<CorvaneCardModuleEntry>(symbol)();
    if (entry == nullptr || entry->abi_version != CORVANE_CARD_MODULE_ABI) {
        g_module_close(module);
        return Error{"the contact card module does not match the program"};
    }
    // WebKit keeps threads and process watchers of its own once used; it stays until exit.
    g_module_make_resident(module);
    loaded = entry;
    return loaded;
}

}  // namespace corvane::shell::gtk
