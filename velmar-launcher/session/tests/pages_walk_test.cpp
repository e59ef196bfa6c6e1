// Settings pages walked through the running slate-session on the
// reMarkable 2 testbed: recorded fingers from the session's window points,
// the pages the session says it showed, the files its handlers wrote and
// the glass read back with `slate-session --shot` and tesseract.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "calibre_library.h"
#include "session_world.h"
#include "orvell_testing/process.h"
#include "update_tree.h"
#include "features/catalogues/opds/catalogues.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace {

using namespace session_world;

// Window points of the controls the walks touch. The navigation bar's
// Settings cell; the settings index rows (from 290, 104 apart, as the
// session leaves Bluetooth, the cloud folder and the front light out).
constexpr const char* kSettings = "1106,1616";
constexpr const char* kUpdateRow = "632,862";
constexpr const char* kPowerRow = "632,966";
constexpr const char* kAppearanceRow = "632,1070";
// The appearance page's "Set up again" row; the setup footer's two
// buttons; a page header's back chevron; no touch at all (a pause of one
// stroke).
constexpr const char* kSetUpAgain = "400,1480";
constexpr const char* kFooterSkip = "338,1617";
constexpr const char* kFooterNext = "926,1617";
constexpr const char* kBack = "100,210";
constexpr const char* kPause = "-";
// The name of the apps page's first row (window box), and the rows' pitch.
struct Box {
    double x, y, w, h;
};
constexpr Box kRowName = {228, 392, 500, 66};
constexpr double kRowStep = 242.5;

std::string letters(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The pages the session said it showed after Home, in order. (The first
// tap can come before Home's first frame, and then Home is never said.)
std::vector<std::string> screens(const std::string& out) {
    std::vector<std::string> seen;
    static const std::regex line("screen: ([a-z-]+)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        seen.push_back((*it)[1].str());
    if (!seen.empty() && seen.front() == "home") seen.erase(seen.begin());
    return seen;
}

class PagesWalk : public SessionWorld {
protected:
    // The session with the strokes replayed (window points, 1.5 s apart).
    Program with_taps(const std::vector<std::string>& strokes, const Env& extra = {}) {
        const fs::path taps = dir.path / "taps.events";
        std::string args;
        for (const auto& s : strokes) args += " " + orvell_testing::sh(s);
        EXPECT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                        " --session-touches remarkable2 " + orvell_testing::sh(taps.string()) + args));
        return session("remarkable2", {"touch=" + taps.string()}, extra);
    }
    // Waits until the session said it showed `count` pages.
    static bool shown(Program& p, std::size_t count) {
        (void)orvell_testing::within(orvell_testing::kGuard,
                                     [&] { return screens(p.out()).size() >= count || p.ended(); });
        return screens(p.out()).size() >= count;
    }
#ifdef TESTBED_DRIVE_PROGRAM
    // A tap, then what it brings: the page the session shows next, which
    // must be `page`.
    bool step(Program& p, const std::string& stroke, const std::string& page) {
        const std::size_t before = pages_said(p.out()).size();
        if (!tap(stroke)) {
            ADD_FAILURE() << "the tap at " << stroke << " could not be sent";
            return false;
        }
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return pages_said(p.out()).size() > before || p.ended(); }, 20ms);
        const auto now = pages_said(p.out());
        if (now.size() <= before || now[before] != page) {
            ADD_FAILURE() << "the tap at " << stroke << " should have shown " << page << ":\n" << p.out() << p.err();
            return false;
        }
        return true;
    }
    // A tap that changes the glass without a page of its own (a list
    // opening over the page): it waits for the glass to differ.
    bool glass_changes(const std::string& stroke) {
        auto [status, said] = shot();
        const std::string before = orvell_testing::slurp("/run/orvell-startup/shot.pgm");
        if (status != 0 || before.empty() || !tap(stroke)) {
            ADD_FAILURE() << "no shot before the tap at " << stroke << ": " << said;
            return false;
        }
        if (orvell_testing::within(
                orvell_testing::kGuard,
                [&] { return shot().first == 0 && orvell_testing::slurp("/run/orvell-startup/shot.pgm") != before; },
                50ms))
            return true;
        ADD_FAILURE() << "the tap at " << stroke << " changed nothing on the glass";
        return false;
    }
#endif
    // What tesseract reads on the glass now, letters and digits only.
    std::string glass() {
        auto [status, said] = shot();
        EXPECT_EQ(status, 0) << said;
        return letters(orvell_testing::run(std::string(orvell_testing::kTesseract) +
                                           " /run/orvell-startup/shot.pgm - --psm 11 "
                                           "2>/dev/null")
                           .value_or(""));
    }
    // One line of words inside a window box of the last shot (a button's
    // label inside its frame); `white_on_black` for a filled button.
    static std::string read_line(double x, double y, double w, double h, bool white_on_black) {
        const double k = 1404.0 / 1264;
        const auto px = [k](double v) { return std::to_string(static_cast<int>(v * k)); };
        return letters(orvell_testing::run("pamcut -left " + px(x) + " -top " + px(y) + " -width " + px(w) +
                                           " -height " + px(h) + " /run/orvell-startup/shot.pgm" +
                                           (white_on_black ? " | pnminvert" : "") + " | " +
                                           std::string(orvell_testing::kTesseract) + " - - --psm 7 2>/dev/null")
                           .value_or(""));
    }
    // Every line of the preferences the session saved.
    std::string saved_prefs() {
        return orvell_testing::run("cat " + orvell_testing::sh((dir.path / "prefs").string()) + "/* 2>/dev/null")
            .value_or("");
    }
};

// A fresh install (no home.conf) starts on the setup's welcome, and the
// setup is walked as a user walks it: Next, Back on a step page (one step
// back), Skip on a middle step, Next to "transfer", whose footer reads
// "Done", then Done (Home, setup-done saved); started again from
// appearance, "Skip setup" ends it at once; a restart then opens on Home.
// Each tap waits for the page the one before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(PagesWalk, AFreshInstallStartsTheSetupWhichStepsForwardBackAndSkipAndEndsOnHome) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    fs::remove(dir.path / "prefs/home.conf");
    Program p = driven("remarkable2");
    // Welcome first: Home is never drawn before it.
    ASSERT_TRUE(p.says("screen: welcome")) << p.out() << p.err();
    EXPECT_EQ(p.out().find("screen: home"), std::string::npos) << p.out();
    const std::pair<const char*, const char*> to_the_last_step[] = {
        {kFooterNext, "language"},      {kFooterNext, "time-zone"}, {kBack, "language"},
        {kFooterNext, "time-zone"},     {kFooterSkip, "wifi"},      {kFooterNext, "setup-layout"},
        {kFooterNext, "weather-setup"}, {kFooterNext, "transfer"}};
    for (const auto& [stroke, page] : to_the_last_step) ASSERT_TRUE(step(p, stroke, page));
    const std::string last_step = glass();
    // The footer's buttons lie where the navigation bar was.
    EXPECT_EQ(read_line(64 + 24, 1567 + 10, 500, 80, false), "skip");
    EXPECT_EQ(read_line(652 + 24, 1567 + 10, 500, 80, true), "done");
    EXPECT_EQ(last_step.find("mylibrary"), std::string::npos) << last_step;
    EXPECT_EQ(saved_prefs().find("setup-done=on"), std::string::npos) << saved_prefs();

    ASSERT_TRUE(step(p, kFooterNext, "home"));
    EXPECT_NE(saved_prefs().find("setup-done=on"), std::string::npos) << saved_prefs();

    const std::pair<const char*, const char*> set_up_again[] = {
        {kSettings, "settings"}, {kAppearanceRow, "appearance"}, {kSetUpAgain, "welcome"}, {kFooterSkip, "home"}};
    for (const auto& [stroke, page] : set_up_again) ASSERT_TRUE(step(p, stroke, page));
    const std::string home = glass();
    for (const char* label : {"mylibrary", "myapps", "settings"})
        EXPECT_NE(home.find(label), std::string::npos) << label << " is not in " << home;
    EXPECT_EQ(home.find("skipsetup"), std::string::npos) << home;
    EXPECT_EQ(p.stop(), 0) << p.err();

    // Set up now: the next start is Home's.
    Program again = session("remarkable2");
    ASSERT_TRUE(again.says("screen: home")) << again.out() << again.err();
    EXPECT_EQ(again.out().find("screen: welcome"), std::string::npos) << again.out();
    EXPECT_EQ(again.stop(), 0) << again.err();
}
#endif

// The power page opened from the settings index, "15 minutes" picked from
// the sleep timer's list: power.conf under the install root is rewritten
// through a new file renamed into place, its other lines kept, and the
// running velmar-powerd (this tree's, started as the device starts it)
// rereads it. Each tap waits for what the one before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(PagesWalk, ASleepTimerPickedRewritesPowerConfAndThePowerDaemonRereadsIt) {
    // The session knows the daemon by the program /proc/PID/exe names;
    // through an emulator that is the emulator, and the page rightly takes
    // the daemon for another program.
    if (const auto e = orvell_testing::emulator())
        GTEST_SKIP() << "the daemon would run through the emulator " << *e << ", which /proc names in its place";
    fs::create_directories(root / "bin");
    fs::create_directories(root / "preferences");
    fs::create_directories(dir.path / "supplies");
    // The session knows the daemon by its program's place in the install
    // root: a copy, not a link (the kernel names the link's target).
    fs::copy_file(VELMAR_POWERD_PROGRAM, root / "bin/velmar-powerd");
    const fs::path conf = root / "preferences/power.conf";
    const std::string kept_head = "# kept as written\npower_off_minutes=120\n";
    const std::string kept_tail = "suspend_on_power=no\nssh_inhibits=yes\n";
    orvell_testing::spill(conf, kept_head + "idle_minutes=45\n" + kept_tail);
    struct stat before {};
    ASSERT_EQ(::stat(conf.c_str(), &before), 0);

    // The daemon's input: a pipe held open here, quiet for the whole test.
    const fs::path keys = dir.path / "keys";
    ASSERT_EQ(::mkfifo(keys.c_str(), 0600), 0);
    const int held = ::open(keys.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const fs::path log = dir.path / "powerd.log";
    const fs::path pm = standins::script(dir.path / "pm", "exit 0");
    const auto started = orvell_testing::run(
        orvell_testing::sh((root / "bin/velmar-powerd").string()) + " -B -n -c " + orvell_testing::sh(conf.string()) +
        " -p " + orvell_testing::sh((root / "run/powerd.pid").string()) + " -l " + orvell_testing::sh(log.string()) +
        " -P " + orvell_testing::sh((dir.path / "supplies").string()) + " -m " + orvell_testing::sh(pm.string()) +
        " -k " + orvell_testing::sh((dir.path / "sleep.lock").string()) + " -i " + orvell_testing::sh(keys.string()) +
        " -G '' -w '' -L '' 2>&1");
    ASSERT_TRUE(started) << "velmar-powerd did not start";
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !orvell_testing::slurp(root / "run/powerd.pid").empty(); }, 10ms);
    ASSERT_FALSE(orvell_testing::slurp(root / "run/powerd.pid").empty()) << orvell_testing::slurp(log);
    EXPECT_EQ(orvell_testing::slurp(log).find("SIGHUP"), std::string::npos);

    // Settings, "Power and sleep", the sleep timer's row, its third entry.
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, kSettings, "settings"));
    ASSERT_TRUE(step(p, kPowerRow, "power"));
    // The sleep timer's row opens its list over the page; its third entry.
    ASSERT_TRUE(glass_changes("300,750"));
    ASSERT_TRUE(tap("1000,997"));
    // What that brings: the file rewritten and the daemon's reread.
    bool reread = false;
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            reread = orvell_testing::slurp(log).find("SIGHUP: rereading " + conf.string()) != std::string::npos;
            return reread || p.ended();
        },
        20ms);
    ASSERT_TRUE(reread) << p.out() << p.err() << orvell_testing::slurp(log);
    EXPECT_EQ(screens(p.out()), (std::vector<std::string>{"settings", "power"}));
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] { return orvell_testing::slurp(log).find("sleeps after 15 minutes") != std::string::npos; }, 20ms);
    EXPECT_NE(orvell_testing::slurp(log).find("The device sleeps after 15 minutes with nobody using it, and switches "
                                              "off after 120"),
              std::string::npos)
        << orvell_testing::slurp(log);

    EXPECT_EQ(orvell_testing::slurp(conf), kept_head + "idle_minutes=15\n" + kept_tail);
    struct stat after {};
    ASSERT_EQ(::stat(conf.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "power.conf was written in place";
    EXPECT_FALSE(fs::exists(root / "preferences/power.new"));

    if (orvell_testing::have("tesseract")) {
        std::string words;
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return std::regex_search(words = glass(), std::regex("(^|\\D)15minutes")); },
            50ms);
        EXPECT_NE(words.find("automaticallysleepafter"), std::string::npos) << words;
        EXPECT_TRUE(std::regex_search(words, std::regex("(^|\\D)15minutes"))) << words;
        EXPECT_EQ(words.find("45minutes"), std::string::npos) << words;
    }
    EXPECT_EQ(p.stop(), 0) << p.err();
    ::close(held);
    // The daemon this test started ends with it, by the number it wrote.
    const pid_t daemon = std::stoi(orvell_testing::slurp(root / "run/powerd.pid"));
    ASSERT_GT(daemon, 0);
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    // Reaped here when this process took it in as the subreaper, else by
    // whoever did.
    const auto gone = [daemon] { return ::waitpid(daemon, nullptr, WNOHANG) == daemon || ::kill(daemon, 0) != 0; };
    orvell_testing::within(orvell_testing::kGuard, gone, 10ms);
    EXPECT_TRUE(gone()) << "velmar-powerd outlived its test";
}
#endif

// Add apps opened from Software update, over two app packages in
// Books/Updates: one signed with the install root's key, one with a
// stranger's. Each row is tapped twice (verify, then install): the signed
// app goes from "Verify" through "Install" to installed, the checked
// private copy applied once; the stranger's never passes the check and is
// never applied. Each tap waits for what the one before brought.
#ifdef TESTBED_DRIVE_PROGRAM
TEST_F(PagesWalk, AddAppsVerifiesThenInstallsASignedAppAndNeverAStrangersPackage) {
    if (!orvell_testing::have("minisign")) GTEST_SKIP() << "minisign is not installed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    update_tree::Tree tree(dir.path / "apps");
    const fs::path updates = tree.root / "books/Updates";
    const fs::path good = tree.package(updates / "notes.orvell", "notes", 5);
    tree.package(updates / "stray.orvell", "stray", 7, "app", false);
    // The glass, read until it says `text` (a row's action and name once
    // its job is over).
    const auto glass_says = [&](const std::string& text) {
        std::string words;
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return (words = glass()).find(text) != std::string::npos; }, 50ms);
        EXPECT_NE(words.find(text), std::string::npos) << words;
        return words.find(text) != std::string::npos;
    };
    // When the package checker last began (its error file is written anew
    // by every check).
    const fs::path check_err = dir.path / "apps/worker.err";
    const auto check_began = [&] {
        struct stat st {};
        return ::stat(check_err.c_str(), &st) == 0 ? st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec : 0LL;
    };
    const char* stray_row = "400,600";
    const char* notes_row = "400,790";
    Program p = driven("remarkable2", {{"ORVELL_REMARKABLE_ROOT", tree.root.string()}});
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, kSettings, "settings"));
    ASSERT_TRUE(step(p, kUpdateRow, "update"));
    ASSERT_TRUE(step(p, "400,1450", "addapps"));

    // The stranger's (the first row), twice: each tap a check, refused, and
    // the row back at its first step.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto began = check_began();
        ASSERT_TRUE(tap(stray_row));
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return check_began() != began; }, 20ms);
        ASSERT_NE(check_began(), began) << "the tap on the stranger's row started no check";
        ASSERT_TRUE(glass_says("verifyteststray"));
    }
    // The signed app: checked, then installed.
    ASSERT_TRUE(tap(notes_row));
    ASSERT_TRUE(glass_says("installtestnotes"));
    ASSERT_TRUE(tap(notes_row));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return fs::exists(dir.path / "apps/applied.orvell"); }, 20ms);
    ASSERT_TRUE(fs::exists(dir.path / "apps/applied.orvell")) << p.out() << p.err();
    ASSERT_TRUE(glass_says("appinstalled"));

    EXPECT_EQ(orvell_testing::slurp(dir.path / "apps/applied.orvell"), orvell_testing::slurp(good));
    // The checker passed the signed package alone (it notes what passed),
    // and one apply unit ran.
    const std::string checked = orvell_testing::slurp(dir.path / "apps/checked");
    EXPECT_EQ(checked.find("stray"), std::string::npos) << checked;
    EXPECT_NE(checked.find("notes"), std::string::npos) << checked;
    EXPECT_EQ(tree.path.runs("systemd-run").size(), 1u);
    const std::string words = glass();
    EXPECT_NE(words.find("testnotes"), std::string::npos) << words;
    EXPECT_NE(words.find("appinstalled"), std::string::npos) << words;
    EXPECT_NE(words.find("verifyteststray"), std::string::npos) << words;
    EXPECT_EQ(p.stop(), 0) << p.err();
}
#endif

// Get books through the session: My Library's overflow menu, "Get books",
// the catalogue (saved with credentials in its address) listed by its host
// alone, then the catalogue and its newest books from calibre's content
// server over a calibredb library of twelve pandoc-made books: eight
// entries on the page, each with its author, and the Search button.
TEST_F(PagesWalk, GetBooksFromTheLibraryShowsACalibreFeedEightEntriesAPage) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    calibre_library::Server library;
    library.start(25, 10);
    if (library.tools_missing()) GTEST_SKIP() << library.why_not;
    ASSERT_TRUE(library.why_not.empty()) << library.why_not;
    fs::create_directories(root / "bin");
    fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
    std::string address = library.base + "/opds";
    address.insert(address.find("://") + 3, "reader:s3cret@");
    ASSERT_EQ(velmar_launcher::opds::save_catalogues(root / "data", {{"Home calibre", address}}), std::nullopt);

    // My Library, the overflow, its fourth entry ("Get books"); held until
    // the list's shot is read; the catalogue, then its first entry ("By
    // Newest").
    const fs::path list_read = dir.path / "list-read";
    Program p = with_taps({"474,1616", "1200,269", "1000,654", "until:" + list_read.string(), "500,501", kPause, kPause,
                           kPause, kPause, "500,501"});
    ASSERT_TRUE(shown(p, 2)) << p.out() << p.err();
    EXPECT_EQ(screens(p.out()), (std::vector<std::string>{"library", "get-books"}));
    std::string list;
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            list = glass();
            return list.find("homecalibre") != std::string::npos;
        },
        300ms))
        << list;
    EXPECT_NE(list.find("127001"), std::string::npos) << list;
    EXPECT_EQ(list.find("s3cret"), std::string::npos) << list;
    EXPECT_EQ(list.find("reader"), std::string::npos) << list;
    orvell_testing::put(list_read, "");

    // The root feed lists "By Newest" too: wait for the books' authors.
    std::string feed;
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return feed.find("writer") != std::string::npos; },
        [&] {
            std::this_thread::sleep_for(1s);
            feed = glass();
        }))
        << feed;
    EXPECT_NE(feed.find("bynewest"), std::string::npos) << feed;
    EXPECT_EQ(feed.find("bytitle"), std::string::npos) << feed;
    int authors = 0;
    for (auto at = feed.find("writer"); at != std::string::npos; at = feed.find("writer", at + 1)) ++authors;
    EXPECT_EQ(authors, 8) << feed;
    EXPECT_NE(feed.find("search"), std::string::npos) << feed;
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// My Apps over twelve built-in apps and the session's terminal (their programs in the install root):
// five a page with the category chips, the terminal's row first whatever
// its name; the pager's down chevron twice to
// the last page; a row's menu button opening "Open" and "Details" (a
// built-in app is not removed); a tap beside the menu only closing it;
// then Sort's menu.
TEST_F(PagesWalk, MyAppsPagesByItsChevronAndOpensTheRowAndSortMenus) {
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    for (const char* program : {"2048", "blocks", "calculator", "chess", "files", "fiveletters", "minesweeper", "notes",
                                "pomodoro", "stats", "solitaire", "sudoku"})
        standins::script(root / "bin" / (std::string("velmar-") + program), "exit 0");
    orvell_testing::put(root / "app-assets/velmar-fiveletters/words.txt", "crane\n");
    standins::script(root / "app-assets/velmar-chess/gnuchess", "exit 0");

    // My Apps; held until its first page is read; the down chevron twice;
    // held until the last page is read; the first row's menu button; held
    // until the menu is read; a tap beside the menu; Sort.
    const fs::path first_read = dir.path / "first-read", last_read = dir.path / "last-read",
                   menu_read = dir.path / "menu-read";
    Program p =
        with_taps({"790,1616", "until:" + first_read.string(), "1193,1472", "1193,1472", "until:" + last_read.string(),
                   "1050,420", "until:" + menu_read.string(), "300,1300", "120,270"});
    ASSERT_TRUE(shown(p, 1)) << p.out() << p.err();
    EXPECT_EQ(screens(p.out()), std::vector<std::string>{"apps"});
    // The glass once it shows a word, or at the guard.
    const auto seen = [&](const std::string& word) {
        std::string words;
        (void)orvell_testing::within(
            orvell_testing::kGuard,
            [&] {
                words = glass();
                return words.find(word) != std::string::npos;
            },
            300ms);
        return words;
    };
    const std::string first = seen("calculator");
    for (const char* word :
         {"terminal", "2048", "blocks", "calculator", "chess", "reading", "tools", "games", "system"})
        EXPECT_NE(first.find(word), std::string::npos) << word << " is not in " << first;
    EXPECT_EQ(first.find("files"), std::string::npos) << first;
    EXPECT_EQ(first.find("sudoku"), std::string::npos) << first;
    // The terminal's row leads, the apps follow by name.
    EXPECT_EQ(read_line(kRowName.x, kRowName.y, kRowName.w, kRowName.h, false), "terminal");
    EXPECT_EQ(read_line(kRowName.x, kRowName.y + kRowStep, kRowName.w, kRowName.h, false), "2048");
    orvell_testing::put(first_read, "");

    const std::string last = seen("sudoku");
    // Twelve apps and the session's own Terminal: three on the last page.
    EXPECT_NE(last.find("solitaire"), std::string::npos) << last;
    EXPECT_NE(last.find("reading"), std::string::npos) << last;
    EXPECT_EQ(last.find("terminal"), std::string::npos) << last;
    EXPECT_EQ(last.find("calculator"), std::string::npos) << last;
    orvell_testing::put(last_read, "");

    // A built-in app cannot be removed: its menu has two entries.
    const std::string menu = seen("details");
    for (const char* word : {"open", "details"})
        EXPECT_NE(menu.find(word), std::string::npos) << word << " is not in " << menu;
    EXPECT_EQ(menu.find("remove"), std::string::npos) << menu;
    orvell_testing::put(menu_read, "");

    // Sort's one entry under its button, which reads "Name" too.
    const auto names = [](const std::string& words) {
        int n = 0;
        for (auto at = words.find("name"); at != std::string::npos; at = words.find("name", at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(names(first), 1) << first;
    std::string sort;
    (void)orvell_testing::within(orvell_testing::kGuard, [&] {
        sort = glass();
        return names(sort) >= 2;
    });
    EXPECT_EQ(names(sort), 2) << sort;
    EXPECT_EQ(sort.find("details"), std::string::npos) << sort;
    EXPECT_EQ(p.stop(), 0) << p.err();
}

}  // namespace
