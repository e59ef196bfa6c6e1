// The app registry: installed apps read from their folders' app.conf, the
// built-in terminal entry, the glyph of a tile, the category tabs, the tile
// order, the apps page's menus and the open request through which an app
// asks the session to open a book.
//
// An app.conf names its program relative to its own folder; a program that
// is named by an absolute path, or that resolves (links followed) outside
// the folder, is refused, so an app copied onto the card cannot have the
// session start anything it did not bring. An open request is honoured
// only for a path inside the library folders the caller names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_ui::apps {

enum class Category : std::uint8_t { Reading = 0, Tools = 1, Games = 2, System = 3 };
// The category filter byte that stands for every category.
inline constexpr std::uint8_t kAll = 255;
std::string_view name(Category category) noexcept;

enum class Glyph : std::uint8_t {
    Generic = 0,
    Text = 1,
    Folder = 2,
    Terminal = 3,
    Calculator = 4,
    Chess = 5,
    Sudoku = 6,
    Tiles = 7,
    Notes = 8,
    Blocks = 9,
    FiveLetters = 10,
    Stats = 11,
    Listen = 12,
    Share = 13,
    Minesweeper = 14,
    Solitaire = 15,
    Pomodoro = 16,
};

struct App {
    std::string name;
    std::string blurb;
    std::string version;
    std::vector<std::string> opens;  // extensions, lower case, no dots
    std::filesystem::path exec;      // the folder joined with app.conf's exec
    std::filesystem::path dir;       // the folder; a built-in entry's identifier
    Glyph glyph = Glyph::Generic;
    bool resident = false;
    bool system = false;
    bool built_in = false;
    Category category = Category::Tools;

    bool operator==(const App&) const = default;
};

// The app of one folder, or none when it has no usable app.conf (no name,
// no exec, or an exec that is not a runnable file inside the folder).
std::optional<App> read_app(const std::filesystem::path& folder);
// The apps in the sub-folders of each directory, in path order.
std::vector<App> scan(const std::vector<std::filesystem::path>& dirs);
// The terminal entry, then scan(dirs).
std::vector<App> all(const std::vector<std::filesystem::path>& dirs);

// The category of a word ("reading", "tools", "games", "system", in any
// ASCII case); none for any other word.
std::optional<Category> category_named(std::string_view word);
// Whether the app declares the extension (lowered in ASCII letters first).
bool opens_extension(const App& app, std::string_view extension);
// The first app in list order that opens the extension; none (nullptr)
// otherwise. The pointer is into `apps`.
const App* find_opener(const std::vector<App>& apps, std::string_view extension);

// The glyph for an app's name and optional icon word.
Glyph icon_named(std::string_view name, std::optional<std::string_view> icon);
// The built-in terminal.
App terminal();

// Tab labels for slots All, Reading, Tools, Games, System; a category no
// app has gets an empty label.
std::array<std::string, 5> category_tabs(const std::vector<Category>& present);
// The tab slot of a filter byte (All, 255, is slot 0).
std::uint8_t category_tab(std::uint8_t filter) noexcept;
// Indices of the rows to show under a filter, ordered by lower-cased name
// (equal names keep their order).
std::vector<std::size_t> ordered(const std::vector<App>& rows, std::uint8_t filter);

std::vector<std::string> tile_menu();
std::vector<std::string> entry_menu(bool removable);

// Takes an app's open request (removing the file): the whole path it asked
// for, when it lies inside one of `library_roots` (links followed); else
// none, with one line saying why.
std::optional<std::filesystem::path> take_open_request(const std::filesystem::path& path,
                                                       const std::vector<std::filesystem::path>& library_roots);

}  // namespace velmar_ui::apps
