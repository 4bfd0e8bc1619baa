#include "shell/addons.hpp"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "shell/config.hpp"

namespace tavio::shell {
namespace {

// Every add-on command the main window is granted, and nothing else.
constexpr std::array<std::string_view, 104> kGrants = {
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:app|shell_version",
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba", "plugin:image|size",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new", "plugin:menu|popup",
    "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at", "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked", "plugin:menu|set_enabled",
    "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
    "plugin:window|is_fullscreen", "plugin:window|is_maximizable", "plugin:window|is_maximized",
    "plugin:window|is_minimizable", "plugin:window|is_minimized", "plugin:window|is_resizable",
    "plugin:window|is_visible", "plugin:window|monitor_from_point", "plugin:window|outer_position",
    "plugin:window|outer_size", "plugin:window|primary_monitor", "plugin:window|scale_factor",
    "plugin:window|scene_identifier", "plugin:window|theme", "plugin:window|title",
    "plugin:deep-link|get_current",
    "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    "plugin:process|exit", "plugin:process|restart",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install", "plugin:updater|install",
};

bool granted(std::string_view name) {
    for (auto g : kGrants)
        if (g == name) return true;
    return false;
}

std::string dump(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

}  // namespace

std::optional<std::string> gate(std::string_view name, bool local_page) {
    if (local_page && !is_addon_command(name)) return std::nullopt;
    if (local_page && granted(name)) return std::nullopt;
    return fmt::format("Command {} not allowed by ACL", name);
}

void handle_addon(App& app, const AppContext& ctx, const Invocation& inv) {
    (void)app;
    std::string_view name = inv.name;
    auto bar = name.find('|');
    std::string_view group = name.substr(7, bar == std::string_view::npos ? std::string_view::npos : bar - 7);
    std::string_view command = bar == std::string_view::npos ? std::string_view{} : name.substr(bar + 1);

    if (group == "app") {
        if (command == "version") return inv.reply->resolve(dump(ctx.config.version));
        if (command == "name") return inv.reply->resolve(dump(ctx.config.product_name));
        if (command == "identifier") return inv.reply->resolve(dump(ctx.config.identifier));
    }
    inv.reply->reject_text(fmt::format("Command {} not found", command));
}

}  // namespace tavio::shell
