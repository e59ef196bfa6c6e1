/*
 * Builds the list of startable apps from what is on disk and turns it into the rows of the page.
 * reload() gathers the terminal's entry, the built-in programs that AppRows finds and the packages
 * that load_app() reads, sorts them, and ends in Applications::show(), which filters and pages
 * them. Positions in apps identify an app to the rest of the page, and shown maps the visible
 * tiles to those positions, so both are valid only until the next reload().
 */
#include "features/apps/applications.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "orvell_packages/manifest.h"
#include "orvell_platform/files.h"

namespace velmar_launcher::features::apps {

namespace fs = std::filesystem;

// The program column does double duty: it is the file looked for in "bin" and the id of the app's
// record. The last column is the category number, and the row order matters only until reload()
// sorts by name.
const std::array<BuiltIn, 14> kBuiltIns = {{
    {"2048", "Slide and combine the tiles", "velmar-2048", 2},
    {"Blocks", "Fit the falling shapes together", "velmar-blocks", 2},
    {"Calculator", "Work out a calculation", "velmar-calculator", 1},
    {"Chess", "Play a game of chess", "velmar-chess", 2},
    {"Files", "Manage your books and folders", "velmar-files", 1},
    {"Five letters", "Find today\u2019s five-letter word", "velmar-fiveletters", 2},
    {"DozuvUrez", "Send and receive files over Wi-Fi", "velmar-dozuvurez", 1},
    {"KOReader", "PDFs, comics and more formats", "velmar-koreader", 0},
    {"Minesweeper", "Find the hidden mines", "velmar-minesweeper", 2},
    {"Notes", "Write notes and read exported highlights", "velmar-notes", 1},
    {"Pomodoro", "Make time to focus and rest", "velmar-pomodoro", 1},
    {"Reading stats", "Your reading over time", "velmar-stats", 0},
    {"Solitaire", "Play a hand of cards", "velmar-solitaire", 2},
    {"Sudoku", "Solve a number puzzle", "velmar-sudoku", 2},
}};

namespace {

// stat() follows symbolic links, so a link to a regular file counts as one. A path that cannot be
// looked up gives false, the same as a missing file.
bool regular_file(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The checked manifest of an installed app's record, without looking for
// its program.
std::optional<orvell_packages::PackageManifest> installed_manifest(const fs::path& entry,
                                                                   const orvell_platform::DeviceProfile* device) {
    struct stat st {};
    // lstat() is used here, unlike in regular_file(), so a record that is itself a symbolic link
    // is refused.
    if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto text = orvell_platform::files::read_whole(entry, orvell_packages::kManifestLimit);
    if (!text) return std::nullopt;
    auto m = orvell_packages::parse_manifest_for(*text, device);
    if (!m || m->kind != "app") return std::nullopt;
    // The id has to match the file name: the id "notes" is accepted only from "app-notes.json".
    // The program's folder is later built from the same id, which ties record and program
    // together.
    if (entry.filename() != "app-" + m->id + ".json") return std::nullopt;
    return std::move(*m);
}

// The match is exact, and an unknown or differently spelled category falls to 1 (Tools), so
// "games" gives 1 while "Games" gives 2. The terminal's 3 cannot come from a manifest.
std::uint8_t category_of(std::string_view manifest_category) {
    if (manifest_category == "Reading") return 0;
    if (manifest_category == "Games") return 2;
    return 1;
}

}  // namespace

bool program_present(const fs::path& root, std::string_view program, const orvell_platform::DeviceProfile* device) {
    if (!regular_file(root / "bin" / program)) return false;
    if (program == "velmar-fiveletters") return regular_file(root / "app-assets/velmar-fiveletters/words.txt");
    if (program == "velmar-chess") return regular_file(root / "app-assets/velmar-chess/gnuchess");
    if (program == "velmar-koreader") {
        if (!regular_file(root / "app-assets/velmar-koreader/koreader/reader.lua")) return false;
        // An accepted package record is enough to hide the built-in entry; the package's own
        // program is not looked for here.
        return !installed_manifest(root / "packages/installed/app-koreader.json", device);
    }
    return true;
}

std::optional<AppRecord> read_installed_app(const fs::path& root, const fs::path& entry,
                                            const orvell_platform::DeviceProfile* device) {
    auto m = installed_manifest(entry, device);
    if (!m || !regular_file(root / "apps" / m->id / "bin/app")) return std::nullopt;
    AppRecord r;
    // The "app:" prefix keeps package ids apart from built-in program names, and
    // Applications::show() tells the two kinds apart by it.
    r.id = "app:" + m->id;
    r.name = m->name;
    r.blurb = m->description;
    r.third_line = m->version + " \u00B7 Build " + std::to_string(m->build);
    r.icon = velmar_ui::apps::icon_named(r.name, std::nullopt);
    r.category = category_of(m->category);
    return r;
}

std::vector<AppRecord> load_app(const fs::path& root, const orvell_platform::DeviceProfile* device) {
    std::vector<AppRecord> out;
    std::error_code ec;
    fs::directory_iterator it(root / "packages/installed", ec);
    // The error code keeps the walk from throwing: a folder that cannot be opened gives an empty
    // list, and an error on the way ends the walk with the apps found so far. seen counts entries
    // rather than apps, so with 300 files the last 44 are not looked at, even if none of the
    // others was an app.
    for (std::size_t seen = 0; !ec && it != fs::directory_iterator() && seen < kInstalledEntries;
         it.increment(ec), ++seen) {
        if (auto app = read_installed_app(root, it->path(), device)) out.push_back(std::move(*app));
    }
    return out;
}

AppRows::AppRows(fs::path root, const orvell_platform::DeviceProfile* device)
    : root_(std::move(root)), device_(device) {}

std::optional<AppRecord> AppRows::next() {
    while (at_ < kBuiltIns.size()) {
        // The position moves on before the program is tested, so a skipped app is not met again
        // and a finished walk keeps returning none.
        const BuiltIn& b = kBuiltIns[at_++];
        if (!program_present(root_, b.program, device_)) continue;
        AppRecord r;
        r.id = std::string(b.program);
        r.name = std::string(b.name);
        r.blurb = std::string(b.blurb);
        r.third_line = "Built in";
        r.icon = velmar_ui::apps::icon_named(b.name, std::nullopt);
        r.category = b.category;
        return r;
    }
    return std::nullopt;
}

std::shared_ptr<Applications> Applications::wire(velmar_launcher::library::AppsListView& view, const fs::path& root,
                                                 const orvell_platform::DeviceProfile* device) {
    auto state = std::make_shared<Applications>();
    if (device) {
        const auto t = velmar_ui::apps::terminal();
        state->apps.push_back(
            {std::string(kTerminalId), t.name, t.blurb, "Built in", t.glyph, static_cast<std::uint8_t>(t.category)});
    }
    // The terminal's entry has to be in the list before this call, since reload() only keeps that
    // entry and does not create it.
    reload(*state, view, root, device);
    return state;
}

void keep_terminal(std::vector<AppRecord>& apps) {
    std::erase_if(apps, [](const AppRecord& a) { return a.id != kTerminalId; });
}

void reload(Applications& state, velmar_launcher::library::AppsListView& view, const fs::path& root,
            const orvell_platform::DeviceProfile* device) {
    auto& apps = state.apps;
    keep_terminal(apps);
    AppRows rows(root, device);
    while (auto r = rows.next()) apps.push_back(std::move(*r));
    for (auto& r : load_app(root, device)) apps.push_back(std::move(r));
    std::stable_sort(apps.begin(), apps.end(), [](const AppRecord& a, const AppRecord& b) { return a.name < b.name; });
    // This has to follow the sort, which would otherwise put the terminal back among the names.
    // Being stable, it leaves the others in name order.
    std::stable_partition(apps.begin(), apps.end(), [](const AppRecord& a) { return a.id == kTerminalId; });
    state.show(view);
}

std::optional<std::size_t> Applications::find(std::string_view id) const {
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (apps[i].id == id) return i;
    }
    return std::nullopt;
}

void Applications::show(velmar_launcher::library::AppsListView& view) {
    std::vector<velmar_ui::apps::App> entries;
    entries.reserve(apps.size());
    for (const auto& a : apps) {
        velmar_ui::apps::App e;
        e.name = a.name;
        e.blurb = a.blurb;
        e.version = a.third_line;
        e.dir = a.id;
        e.glyph = a.icon;
        e.category = static_cast<velmar_ui::apps::Category>(a.category);
        // The terminal's "page:terminal" lacks the prefix too, so it counts as built in.
        e.built_in = !a.id.starts_with("app:");
        entries.push_back(std::move(e));
    }
    // The terminal's entries lead the list; the page keeps them first.
    const auto pinned = static_cast<std::size_t>(
        std::find_if(apps.begin(), apps.end(), [](const AppRecord& a) { return a.id != kTerminalId; }) - apps.begin());
    // entries has the order of apps, which lets the indexes kept in shown be used on apps
    // directly. The page is passed in and then read back from the view, with a negative one taken
    // as 0.
    shown = velmar_launcher::library::show_apps_list(view, entries, filter, page, pinned);
    page = std::max(view.apps_page, 0);
}

// An index outside 0 to 3 marks no row; menu_entry_chosen() passes -1 when it only needs the
// labels.
std::vector<velmar_launcher::library::MenuRow> tile_style_rows(std::int32_t app_tile_index) {
    static constexpr const char* kLabels[] = {"Ink plate", "Ink plate, bold glyph", "Bold glyph", "Line glyph"};
    std::vector<velmar_launcher::library::MenuRow> out;
    for (std::int32_t i = 0; i < 4; ++i)
        out.push_back(velmar_launcher::library::menu_row(kLabels[i], i == app_tile_index));
    return out;
}

MenuPlacement tile_menu_placement(int tile) {
    // Tiles are 242.5 apart, and the sum is rounded before 154.5 is added. Tile 0 gives 320 and
    // then 474.5, tile 1 gives 562 and then 716.5, and tile 2 goes from 804.5 to 805 and then
    // 959.5.
    const float r = std::round(319.5f + 242.5f * static_cast<float>(tile));
    return place_side_menu(2, 1110.0f, r + 154.5f, 380.0f);
}

}  // namespace velmar_launcher::features::apps
