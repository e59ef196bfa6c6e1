// The launch records of what the session puts in front of itself: which
// program, which variables in which order, the identities, a pending
// installation, KOReader's two layouts, the origin words, and the file
// manager's request to open a book.
#include "machinery/child_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::machinery;
using orvell_testing::put;
using Vars = std::vector<std::pair<std::string, std::string>>;

// Each test gets a fixture object of its own, and with it a fresh temporary folder holding a root
// that no other test has touched. That is why a test may leave files behind and check that
// something does not exist yet.
class Launch : public testing::Test {
protected:
    void SetUp() override {
        // Only run is made here. The data folder of an app is left out, so finding data/apps/notes
        // after a prepare shows that prepare made it.
        fs::create_directories(R / "run");
        // A device's session names no shared folders of its own.
        ::unsetenv("VELMAR_PREFS_DIR");
        ::unsetenv("VELMAR_NOTES_DIR");
    }
    // This stays above R: members are initialised in the order of their declaration, and R is
    // built from d.
    orvell_testing::TempDir d;
    fs::path R = d / "root";
    // Variables hold strings while program and open_path are compared as paths, so expected
    // variable values go through this and expected programs are written as R / "...".
    std::string r(const std::string& tail) const { return (R / tail).string(); }
};

// The first two fields are what a child sees as VELMAR_OPEN_FROM and VELMAR_APP_BACK_LABEL; the
// third is the way back. "settings" gives "home" and "Settings" to the child but leads back to
// "settings".
TEST(ChildOrigin, WordsLabelsAndTheWayBack) {
    struct Case {
        std::string word;
        velmar_launcher::machinery::ChildOrigin origin;
    };
    // Spaces around a word matter for the first two fields but not for the third: " library " is
    // labelled like any unknown word, "home" and "My Apps", yet still leads back to "library".
    // Empty, blank and unknown words lead back to "home".
    for (const Case& c : std::vector<Case>{
             {"library", {"library", "My Library", "library"}},
             {"home", {"home", "Home", "home"}},
             {"settings", {"home", "Settings", "settings"}},
             {"apps", {"home", "My Apps", "apps"}},
             {"search", {"home", "My Apps", "search"}},
             {" library ", {"home", "My Apps", "library"}},
             {"", {"home", "My Apps", "home"}},
             {"  ", {"home", "My Apps", "home"}},
             {"sleep", {"home", "My Apps", "home"}},
             {"handover", {"home", "My Apps", "home"}},
         }) {
        SCOPED_TRACE("'" + c.word + "'");
        EXPECT_EQ(velmar_launcher::machinery::ChildOrigin::from_word(c.word), c.origin);
    }
}

// What follows "app:" becomes a folder name below apps and data/apps, so "../x" must not get
// through: it would name a folder outside them. The length counts without the prefix, from 1 to 32
// characters; 32 pass and 33 are refused.
TEST_F(Launch, AppIdentitiesAreShortLowerCaseWordsWithHyphens) {
    struct Case {
        std::string name;
        bool valid;
    };
    for (const Case& c : std::vector<Case>{
             {"app:notes", true},
             {"app:a-b1", true},
             {"app:" + std::string(32, 'x'), true},
             {"app:" + std::string(33, 'x'), false},
             {"app:", false},
             {"app:Notes", false},
             {"app:a_b", false},
             {"app:../x", false},
             {"app:a b", false},
         }) {
        SCOPED_TRACE(c.name);
        // Nothing is installed below R, and the valid names still give a record: prepare judges
        // the name and does not ask for the program file to exist.
        auto record = velmar_launcher::machinery::ChildApp::prepare(R, c.name, "apps");
        EXPECT_EQ(record.has_value(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(record.error().text(), velmar_launcher::machinery::kInvalidIdentity);
        }
    }
}

TEST_F(Launch, TheEnvironmentInTheTablesOrder) {
    put(R / "run/app-ask", "open=/stale\n");
    auto installed = velmar_launcher::machinery::ChildApp::prepare(R, "app:notes", "library");
    ASSERT_TRUE(installed) << installed.error().text();
    EXPECT_FALSE(fs::exists(R / "run/app-ask")) << "a stale ask file is removed";
    EXPECT_EQ(installed->program, R / "apps/notes/bin/app");
    // Comparing whole vectors checks names, values and order together, so a variable added,
    // dropped or moved in the table has to be changed here too. These eight are the common part;
    // the extras of single programs come after them.
    EXPECT_EQ(installed->variables, (Vars{{"VELMAR_DATA_DIR", r("data/apps/notes")},
                                          {"ORVELL_REMARKABLE_ROOT", R.string()},
                                          {"VELMAR_APP_DIR", r("apps/notes/assets")},
                                          {"VELMAR_ASK_FILE", r("run/app-ask")},
                                          {"VELMAR_OPEN_FROM", "library"},
                                          {"VELMAR_APP_BACK_LABEL", "My Library"},
                                          {"VELMAR_PREFS_DIR", r("preferences")},
                                          {"VELMAR_NOTES_DIR", r("notes")}}));
    EXPECT_TRUE(fs::is_directory(R / "data/apps/notes"));

    // A name without "app:" is a program of the launcher itself: it lies in bin and has its assets
    // under app-assets, while its data folder still sits in data/apps, here under the whole name.
    auto files = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-files", "apps");
    ASSERT_TRUE(files) << files.error().text();
    EXPECT_EQ(files->program, R / "bin/velmar-files");
    EXPECT_EQ(files->variables, (Vars{{"VELMAR_DATA_DIR", r("data/apps/velmar-files")},
                                      {"ORVELL_REMARKABLE_ROOT", R.string()},
                                      {"VELMAR_APP_DIR", r("app-assets/velmar-files")},
                                      {"VELMAR_ASK_FILE", r("run/app-ask")},
                                      {"VELMAR_OPEN_FROM", "home"},
                                      {"VELMAR_APP_BACK_LABEL", "My Apps"},
                                      {"VELMAR_PREFS_DIR", r("preferences")},
                                      {"VELMAR_NOTES_DIR", r("notes")},
                                      {"VELMAR_FILES_ROOT", r("books")},
                                      {"VELMAR_FILES_APPS", r("app-manifests")},
                                      {"VELMAR_FILES_READER_DATA", r("data")}}));

    auto stats = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-stats", "settings");
    ASSERT_TRUE(stats) << stats.error().text();
    // The size is asserted before the indexing below, which would read past the end of a shorter
    // list. Ten is the eight common variables plus two extras at 8 and 9.
    ASSERT_EQ(stats->variables.size(), 10u);
    EXPECT_EQ(stats->variables[5], (std::pair<std::string, std::string>{"VELMAR_APP_BACK_LABEL", "Settings"}));
    EXPECT_EQ(stats->variables[8], (std::pair<std::string, std::string>{"VELMAR_STATS_READER_DATA", r("data")}));
    EXPECT_EQ(stats->variables[9], (std::pair<std::string, std::string>{"VELMAR_STATS_READER_CACHE", r("cache")}));

    // Names are compared whole: a program merely named like the file
    // manager gets none of its extras.
    auto other = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-files2", "apps");
    ASSERT_TRUE(other) << other.error().text();
    // Eight means the common variables alone; with the file manager's three extras it would be 11.
    EXPECT_EQ(other->variables.size(), 8u);

    // The environment a child gets: the session's own, then these.
    const auto env = installed->environment();
    // The position of an entry, or env.size() when it is missing. A missing label would therefore
    // satisfy the first comparison below; the second rules that out by asking for a position
    // before the end, and the two together prove that both entries are there.
    const auto at = [&](const std::string& entry) { return std::find(env.begin(), env.end(), entry) - env.begin(); };
    EXPECT_LT(at("VELMAR_DATA_DIR=" + r("data/apps/notes")), at("VELMAR_APP_BACK_LABEL=My Library"));
    EXPECT_LT(at("VELMAR_APP_BACK_LABEL=My Library"), static_cast<long>(env.size()));
    // PATH is none of the record's variables, so finding it shows that the environment of the
    // running process was carried over. The test needs PATH to be set where it runs.
    EXPECT_NE(std::find_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PATH="); }),
              env.end());
}

// Where the session's environment names the shared folders (a developer's
// run, the main job), every child gets those; an empty notes folder counts
// as none named.
TEST_F(Launch, TheSharedFoldersTheSessionWasGivenGoToEveryChild) {
    // The "(unset)" text keeps a variable that is missing from the list apart from one that is
    // there with an empty value.
    const auto value = [](const Vars& vars, const std::string& name) {
        const auto it = std::ranges::find_if(vars, [&](const auto& v) { return v.first == name; });
        return it == vars.end() ? std::string("(unset)") : it->second;
    };
    ::setenv("VELMAR_PREFS_DIR", (d / "prefs").c_str(), 1);
    ::setenv("VELMAR_NOTES_DIR", "", 1);
    // Both kinds of launch are checked because the book reader has a variable list of its own,
    // shorter than that of the apps, and must carry the two shared folders as well.
    auto app = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-notes", "apps");
    auto book = velmar_launcher::machinery::book_launch(R, R / "books/a.epub", "library");
    ASSERT_TRUE(app && book);
    for (const Vars* vars : {&app->variables, &book->record.variables}) {
        EXPECT_EQ(value(*vars, "VELMAR_PREFS_DIR"), (d / "prefs").string());
        EXPECT_EQ(value(*vars, "VELMAR_NOTES_DIR"), r("notes"));
    }
    ::setenv("VELMAR_NOTES_DIR", (d / "notes").c_str(), 1);
    // The environment has changed since the first prepare, and the new folder must show up: the
    // variables are read at each call, not kept from an earlier one.
    app = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-notes", "apps");
    ASSERT_TRUE(app);
    EXPECT_EQ(value(app->variables, "VELMAR_NOTES_DIR"), (d / "notes").string());
    ::unsetenv("VELMAR_PREFS_DIR");
    ::unsetenv("VELMAR_NOTES_DIR");
}

TEST_F(Launch, BothWaysOfInstallingKoreaderShareOneDataFolder) {
    auto builtin = velmar_launcher::machinery::ChildApp::prepare(R, "velmar-koreader", "library");
    auto installed = velmar_launcher::machinery::ChildApp::prepare(R, "app:koreader", "library");
    ASSERT_TRUE(builtin && installed);
    // Index 0 is VELMAR_DATA_DIR. The built-in KOReader drops "velmar-" from its data folder,
    // unlike velmar-files, which keeps its whole name there; this is what makes the two
    // installations meet in data/apps/koreader.
    EXPECT_EQ(builtin->variables[0].second, r("data/apps/koreader"));
    EXPECT_EQ(installed->variables[0].second, r("data/apps/koreader"));
    // Index 2 is VELMAR_APP_DIR. Only the data is shared: the assets stay with the installation
    // they belong to.
    EXPECT_EQ(builtin->variables[2].second, r("app-assets/velmar-koreader"));
}

TEST_F(Launch, APendingInstallationRefusesAppsAndKoreaderButNotTheReader) {
    // With the program and its reader.lua in place, KOReader could open the PDF. The refusal below
    // can then only come from the pending installation, not from a missing KOReader.
    put(R / "bin/velmar-koreader", "");
    put(R / "app-assets/velmar-koreader/koreader/reader.lua", "");
    // It is the name pending.json that counts, whatever stands there. The dangling link is the
    // hard case: a check that follows links, as fs::exists does, would report nothing there and
    // let the app start.
    for (const std::string form : {"file", "folder", "dangling link"}) {
        SCOPED_TRACE(form);
        fs::remove_all(R / "packages");
        fs::create_directories(R / "packages");
        if (form == "file") put(R / "packages/pending.json", "{}");
        if (form == "folder") fs::create_directories(R / "packages/pending.json");
        if (form == "dangling link") fs::create_symlink(R / "nowhere", R / "packages/pending.json");
        put(R / "run/app-ask", "open=/x\n");
        auto app = velmar_launcher::machinery::ChildApp::prepare(R, "app:notes", "apps");
        ASSERT_FALSE(app);
        EXPECT_EQ(app.error().text(), velmar_launcher::machinery::kPendingInstall);
        // Without the pending installation the same call removes this file and makes the data
        // folder, so finding the one and not the other shows that the check comes first.
        EXPECT_TRUE(fs::exists(R / "run/app-ask")) << "nothing is done before the refusal";
        EXPECT_FALSE(fs::exists(R / "data/apps/notes"));
        auto pdf = velmar_launcher::machinery::book_launch(R, R / "books/a.pdf", "library");
        ASSERT_FALSE(pdf);
        EXPECT_EQ(pdf.error().text(), velmar_launcher::machinery::kPendingInstall);
        auto epub = velmar_launcher::machinery::book_launch(R, R / "books/a.epub", "library");
        // Neither the book nor bin/velmar-reader exists below R. The choice is made from the
        // book's name, without looking for either file.
        ASSERT_TRUE(epub) << epub.error().text();
        EXPECT_EQ(epub->record.program, R / "bin/velmar-reader");
    }
}

// A book move cut short never keeps a book shut: a journal that cannot be
// read is set aside by the recovery before the opening, and the book opens.
TEST_F(Launch, ABookOpensWhateverTheBookMoveJournalHolds) {
    put(R / "data/.files-relocation/paths", "torn");
    auto epub = velmar_launcher::machinery::book_launch(R, R / "books/a.epub", "library");
    ASSERT_TRUE(epub) << epub.error().text();
    EXPECT_EQ(epub->record.program, R / "bin/velmar-reader");
    EXPECT_FALSE(fs::exists(R / "data/.files-relocation"));
    // The journal's folder is renamed as a whole, so its unreadable file can still be found under
    // the new name.
    EXPECT_TRUE(fs::exists(R / "data/.files-relocation.invalid/paths"));
}

TEST_F(Launch, WhichProgramOpensABook) {
    // The ending is compared without regard to case, while the path is handed on exactly as given,
    // capitals and space included.
    auto upper = velmar_launcher::machinery::book_launch(R, R / "books/Moby Dick.EPUB", "home");
    ASSERT_TRUE(upper) << upper.error().text();
    EXPECT_EQ(upper->record.program, R / "bin/velmar-reader");
    EXPECT_EQ(upper->open_path, R / "books/Moby Dick.EPUB");
    // The reader's own smaller set.
    EXPECT_EQ(upper->record.variables, (Vars{{"ORVELL_SLATE_SESSION", "1"},
                                             {"VELMAR_OPEN", r("books/Moby Dick.EPUB")},
                                             {"VELMAR_OPEN_FROM", "home"},
                                             {"VELMAR_APP_BACK_LABEL", "Home"},
                                             {"VELMAR_READER_BOOKS", r("books")},
                                             {"VELMAR_PREFS_DIR", r("preferences")},
                                             {"VELMAR_NOTES_DIR", r("notes")}}));

    struct Case {
        std::string layout;  // which KOReader files exist
        std::string book;
        std::optional<fs::path> program;
        std::string refusal;
    };
    // The words are searched as substrings, so "app-lua" also matches "app" and lays both the
    // program and its reader.lua, while "app" alone lays the program only. The same holds for
    // "bin" and "bin-lua". The folders are cleared first so that no file of the previous case
    // counts.
    const auto lay = [&](const std::string& layout) {
        fs::remove_all(R / "apps");
        fs::remove_all(R / "bin");
        fs::remove_all(R / "app-assets");
        if (layout.find("app") != std::string::npos) put(R / "apps/koreader/bin/app", "");
        if (layout.find("app-lua") != std::string::npos) put(R / "apps/koreader/assets/koreader/reader.lua", "");
        if (layout.find("bin") != std::string::npos) put(R / "bin/velmar-koreader", "");
        if (layout.find("bin-lua") != std::string::npos) put(R / "app-assets/velmar-koreader/koreader/reader.lua", "");
    };
    // An installation counts only with its reader.lua. If both are complete the installed app
    // wins; "app bin-lua" falls through to the built-in one, and "bin" alone is refused. Only the
    // last ending decides, so x.epub.pdf goes to KOReader. An unknown or missing ending gets a
    // refusal of its own, even with KOReader complete.
    for (const Case& c : std::vector<Case>{
             {"app-lua bin-lua", "x.pdf", R / "apps/koreader/bin/app", ""},
             {"bin-lua", "x.epub.pdf", R / "bin/velmar-koreader", ""},
             {"bin", "x.pdf", std::nullopt, std::string(velmar_launcher::machinery::kNoKoreader)},
             {"app bin-lua", "x.DJVU", R / "bin/velmar-koreader", ""},
             {"", "x.cbz", std::nullopt, std::string(velmar_launcher::machinery::kNoKoreader)},
             {"app-lua bin-lua", "x.xyz", std::nullopt, std::string(velmar_launcher::machinery::kNoReader)},
             {"app-lua bin-lua", "README", std::nullopt, std::string(velmar_launcher::machinery::kNoReader)},
         }) {
        SCOPED_TRACE(c.layout + " " + c.book);
        lay(c.layout);
        auto launch = velmar_launcher::machinery::book_launch(R, R / "books" / c.book, "library");
        if (!c.program) {
            ASSERT_FALSE(launch);
            EXPECT_EQ(launch.error().text(), c.refusal);
            continue;
        }
        ASSERT_TRUE(launch) << launch.error().text();
        EXPECT_EQ(launch->record.program, *c.program);
        EXPECT_EQ(launch->open_path, std::nullopt) << "KOReader is not told its book again after a sleep";
        // KOReader gets an app's variables, data folder first, with the book added at the end. The
        // reader's list has VELMAR_OPEN in second place instead.
        EXPECT_EQ(launch->record.variables.back(),
                  (std::pair<std::string, std::string>{"VELMAR_OPEN", r("books/" + c.book)}));
        EXPECT_EQ(launch->record.variables[0].second, r("data/apps/koreader"));
    }
}

TEST_F(Launch, TheFileManagersRequestIsABookInsideBooks) {
    put(R / "books/shelf/a.epub", "x");
    put(R / "books/notes.xyz", "x");
    put(d / "outside/b.epub", "x");
    // This link lies inside books but its target does not, so a check of the written path alone
    // would accept it.
    fs::create_symlink(d / "outside/b.epub", R / "books/link.epub");
    fs::create_directories(R / "books/folder.epub");
    struct Case {
        std::string request;
        std::optional<fs::path> book;  // none: refused
    };
    // Being inside books is not enough: the folder has a book's ending and notes.xyz is a real
    // file there, yet both are refused. The last path resolves to books2, which begins with the
    // same letters as books but is a different folder.
    for (const Case& c : std::vector<Case>{
             {"open=" + r("books/shelf/../shelf/a.epub") + "\n", R / "books/shelf/a.epub"},
             {"open=" + r("books/link.epub") + "\n", std::nullopt},
             {"open=" + r("books/folder.epub") + "\n", std::nullopt},
             {"open=" + r("books/notes.xyz") + "\n", std::nullopt},
             {"open=" + (d / "outside/b.epub").string() + "\n", std::nullopt},
             {"open=" + r("books/../books2/x.epub") + "\n", std::nullopt},
         }) {
        SCOPED_TRACE(c.request);
        put(R / "run/app-ask", c.request);
        auto taken = velmar_launcher::machinery::take_ask_request(R);
        // This holds for refused requests too, so a bad one is not met again at the next call.
        EXPECT_FALSE(fs::exists(R / "run/app-ask")) << "the request is taken once";
        if (c.book) {
            ASSERT_TRUE(taken) << taken.error().text();
            // The answer is the resolved path. The expected one is resolved as well, since the
            // temporary folder may itself be reached through a link.
            EXPECT_EQ(*taken, fs::canonical(*c.book));
        } else if (c.request.find("books2") != std::string::npos) {
            // Only the failure is checked here, not its text or kind as for the other refusals.
            EXPECT_FALSE(taken) << "a path that does not exist";
        } else {
            ASSERT_FALSE(taken);
            EXPECT_EQ(taken.error().text(), velmar_launcher::machinery::kOutsideBooks);
            EXPECT_EQ(taken.error().kind, orvell_platform::ErrorKind::InvalidInput);
        }
    }
    // No request, an empty one, a relative one: nothing to open.
    for (const std::string body : {"", "open=\n", "open=books/a.epub\n", "other=1\n"}) {
        SCOPED_TRACE(body);
        // The empty body writes no file at all. It stands for no request, because the calls before
        // it have already removed theirs.
        if (!body.empty()) put(R / "run/app-ask", body);
        auto taken = velmar_launcher::machinery::take_ask_request(R);
        // Having nothing to open is a success that holds no path, distinct from the error of a
        // refused request; a caller has to check both levels.
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, std::nullopt);
    }
}

}  // namespace
