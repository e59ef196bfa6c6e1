// The apps list: the terminal first on a known device, the system's own
// apps by what is installed, then installed packages through the package
// manager's manifest reader, at most the first 256 entries.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "features/apps/applications.h"
#include "orvell_packages/manifest.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace apps = velmar_launcher::features::apps;
namespace lib = velmar_launcher::library;

// A device whose packages the test's manifests are made for.
const orvell_platform::DeviceProfile* device() {
    // The first profile with this package platform is taken, and null is answered when the table
    // has none. A null device would also take the terminal out of the lists below.
    for (const auto& e : orvell_platform::profile_table()) {
        if (orvell_packages::package_platform(e.profile) == std::optional<std::string_view>("remarkable-1")) {
            return e.profile;
        }
    }
    return nullptr;
}

// A scratch folder laid out as the apps list reads it: programs in bin, their data in app-assets,
// package records in packages/installed. Each test or case makes its own, so nothing installed by
// one shows up in another.
struct Root {
    orvell_testing::TempDir tmp;
    // Has to stay declared after tmp, since its initializer reads tmp.path.
    fs::path root = tmp.path;
    void program(const std::string& name) { orvell_testing::put(root / "bin" / name, "#!/bin/sh\n"); }
    void asset(const std::string& path) { orvell_testing::put(root / "app-assets" / path, "x"); }
    // An installed app package: its record and its program.
    void package(const std::string& id, const std::string& category = "", const std::string& file = "",
                 const std::string& kind = "app", bool with_program = true) {
        // The program every test package installs, digested once.
        static const std::string program = "#!/bin/sh\n";
        static const std::string digest = fixtures::sha256sum(program);
        // An app's program sits in its own folder under apps; any other kind gets a path straight
        // in bin, such as bin/orvell-orvell for the runtime record further down.
        const std::string path = kind == "app" ? "apps/" + id + "/bin/app" : "bin/orvell-" + id;
        const std::string extra = category.empty() ? "" : "  \"category\": \"" + category + "\",\n";
        // The manifest is made with an empty list, and the program's entry is then inserted after
        // the last "[" of the text (a replace of 0 characters). This needs the file list to be the
        // manifest's last array. The second, equal manifest is built only to find that position.
        const std::string text =
            fixtures::manifest(id, 7, {}, kind, extra)
                .replace(fixtures::manifest(id, 7, {}, kind, extra).rfind("[") + 1, 0,
                         "\n    {\"path\": \"" + path + "\", \"size\": " + std::to_string(program.size()) +
                             ", \"sha256\": \"" + digest + "\", \"mode\": 493}");
        // The name follows the id unless `file` is given, which lets a test make a record whose
        // file name and id disagree.
        orvell_testing::put(root / "packages/installed" / (file.empty() ? "app-" + id + ".json" : file), text);
        if (with_program) orvell_testing::put(root / "apps" / id / "bin/app", program);
    }
    // Gives the ids of the whole list in the list's own order, not the rows of the page, so
    // entries past the fifth are seen too.
    std::vector<std::string> ids(const orvell_platform::DeviceProfile* d = device()) {
        lib::AppsListView view;
        auto state = apps::Applications::wire(view, root, d);
        std::vector<std::string> out;
        for (const auto& a : state->apps) out.push_back(a.id);
        return out;
    }
};

// Each case asks only whether some id starts with "velmar-". The terminal is "page:terminal" and a
// package "app:" and its id, so neither can pass for one of the system's own apps.
TEST(Apps, TheSystemsOwnAppsByWhatIsInstalled) {
    ASSERT_TRUE(device());
    struct Case {
        const char* what;
        std::function<void(Root&)> setup;
        bool listed;
    };
    // A program that needs data appears once without its file and once with it, so the pair shows
    // that the file decides.
    const std::vector<Case> cases = {
        {"chess without its engine", [](Root& r) { r.program("velmar-chess"); }, false},
        {"chess with its engine",
         [](Root& r) {
             r.program("velmar-chess");
             r.asset("velmar-chess/gnuchess");
         },
         true},
        {"five letters without words", [](Root& r) { r.program("velmar-fiveletters"); }, false},
        {"five letters with words",
         [](Root& r) {
             r.program("velmar-fiveletters");
             r.asset("velmar-fiveletters/words.txt");
         },
         true},
        {"KOReader without its Lua", [](Root& r) { r.program("velmar-koreader"); }, false},
        {"KOReader whole",
         [](Root& r) {
             r.program("velmar-koreader");
             r.asset("velmar-koreader/koreader/reader.lua");
         },
         true},
        {"KOReader with a KOReader package installed",
         [](Root& r) {
             r.program("velmar-koreader");
             r.asset("velmar-koreader/koreader/reader.lua");
             // Program and Lua file are as in the case before, so it is the installed package that
             // makes the system's own entry go.
             r.package("koreader", "Reading");
         },
         false},
        {"a folder where the program should be", [](Root& r) { fs::create_directories(r.root / "bin/velmar-sudoku"); },
         false},
        {"sudoku", [](Root& r) { r.program("velmar-sudoku"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Root r;
        c.setup(r);
        const auto ids = r.ids();
        const bool listed =
            std::any_of(ids.begin(), ids.end(), [](const std::string& id) { return id.starts_with("velmar-"); });
        EXPECT_EQ(listed, c.listed);
    }
}

// The list by name, the terminal ahead of every app whatever its name, on
// the page too; a reload after an install keeps the terminal first, the
// category and the page.
TEST(Apps, TheTerminalLeadsThenEveryAppByName) {
    Root r;
    r.program("velmar-sudoku");
    r.program("velmar-2048");
    r.program("velmar-notes");
    r.program("velmar-stats");
    r.package("atlas", "Reading");
    const auto ids = r.ids();
    // The list's own order: the terminal, the system's apps, then packages. The fixture names the
    // package "Test atlas", so it comes last by name as well.
    EXPECT_EQ(ids, (std::vector<std::string>{"page:terminal", "velmar-2048", "velmar-notes", "velmar-stats",
                                             "velmar-sudoku", "app:atlas"}));
    // Without a device profile there is no terminal.
    EXPECT_EQ(r.ids(nullptr), (std::vector<std::string>(ids.begin() + 1, ids.end())));

    lib::AppsListView view;
    auto state = apps::Applications::wire(view, r.root, device());
    // A reference into state->apps, to be used only before the reload below, which reads the list
    // again.
    const auto& terminal = state->apps[0];
    EXPECT_EQ(terminal.name, "Terminal");
    EXPECT_EQ(terminal.blurb, "A shell on this device");
    EXPECT_EQ(terminal.third_line, "Built in");
    EXPECT_EQ(state->apps[1].name, "2048");
    EXPECT_EQ(state->apps[1].category, 2);
    // The index counts the terminal as 0, and an id has to match whole: a mere beginning of one
    // finds nothing.
    EXPECT_EQ(state->find("velmar-notes"), 2u);
    EXPECT_EQ(state->find("velmar-note"), std::nullopt);
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& row : view.apps_rows) out.push_back(row.name);
        return out;
    };
    // Five of the six entries fill the first page; "Test atlas" is left for the second, hence two
    // pages.
    EXPECT_EQ(names(), (std::vector<std::string>{"Terminal", "2048", "Notes", "Reading stats", "Sudoku"}));
    EXPECT_EQ(view.apps_page_count, 2);

    // Chess installed while the second page of the games is shown.
    state->filter = 2;
    state->page = 1;
    r.program("velmar-chess");
    r.asset("velmar-chess/gnuchess");
    apps::reload(*state, view, r.root, device());
    EXPECT_EQ(state->apps[0].id, "page:terminal");
    EXPECT_EQ(state->apps[2].id, "velmar-chess");
    EXPECT_EQ(state->filter, 2);
    // The games are now three, which fit one page, so the requested page 1 comes down to 0 and all
    // three rows show. Without that clamp the page would be empty.
    EXPECT_EQ(names(), (std::vector<std::string>{"2048", "Chess", "Sudoku"}));
    state->filter = velmar_ui::apps::kAll;
    state->page = 0;
    // Setting the filter and the page changes only the state; the rows follow once show() writes
    // the view.
    state->show(view);
    EXPECT_EQ(names(), (std::vector<std::string>{"Terminal", "2048", "Chess", "Notes", "Reading stats"}));
    // The System category holds the terminal alone.
    state->filter = 3;
    state->show(view);
    EXPECT_EQ(names(), (std::vector<std::string>{"Terminal"}));

    // keep_terminal leaves only the terminal's entries.
    auto kept = state->apps;
    // Works in place, so it is given a copy and the state's own list stays whole.
    apps::keep_terminal(kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, "page:terminal");
}

TEST(Apps, InstalledRecords) {
    Root r;
    r.package("reader-plus", "Reading");
    r.package("puzzle", "Games");
    r.package("tool");
    auto read = [&](const std::string& file) {
        return apps::read_installed_app(r.root, r.root / "packages/installed" / file, device());
    };
    const auto plus = read("app-reader-plus.json");
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->id, "app:reader-plus");
    EXPECT_EQ(plus->name, "Test reader-plus");
    EXPECT_EQ(plus->blurb, "A package made by the tests");
    // The 7 handed to the fixture shows up twice, at the end of the version and as the build.
    EXPECT_EQ(plus->third_line, "1.0.7 \u00B7 Build 7");
    EXPECT_EQ(plus->category, 0);
    EXPECT_EQ(read("app-puzzle.json")->category, 2);
    // This record was written without a category, which reads as 1 and does not make the record
    // fail.
    EXPECT_EQ(read("app-tool.json")->category, 1);

    // What is left out, without a word.
    r.package("named", "", "app-other-name.json");
    // File name and id agree here, but the record is a runtime's and not an app's.
    r.package("orvell", "", "app-orvell.json", "runtime");
    // The record is written but the program it lists is not on disk.
    r.package("no-program", "", "", "app", false);
    orvell_testing::put(r.root / "packages/installed/app-broken.json", "{not json");
    fs::create_directories(r.root / "packages/installed/app-folder.json");
    fs::create_symlink(r.root / "packages/installed/app-tool.json", r.root / "packages/installed/app-linked.json");
    // app-missing.json is never made: a file that isn't there gives an empty answer, just like one
    // that cannot be used.
    for (const char* file : {"app-other-name.json", "app-orvell.json", "app-no-program.json", "app-broken.json",
                             "app-folder.json", "app-linked.json", "app-missing.json"}) {
        EXPECT_FALSE(read(file)) << file;
    }
    // A package made for another device.
    const orvell_platform::DeviceProfile* other = nullptr;
    // Any other profile that has a package platform will do; the loop keeps the last it meets.
    for (const auto& e : orvell_platform::profile_table()) {
        if (e.profile != device() && orvell_packages::package_platform(e.profile)) other = e.profile;
    }
    ASSERT_TRUE(other);
    // The same record was read with device() above, so the device is all that differs.
    EXPECT_FALSE(apps::read_installed_app(r.root, r.root / "packages/installed/app-tool.json", other));

    const auto loaded = apps::load_app(r.root, device());
    // These are reader-plus, puzzle and tool. The records left out above lie in the same folder
    // and do not stop the others from loading.
    EXPECT_EQ(loaded.size(), 3u);
    Root empty;
    // This root has no packages folder at all, which gives an empty list and no error.
    EXPECT_TRUE(apps::load_app(empty.root, device()).empty());
}

TEST(Apps, OnlyTheFirst256EntriesOfThePackagesFolder) {
    Root r;
    for (int i = 0; i < 300; ++i) r.package("app" + std::to_string(i));
    // The order of a directory_iterator is unspecified, so the expected ids come from a walk over
    // the same folder and not from counting app0 to app255. Both walks must see the folder
    // unchanged. The comparison also holds load_app to the folder's order, without sorting.
    std::vector<std::string> first;
    for (const auto& e : fs::directory_iterator(r.root / "packages/installed")) {
        if (first.size() == 256) break;
        // Turns a file name into an id: the stem "app-app12" loses its first four characters and
        // becomes "app:app12".
        first.push_back("app:" + e.path().stem().string().substr(4));
    }
    std::vector<std::string> got;
    for (const auto& a : apps::load_app(r.root, device())) got.push_back(a.id);
    EXPECT_EQ(got, first);
}

TEST(Apps, TileStyleRowsMarkTheCurrentStyle) {
    // Styles count from 0, so 2 marks the third row; -1, used at the end, marks none.
    const auto rows = apps::tile_style_rows(2);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], lib::menu_row("Ink plate"));
    EXPECT_EQ(rows[1], lib::menu_row("Ink plate, bold glyph"));
    EXPECT_EQ(rows[2], lib::menu_row("Bold glyph", true));
    EXPECT_EQ(rows[3], lib::menu_row("Line glyph"));
    for (const auto& r : apps::tile_style_rows(-1)) EXPECT_FALSE(r.marked);
}

}  // namespace
