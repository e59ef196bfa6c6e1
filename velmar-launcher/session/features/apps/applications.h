// The apps list of My Apps ("apps"): what the user can start besides books. The
// terminal (on a known device), the system's own apps whose programs and
// data are installed, then the apps installed as packages, whose records
// the package manager keeps in "packages/installed".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/profile.h"
#include "features/apps/apps_list.h"
#include "velmar_launcher/menu_placement.h"
#include "velmar_ui/services/apps.h"

namespace velmar_launcher::features::apps {

// The id of the terminal's entry.
inline constexpr std::string_view kTerminalId = "page:terminal";

// One app of the list. The id says what starting it means: "page:terminal",
// a system program's name, or "app:" and a package id.
struct AppRecord {
    std::string id;
    std::string name;
    std::string blurb;
    std::string third_line;  // "Built in", or "{version} · Build {build}"
    velmar_ui::apps::Glyph icon = velmar_ui::apps::Glyph::Generic;
    std::uint8_t category = 1;  // 0 Reading, 1 Tools, 2 Games (3 for the terminal's System)
    friend bool operator==(const AppRecord&, const AppRecord&) = default;
};

// One of the system's own apps.
struct BuiltIn {
    std::string_view name;
    std::string_view blurb;
    std::string_view program;
    std::uint8_t category;
};
extern const std::array<BuiltIn, 14> kBuiltIns;

// Entries of "packages/installed" looked at, in the order the folder lists them.
inline constexpr std::size_t kInstalledEntries = 256;

// The program is a regular file in the root's "bin", with the data files
// three of them need; KOReader gives way to an installed KOReader package.
bool program_present(const std::filesystem::path& root, std::string_view program,
                     const orvell_platform::DeviceProfile* device = orvell_platform::current());

// The app of one entry of "packages/installed": a regular file named
// "app-{id}.json" holding an app manifest this device accepts, whose
// program "apps/{id}/bin/app" is there. None for anything else.
std::optional<AppRecord> read_installed_app(const std::filesystem::path& root, const std::filesystem::path& entry,
                                            const orvell_platform::DeviceProfile* device = orvell_platform::current());
// The apps of the first 256 entries; none when the folder cannot be listed.
std::vector<AppRecord> load_app(const std::filesystem::path& root,
                                const orvell_platform::DeviceProfile* device = orvell_platform::current());

// The system's own apps that are present, in table order.
class AppRows {
public:
    AppRows(std::filesystem::path root, const orvell_platform::DeviceProfile* device);
    std::optional<AppRecord> next();

private:
    std::filesystem::path root_;
    const orvell_platform::DeviceProfile* device_;
    std::size_t at_ = 0;
};

class Applications {
public:
    // The list with the terminal's entry (on a known device), reloaded and
    // shown.
    static std::shared_ptr<Applications> wire(
        velmar_launcher::library::AppsListView& view, const std::filesystem::path& root,
        const orvell_platform::DeviceProfile* device = orvell_platform::current());
    // The first app with exactly that id.
    std::optional<std::size_t> find(std::string_view id) const;
    // The page for the chosen category and page; the rows' app indexes are
    // kept in shown.
    void show(velmar_launcher::library::AppsListView& view);

    std::vector<AppRecord> apps;
    std::uint8_t filter = velmar_ui::apps::kAll;
    std::int32_t page = 0;
    std::vector<std::size_t> shown;
};

// Keeps only the terminal's entries ("page:terminal") of a list.
void keep_terminal(std::vector<AppRecord>& apps);

// Rebuilds the list and shows it: the terminal's entries kept, the system's
// own apps that are present, then the installed packages; all by name
// (bytes compared, equal names in that order), the terminal's entries then
// moved ahead of every other whatever their names. The category and the
// page stay as they were.
void reload(Applications& state, velmar_launcher::library::AppsListView& view, const std::filesystem::path& root,
            const orvell_platform::DeviceProfile* device = orvell_platform::current());

// The tile-style menu: its four rows, the current style's marked.
std::vector<velmar_launcher::library::MenuRow> tile_style_rows(std::int32_t app_tile_index);

// Where the menu of the app at that tile of the page opens.
MenuPlacement tile_menu_placement(int tile);

}  // namespace velmar_launcher::features::apps
