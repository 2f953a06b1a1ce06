#include "core/configuration.hpp"

#include "core/provider.hpp"

namespace corvane {

const AppConfiguration APP_CONFIGURATION{
    .product_name = "Corvane",
    .version = "1.0.0",
    .executable_name = "brevant-portal-tray",
    .identifier = APP_IDENTIFIER,
    .content_security_policy =
        "default-src 'self'; img-src 'self' data:; style-src 'self' "
        "'unsafe-inline'; script-src 'self'",
    .page_folder = "../src",
    .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                     "icons/icon.ico"},
    .global_bridge = true,
};

const PackageMetadata PACKAGE_METADATA{
    .name = "Corvane",
    .version = {1, 0, 0},
    .authors = COMPANY_NAME,
    .description = "Brevant Corvane Portal system-tray helper",
    .package_name = "brevant-support-portal-tray",
};

namespace {

constexpr std::string_view CARD_WINDOWS[] = {"about"};

constexpr std::string_view APP_OPERATIONS[] = {"app:name",          "app:version",
                                               "app:identifier",    "app:bundle_type",
                                               "app:shell_version", "app:supports_multiple_windows",
                                               "app:listen",        "app:unlisten"};
constexpr std::string_view EVENT_OPERATIONS[] = {"event:emit", "event:emit_to", "event:listen",
                                                 "event:unlisten"};
constexpr std::string_view IMAGE_OPERATIONS[] = {"image:from_bytes", "image:from_path", "image:new",
                                                 "image:rgba", "image:size"};
constexpr std::string_view MENU_OPERATIONS[] = {"menu:new",
                                                "menu:create_default",
                                                "menu:get",
                                                "menu:items",
                                                "menu:insert",
                                                "menu:append",
                                                "menu:prepend",
                                                "menu:remove",
                                                "menu:remove_at",
                                                "menu:popup",
                                                "menu:text",
                                                "menu:set_text",
                                                "menu:is_enabled",
                                                "menu:set_enabled",
                                                "menu:is_checked",
                                                "menu:set_checked",
                                                "menu:set_icon",
                                                "menu:set_accelerator",
                                                "menu:set_as_app_menu",
                                                "menu:set_as_window_menu",
                                                "menu:set_as_windows_menu_for_nsapp",
                                                "menu:set_as_help_menu_for_nsapp"};
constexpr std::string_view PATH_OPERATIONS[] = {
    "path:resolve_directory", "path:resolve", "path:normalize", "path:join",
    "path:dirname",           "path:extname", "path:basename",  "path:is_absolute"};
constexpr std::string_view RESOURCE_OPERATIONS[] = {"resources:close"};
constexpr std::string_view TRAY_OPERATIONS[] = {"tray:new",
                                                "tray:get_by_id",
                                                "tray:remove_by_id",
                                                "tray:set_icon",
                                                "tray:set_menu",
                                                "tray:set_tooltip",
                                                "tray:set_title",
                                                "tray:set_visible",
                                                "tray:set_icon_as_template",
                                                "tray:set_template_mode",
                                                "tray:set_show_menu_on_left_click",
                                                "tray:set_temp_dir_path"};
constexpr std::string_view WEBVIEW_OPERATIONS[] = {
    "webview:get_all_webviews", "webview:webview_position", "webview:webview_size",
    "webview:internal_toggle_devtools"};
constexpr std::string_view WINDOW_OPERATIONS[] = {"window:get_all_windows",
                                                  "window:scale_factor",
                                                  "window:inner_position",
                                                  "window:outer_position",
                                                  "window:inner_size",
                                                  "window:outer_size",
                                                  "window:title",
                                                  "window:theme",
                                                  "window:is_always_on_top",
                                                  "window:is_fullscreen",
                                                  "window:is_minimized",
                                                  "window:is_maximized",
                                                  "window:is_focused",
                                                  "window:is_decorated",
                                                  "window:is_resizable",
                                                  "window:is_maximizable",
                                                  "window:is_minimizable",
                                                  "window:is_closable",
                                                  "window:is_visible",
                                                  "window:is_enabled",
                                                  "window:current_monitor",
                                                  "window:primary_monitor",
                                                  "window:available_monitors",
                                                  "window:monitor_from_point",
                                                  "window:cursor_position",
                                                  "window:activity_name",
                                                  "window:scene_identifier",
                                                  "window:internal_toggle_maximize",
                                                  "window:close",
                                                  "window:hide",
                                                  "window:show",
                                                  "window:set_focus"};
constexpr std::string_view AUTOSTART_OPERATIONS[] = {"autostart:enable", "autostart:disable",
                                                     "autostart:is_enabled"};
constexpr std::string_view DIALOG_OPERATIONS[] = {"dialog:message", "dialog:open", "dialog:save"};

constexpr CapabilityGroup CARD_GROUPS[] = {
    {"Application information", APP_OPERATIONS},
    {"Events", EVENT_OPERATIONS},
    {"Images", IMAGE_OPERATIONS},
    {"Menus", MENU_OPERATIONS},
    {"Paths", PATH_OPERATIONS},
    {"Resources", RESOURCE_OPERATIONS},
    {"Tray", TRAY_OPERATIONS},
    {"Webviews", WEBVIEW_OPERATIONS},
    {"Windows", WINDOW_OPERATIONS},
    {"Login start", AUTOSTART_OPERATIONS},
    {"Dialogs", DIALOG_OPERATIONS},
};

}  // namespace

const CardCapability CARD_CAPABILITY{
    .windows = CARD_WINDOWS,
    .own_origin_only = true,
    .groups = CARD_GROUPS,
};

}  // namespace corvane
