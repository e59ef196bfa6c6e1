/*
 * Checks how app folders on disk become the launcher's list and what is derived from it: openers,
 * glyphs, tabs, row order and menus, plus the request file through which an app asks for a file to
 * be opened. The disk tests build real files in a TempDir, so links, modes and missing paths are
 * met for real. said runs a callable and gives back the lines logged meanwhile, which pins the
 * wording of a refusal as well as its result.
 */
#include "velmar_ui/services/apps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace apps = velmar_ui::apps;
using apps::App;
using apps::Category;
using apps::Glyph;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The mode is set by chmod after the write, so the umask has no say in it. Passing 0644 gives a
// program that exists but cannot be run.
void program(const fs::path& p, mode_t mode = 0755) {
    put(p, "#!/bin/sh\n");
    ::chmod(p.c_str(), mode);
}

// Nothing here creates dir first, so put has to make the parent folders. Calling it again with the
// same name rewrites the conf in place.
fs::path app_folder(const fs::path& root, const std::string& name, const std::string& conf, bool with_program = true) {
    const fs::path dir = root / name;
    put(dir / "app.conf", conf);
    if (with_program) program(dir / "run");
    return dir;
}

}  // namespace

TEST(Apps, ReadsAnAppConf) {
    TempDir root;
    // The opens line mixes commas, spaces, dots and capitals: ".EPUB" becomes "epub", while the
    // empty item and ".." leave nothing and are dropped. The CRLF after the name must not end up
    // in it.
    const fs::path dir = app_folder(root.path, "sudoku",
                                    "# an app\n"
                                    "name = Sudoku Deluxe\r\n"
                                    "exec=run\n"
                                    "blurb= Numbers in boxes \n"
                                    "version=1.2\n"
                                    "opens=.EPUB, fb2  txt,,..\n"
                                    "resident=YES\n"
                                    "category = Games\n"
                                    "no equals\n"
                                    "other=ignored\n");
    std::optional<App> app;
    // The comment, the line without an equals sign and the unknown key are all passed over without
    // a log line.
    EXPECT_TRUE(said([&] { app = apps::read_app(dir); }).empty());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->name, "Sudoku Deluxe");
    EXPECT_EQ(app->blurb, "Numbers in boxes");
    EXPECT_EQ(app->version, "1.2");
    EXPECT_EQ(app->opens, (std::vector<std::string>{"epub", "fb2", "txt"}));
    EXPECT_EQ(app->exec, dir / "run");
    EXPECT_EQ(app->dir, dir);
    // No icon line is given, so the glyph comes from the word Sudoku in the name.
    EXPECT_EQ(app->glyph, Glyph::Sudoku);
    EXPECT_TRUE(app->resident);
    EXPECT_FALSE(app->system);
    EXPECT_FALSE(app->built_in);
    EXPECT_EQ(app->category, Category::Games);
}

// A bad optional value costs the app that setting, not its place in the list. Three of the four
// bad values are logged; the unknown icon falls back silently, so a fourth line would fail the
// comparison.
TEST(Apps, BadValuesAreReportedAndReplaced) {
    TempDir root;
    const fs::path dir =
        app_folder(root.path, "x", "name=X\nexec=run\nresident=true\nsystem=maybe\ncategory=office\nicon=games\n");
    std::optional<App> app;
    auto lines = said([&] { app = apps::read_app(dir); });
    ASSERT_TRUE(app);
    const std::string conf = (dir / "app.conf").string();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-launcher2: " + conf +
                             ": resident=\"true\" is not yes or no, so this app is started and reaped like any other",
                         "velmar-launcher2: " + conf +
                             ": system=\"maybe\" is not yes or no, so this app is a tile in My Apps like any other",
                         "velmar-launcher2: " + conf +
                             ": category=\"office\" is not a category this build knows, so this app is in Tools",
                     }));
    EXPECT_FALSE(app->resident);
    EXPECT_FALSE(app->system);
    EXPECT_EQ(app->category, Category::Tools);
    EXPECT_EQ(app->glyph, Glyph::Generic);  // an icon word this build does not know
}

TEST(Apps, FoldersWithoutARunnableProgramOfTheirOwnAreSkipped) {
    TempDir root;
    // A missing folder, a conf without a name and one without an exec all give no app; their log
    // output is not checked here.
    EXPECT_FALSE(apps::read_app(root / "none"));
    EXPECT_FALSE(apps::read_app(app_folder(root.path, "noname", "exec=run\n")));
    EXPECT_FALSE(apps::read_app(app_folder(root.path, "noexec", "name=A\n")));

    const fs::path plain = app_folder(root.path, "plain", "name=A\nexec=run\n", false);
    program(plain / "run", 0644);
    auto lines = said([&] { EXPECT_FALSE(apps::read_app(plain)); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"velmar-launcher2: " + plain.string() + " has no runnable exec, skipped"}));
    // The folder does hold a program called run, but the conf names gone, so there is no fallback
    // to another file.
    const fs::path missing = app_folder(root.path, "missing", "name=A\nexec=gone\n");
    EXPECT_EQ(said([&] { EXPECT_FALSE(apps::read_app(missing)); }).size(), 1u);
    const fs::path folder_exec = app_folder(root.path, "direxec", "name=A\nexec=sub\n");
    // A directory normally carries execute bits too, so a permission check alone would let this
    // one through.
    fs::create_directory(folder_exec / "sub");
    EXPECT_EQ(said([&] { EXPECT_FALSE(apps::read_app(folder_exec)); }).size(), 1u);

    // Programs outside the app's folder: absolute, climbing out, or through a link.
    program(root / "elsewhere");
    for (std::string exec : {std::string("/bin/sh"), std::string("../elsewhere"), std::string("link")}) {
        const fs::path dir = app_folder(root.path, "escape", "name=A\nexec=" + exec + "\n");
        // The folder is reused by the three rounds, and create_symlink throws if the name is
        // taken, so the old link goes first. On the first round there is none and remove does
        // nothing.
        fs::remove(dir / "link");
        fs::create_symlink(root / "elsewhere", dir / "link");
        lines = said([&] { EXPECT_FALSE(apps::read_app(dir)) << exec; });
        EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: " + dir.string() +
                                                   " names an exec outside its own folder, skipped"}))
            << exec;
    }
    // A link that stays inside is the app's own program.
    const fs::path inside = app_folder(root.path, "inside", "name=A\nexec=bin/start\n");
    fs::create_directory(inside / "bin");
    // A relative link target is resolved from the link's own folder, so "../run" in bin leads to
    // the run that app_folder made.
    fs::create_symlink("../run", inside / "bin/start");
    EXPECT_TRUE(apps::read_app(inside));
}

TEST(Apps, ScanAndAll) {
    TempDir a, b;
    app_folder(a.path, "zeta", "name=Zeta\nexec=run\n");
    app_folder(a.path, "alpha", "name=Alpha\nexec=run\n");
    app_folder(a.path, "broken", "exec=run\n");
    put(a / "stray-file", "x");
    app_folder(b.path, "notes", "name=Notes\nexec=run\ncategory=reading\n");
    // A linked app folder counts as an app of the root that holds the link, so Notes is found
    // under a as well as under b.
    fs::create_directory_symlink(b / "notes", a / "linked");
    auto found = apps::scan({a.path, a / "missing", b.path});
    std::vector<std::string> names;
    for (auto& app : found) names.push_back(app.name);
    // Roots keep the order given and folders are sorted by name within each: alpha, linked, zeta,
    // then notes from b. The duplicate Notes stays. The nameless app, the stray file and the
    // missing root add nothing.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Notes", "Zeta", "Notes"}));
    auto everything = apps::all({b.path});
    ASSERT_EQ(everything.size(), 2u);
    // The Terminal is put ahead of whatever the scan finds, so one app on disk makes a list of
    // two.
    EXPECT_EQ(everything[0], apps::terminal());
    EXPECT_EQ(everything[1].glyph, Glyph::Notes);

    App t = apps::terminal();
    EXPECT_EQ(t.name, "Terminal");
    EXPECT_EQ(t.blurb, "A shell on this device");
    // A built-in app has no folder or program on disk: dir is just a bare word and exec stays
    // empty.
    EXPECT_EQ(t.dir, fs::path("terminal"));
    EXPECT_TRUE(t.exec.empty());
    EXPECT_TRUE(t.built_in);
    EXPECT_EQ(t.category, Category::System);
    EXPECT_EQ(t.glyph, Glyph::Terminal);
}

TEST(Apps, WhoOpensAFile) {
    TempDir first, second;
    app_folder(first.path, "b-viewer", "name=B\nexec=run\nopens=PDF, CBZ\n");
    app_folder(first.path, "a-viewer", "name=A\nexec=run\nopens=.pdf\n");
    app_folder(second.path, "reader", "name=R\nexec=run\nopens=epub, pdf djvu\n");
    const auto list = apps::all({first.path, second.path});
    auto opener = [&](std::string_view ext) {
        // The result points to an app or is null when no app claims the extension; "none" stands
        // for null so that the checks below compare plain strings.
        const App* app = apps::find_opener(list, ext);
        return app ? app->name : std::string("none");
    };
    EXPECT_EQ(opener("pdf"), "A");  // the earlier folder, then the folder name that sorts first
    // Case is ignored on both sides: the conf says CBZ and the query Cbz.
    EXPECT_EQ(opener("Cbz"), "B");
    EXPECT_EQ(opener("DJVU"), "R");
    EXPECT_EQ(opener("txt"), "none");
    EXPECT_EQ(opener(""), "none");  // the Terminal declares nothing
    EXPECT_FALSE(apps::opens_extension(apps::terminal(), ""));
    EXPECT_EQ(apps::category_named("GAMES"), Category::Games);
    EXPECT_EQ(apps::category_named("true"), std::nullopt);
}

// An icon word, when present, decides alone: "games" is unknown and gives Generic even though the
// name says Sudoku. Icon words are trimmed but case counts, so " chess " matches and "Chess" does
// not. Without an icon the name is searched, and in "Pomodoro stats" Pomodoro wins over Stats.
TEST(Apps, Glyphs) {
    struct Case {
        std::string_view name;
        std::optional<std::string_view> icon;
        Glyph glyph;
    };
    for (const Case& c :
         {Case{"Sudoku Deluxe", std::nullopt, Glyph::Sudoku}, Case{"Sudoku Deluxe", "games", Glyph::Generic},
          Case{"x", " chess ", Glyph::Chess}, Case{"x", "Chess", Glyph::Generic},
          Case{"Reading Stats", std::nullopt, Glyph::Stats}, Case{"My 2048", std::nullopt, Glyph::Tiles},
          Case{"Five Letters", std::nullopt, Glyph::FiveLetters}, Case{"Shell", std::nullopt, Glyph::Terminal},
          Case{"File Manager", std::nullopt, Glyph::Folder}, Case{"Notepad TXT", std::nullopt, Glyph::Notes},
          Case{"Pomodoro stats", std::nullopt, Glyph::Pomodoro}, Case{"Radio", std::nullopt, Glyph::Generic},
          Case{"x", "fiveletters", Glyph::FiveLetters}}) {
        EXPECT_EQ(apps::icon_named(c.name, c.icon), c.glyph) << c.name;
    }
}

TEST(Apps, TabsOrderAndMenus) {
    // Tabs keep fixed slots. A category with no app leaves an empty label instead of moving the
    // others up, and two Games apps still make one tab.
    EXPECT_EQ(apps::category_tabs({Category::Games, Category::Games}),
              (std::array<std::string, 5>{"All", "", "", "Games", ""}));
    EXPECT_EQ(apps::category_tabs({Category::System, Category::Reading, Category::Tools}),
              (std::array<std::string, 5>{"All", "Reading", "Tools", "", "System"}));
    EXPECT_EQ(apps::category_tab(apps::kAll), 0);
    // All takes slot 0, so a category's slot is its value plus one: 2 gives 3.
    EXPECT_EQ(apps::category_tab(2), 3);

    std::vector<App> rows(5);
    rows[0].name = "beta";
    rows[1].name = "alpha";
    rows[2].name = "Alpha";
    rows[3].name = "Émile";
    rows[4].name = "alphabet";
    rows[4].category = Category::Games;
    // The result holds indexes into rows, not names. alpha and Alpha differ only in case and keep
    // their input order, alphabet follows as the longer word, and the accented name comes last.
    EXPECT_EQ(apps::ordered(rows, apps::kAll), (std::vector<std::size_t>{1, 2, 4, 0, 3}));
    // With a filter the indexes still refer to the full list, hence 4 and not 0.
    EXPECT_EQ(apps::ordered(rows, static_cast<std::uint8_t>(Category::Games)), (std::vector<std::size_t>{4}));
    EXPECT_EQ(apps::ordered(rows, static_cast<std::uint8_t>(Category::System)), (std::vector<std::size_t>{}));

    EXPECT_EQ(apps::tile_menu(), (std::vector<std::string>{"Add apps", "Tile style"}));
    EXPECT_EQ(apps::entry_menu(false), (std::vector<std::string>{"Open", "Details"}));
    EXPECT_EQ(apps::entry_menu(true), (std::vector<std::string>{"Open", "Details", "Remove"}));
}

TEST(Apps, OpenRequests) {
    TempDir dir;
    const fs::path books = dir / "Books";
    fs::create_directories(books / "sub");
    const fs::path request = dir / "request";
    const std::vector<fs::path> roots{books, dir / "Other"};
    // Writes a fresh request, takes it and returns the path. The request file must be gone
    // afterwards whether it was honoured or refused, so that one request is not acted on twice.
    auto take = [&](const std::string& body, std::vector<std::string>* lines = nullptr) {
        put(request, body);
        std::optional<fs::path> got;
        auto said_lines = said([&] { got = apps::take_open_request(request, roots); });
        if (lines) *lines = said_lines;
        EXPECT_FALSE(fs::exists(request));
        return got;
    };
    // a.epub was never created, so a path inside the library is accepted without the file having
    // to exist.
    EXPECT_EQ(take("note=1\nopen=" + (books / "a.epub").string() + "\n"), books / "a.epub");
    // The first open line wins and "/x" is not looked at. Blanks and the carriage return at the
    // ends are cut, but the space inside "b c.epub" is kept.
    EXPECT_EQ(take("  open=" + (books / "sub/b c.epub").string() + "  \r\nopen=/x\n"), books / "sub/b c.epub");
    std::vector<std::string> lines;
    EXPECT_EQ(take("open=Books/a.epub\n", &lines), std::nullopt);
    // The runs of spaces belong to the logged text and are compared exactly.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-launcher2: an app asked to open \"Books/a.epub\", which is not a whole path.    "
                         "              The contract says a whole path and this launcher has no working directory "
                         "                 to resolve one against."}));
    EXPECT_EQ(take("open=\n", &lines), std::nullopt);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: an app asked to open nothing at all"}));
    // Without an equals sign "open" is no request at all, so unlike an empty "open=" it is not
    // logged.
    EXPECT_EQ(take("nothing here\nopen\n", &lines), std::nullopt);
    EXPECT_TRUE(lines.empty());

    // Outside the library: elsewhere, climbing out, or through a link.
    fs::create_directory_symlink("/etc", books / "etc");
    // The last case is the library root itself: a path has to lie below a root, and being equal to
    // one is not enough.
    for (std::string asked : {std::string("/etc/passwd"), (books / "../request2").string(),
                              (books / "etc/passwd").string(), books.string()}) {
        EXPECT_EQ(take("open=" + asked + "\n", &lines), std::nullopt) << asked;
        EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: an app asked to open \"" + asked +
                                                   "\", which is outside the library; it is not opened"}));
    }
    // No request file: nothing, silently.
    EXPECT_TRUE(said([&] { EXPECT_EQ(apps::take_open_request(dir / "absent", roots), std::nullopt); }).empty());
}
