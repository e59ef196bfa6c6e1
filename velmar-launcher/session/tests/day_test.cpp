// A day on the device as a new owner meets it, walked through the running
// slate-session by recorded fingers: see day_world.h. Each test runs in a
// process of its own (ctest runs them one by one), since the namespace is
// the process's.
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <optional>
#include <regex>

#include "calibre_library.h"
#include "day_world.h"
#include "keyboard_taps.h"
#include "orvell_records/pinlock.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/services/keyboard.h"

namespace {

using namespace day_world;
using session_world::key_strokes;

constexpr int kKeyPower = 116;    // KEY_POWER
constexpr int kKeyForward = 114;  // KEY_VOLUMEDOWN: a page turner's forward key

// What an app did with its storage, once it is back behind the session.
struct Storage {
    std::string what;
    std::function<bool()> done;
};

// The gates of one app opened from My Apps and left: the page turns that
// bring its row, the tap on its row, its back control.
struct AppVisit {
    App app;
    std::vector<Gate> turns;
    Gate row, back;
};

class Day : public DayWorld {
protected:
    // The PIN lock on, as its page would leave it (few rounds: the gate
    // checks each entry on this machine's load).
    void lock_with_pin() {
        orvell_records::pinlock::PinSettings set;
        set.lock = true;
        set.salt = "0123456789abcdef";
        set.hash = orvell_records::pinlock::derive("2468", set.salt, 1000);
        orvell_testing::spill(root / "preferences/pin.conf", set.to_text());
    }
    // The keypad's keys (300 x 150 cells from (182, 640)): 1 to 9, the blank
    // cell, 0.
    static std::string pin_keys(const std::string& keys) {
        std::string out;
        for (char k : keys) {
            const int i = k == '0' ? 10 : k - '1';
            out += (out.empty() ? "" : " ") + std::to_string(332 + 300 * (i % 3)) + "," +
                   std::to_string(715 + 150 * (i / 3));
        }
        return out;
    }

    // The gates of a walk through My Apps from Home: the apps page, each
    // app's row (after the pager's turns) and back control, and Home.
    struct AppsWalk {
        Gate apps;
        std::vector<AppVisit> visits;
        Gate home;
    };
    static AppsWalk script_apps(Script& s) {
        AppsWalk w{s.touch(kApps), {}, {}};
        int page = 0;
        for (const App& app : my_apps()) {
            AppVisit v{app, {}, {}, {}};
            for (; page < app.page; ++page) v.turns.push_back(s.touch(kAppsPagerDown));
            v.row = s.touch("500," + std::to_string(static_cast<int>(319.5 + 242.5 * app.row + 121)));
            v.back = s.touch(kAppBack);
            w.visits.push_back(std::move(v));
        }
        w.home = s.touch(kHome);
        return w;
    }

    // The app in front after the tap on its row: its program (which), its
    // first frame on the glass in the user's dark mode (its preferences came
    // from the session's home.conf), then its back control: the session is
    // on My Apps again, and the thing the app keeps is kept.
    void use_app(Program& p, const AppVisit& v, bool dark) {
        SCOPED_TRACE(v.app.program);
        for (const Gate& turn : v.turns) ASSERT_TRUE(glass_changes(turn));
        const std::size_t before = p.err().size();
        v.row.open();
        const pid_t pid = claimant(p, before);
        ASSERT_GT(pid, 0) << p.err();
        EXPECT_EQ(program_name(pid), v.app.program) << "the row tapped is not the app that opened";
        // Its first frame handed on to the panel.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        const auto received = [&] {
            const std::string err = p.err();
            return err.find("display: owner: received ", std::max(before, err.rfind("the claim was taken by pid"))) !=
                   std::string::npos;
        };
        while (!received() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(received()) << p.err();
        if (dark) {
            double m = 255;
            orvell_testing::within(
                orvell_testing::kGuard, [&] { return (m = mean(glass())) < 128; }, 50ms);
            EXPECT_LT(m, 128) << "the app did not follow the dark mode in the session's home.conf";
        }
        // The app drops touches for 800 ms from just before its first frame,
        // and says until when.
        ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); }, before)) << p.err();
        const int closed = count(p.err(), "app closed: ");
        const std::size_t screens = pages_said(p.out()).size();
        v.back.open();
        ASSERT_TRUE(err_says(p, "app closed: ", closed + 1)) << p.err();
        EXPECT_NE(p.err().find("app closed: exited with status 0", p.err().rfind("app closed: ")), std::string::npos)
            << p.err();
        ASSERT_TRUE(next_page(p, screens, "apps", v.app.program + "'s back control"));
        const Storage storage = storage_of(v.app.program);
        EXPECT_TRUE(storage.done()) << v.app.program << ": " << storage.what;
    }

    // What each app keeps, checked after it left.
    Storage storage_of(const std::string& program) {
        const fs::path data = root / "data/apps" / program;
        const auto file = [data](const char* name) {
            return Storage{std::string("wrote ") + name + " in its data folder",
                           [f = data / name] { return fs::is_regular_file(f); }};
        };
        if (program == "velmar-notes")
            return {"made its notes folder in the install root, the card's place on a reMarkable",
                    [this] { return fs::is_directory(root / "notes"); }};
        if (program == "velmar-2048" || program == "velmar-blocks" || program == "velmar-chess" ||
            program == "velmar-fiveletters")
            return file("game.save");
        if (program == "velmar-minesweeper") return file("minesweeper.save");
        if (program == "velmar-solitaire") return file("solitaire.save");
        if (program == "velmar-sudoku") return file("puzzle.save");
        if (program == "velmar-pomodoro") return file("timer.json");
        return {"nothing of its own", [] { return true; }};
    }

    void walk_apps(Program& p, const AppsWalk& w, bool dark) {
        ASSERT_TRUE(step(p, w.apps, "apps"));
        for (const AppVisit& v : w.visits) {
            use_app(p, v, dark);
            if (HasFatalFailure()) return;
        }
        EXPECT_FALSE(p.err().contains("is not mounted")) << p.err();
        EXPECT_FALSE(p.err().contains("storage is unavailable")) << p.err();
        ASSERT_TRUE(step(p, w.home, "home"));
    }
};

// Every app of the tree opened from My Apps on the Paper Pure (the
// reMarkable 2's walk is the day's below), its session given no folders of
// its own, as on a device: home.conf in the install root's preferences.
// Each app is the app of the row tapped, follows the dark mode that
// home.conf holds, keeps what it keeps where the session told it to, and
// comes back by its back control.
TEST_F(Day, EveryAppOpenedFromMyAppsOnThePaperPureKeepsItsThingsAndComesBack) {
    install_apps();
    std::erase_if(env, [](const auto& e) { return e.first == "VELMAR_PREFS_DIR"; });
    orvell_testing::spill(root / "preferences/home.conf", "setup-done=on\ndark-mode=on\n");
    Script s(dir.path, "paper-pure");
    const AppsWalk walk = script_apps(s);
    Program p = session("paper-pure", s.plays());
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    walk_apps(p, walk, true);
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// The eleven books of the day, by title (the library's order): pandoc's,
// each with its black cover, their chapters a few pages each.
struct Shelf {
    std::string file, title, author;
    int chapters;
};
const Shelf kShelf[] = {
    {"amber-road.epub", "Amber Road", "Ada Byrne", 6},      {"blue-harbour.epub", "Blue Harbour", "Ben Carr", 4},
    {"cedar-house.epub", "Cedar House", "Cora Dunn", 5},    {"dark-orchard.epub", "Dark Orchard", "Dan Ellis", 3},
    {"echo-valley.epub", "Echo Valley", "Eve Fox", 4},      {"fern-lane.epub", "Fern Lane", "Finn Gray", 3},
    {"granite-coast.epub", "Granite Coast", "Gia Hart", 5}, {"hollow-pines.epub", "Hollow Pines", "Hal Ives", 3},
    {"iron-bridge.epub", "Iron Bridge", "Ida Jones", 4},    {"juniper-hill.epub", "Juniper Hill", "Jon Kerr", 3},
    {"kestrel-moor.epub", "Kestrel Moor", "Kim Lowe", 4},
};

// The reader's side of the day: books opened, read on a page turner, put to
// sleep behind the PIN and woken, and left by the reader's Back.
class ReadingDay : public Day {
protected:
    // The reader's Back as a user leaves it: its bars, their back control.
    struct Leave {
        Gate bars, back;
    };
    static Leave script_leave(Script& s) { return {s.touch(kReaderBars), s.touch(kReaderBack)}; }
    // Where the session's log stood when the reader in front was asked for.
    std::size_t reader_from = 0;

    // The book the session opened after the tap, in the reader in front:
    // the reader's number, once its first frame is on the glass.
    pid_t reader_opens(Program& p, const Gate& tap, const std::string& file, const std::string& from) {
        const int opened = count(p.out(), "slate-session: opening ");
        const std::size_t before = p.err().size();
        reader_from = before;
        tap.open();
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (count(p.out(), "slate-session: opening ") == opened && !p.ended() &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        const std::string out = p.out();
        const auto at = out.rfind("slate-session: opening ");
        if (count(out, "slate-session: opening ") == opened) {
            ADD_FAILURE() << "nothing opened from " << from << ":\n" << out << p.err();
            return -1;
        }
        const std::string path = out.substr(at + 23, out.find('\n', at) - at - 23);
        EXPECT_EQ(fs::path(path).filename(), file) << "the book tapped on " << from << " is not the book that opened";
        const pid_t pid = claimant(p, before);
        EXPECT_EQ(program_name(pid), "velmar-reader");
        std::string environ = orvell_testing::slurp("/proc/" + std::to_string(pid) + "/environ");
        std::replace(environ.begin(), environ.end(), '\0', '\n');
        EXPECT_TRUE(("\n" + environ)
                        .contains("\nVELMAR_OPEN_FROM=" + std::string(from == "library" ? "library" : "home") + "\n"))
            << environ;
        // Each reader started says so once its first frame is on the glass.
        EXPECT_TRUE(err_says(p, "velmar-reader: face: after the first frame: ", opened + 1)) << p.err();
        return pid;
    }
    // Leaves the reader by its Back; the session comes back to `page`.
    // The reader's start or wake is the one its log says after `from`
    // (by default, since the reader in front was started).
    void leave_reader(Program& p, const Leave& leave, const std::string& page,
                      std::optional<std::size_t> from = std::nullopt) {
        // The reader drops touches for 800 ms after its start or a wake, and
        // says until when.
        ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); }, from.value_or(reader_from)))
            << p.err();
        const int bars = count(p.err(), "the middle third: the bars are up");
        leave.bars.open();
        ASSERT_TRUE(err_says(p, "the middle third: the bars are up", bars + 1)) << p.err();
        // The back control is the reader's window's once the frame that draws
        // the bars has gone out: a tap read before it is the page's.
        ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
            const std::string err = p.err();
            return err.find("display: owner: received ", err.rfind("the middle third: the bars are up")) !=
                       std::string::npos ||
                   p.ended();
        })) << p.err();
        const int closed = count(p.err(), "reader closed: ");
        const std::size_t screens = pages_said(p.out()).size();
        leave.back.open();
        ASSERT_TRUE(err_says(p, "reader closed: ", closed + 1)) << p.err();
        ASSERT_TRUE(next_page(p, screens, page, "the reader's back control"));
    }
    // Page turns on the turner's forward key, each waited for.
    void turn_pages(Program& p, const std::vector<Gate>& turns) {
        for (const Gate& g : turns) {
            const int before = count(p.err(), ", turn ");
            g.open();
            ASSERT_TRUE(err_says(p, ", turn ", before + 1)) << p.err();
        }
    }
    // The share of the book the reader last recorded for Home and the face.
    static int last_percent(const std::string& err) {
        static const std::regex saved("Home's record for this book is [^\n]+ at ([0-9]+) per cent");
        int percent = -1;
        for (std::sregex_iterator it(err.begin(), err.end(), saved), end; it != end; ++it)
            percent = std::stoi((*it)[1].str());
        return percent;
    }
    // The power key, then the face on the glass: the session waits on the
    // charger (the testbeds' is online) until the power key again.
    std::string sleep_on(Program& p, const Gate& power) {
        const int faces = count(p.err(), "the sleep face stays on the glass");
        power.open();
        EXPECT_TRUE(err_says(p, "the sleep face stays on the glass", faces + 1)) << p.err();
        return glass();
    }
    // The power key again: the lock page, drawn whole over the face.
    std::string wake_to_lock(Program& p, const Gate& power, const std::string& face) {
        const int locks = count(p.out(), "screen: lock");
        power.open();
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return count(p.out(), "screen: lock") != locks || p.ended(); }, 20ms);
        EXPECT_GT(count(p.out(), "screen: lock"), locks) << p.out();
        std::string lock = glass();
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return lock != face; },
            [&] {
                std::this_thread::sleep_for(50ms);
                lock = glass();
            }))
            << "the glass kept the face";
        return lock;
    }
};

// The day's books on the shelf.
class ShelfDay : public ReadingDay {
protected:
    void SetUp() override {
        ReadingDay::SetUp();
        if (IsSkipped()) return;
        for (const Shelf& b : kShelf) {
            make_book(b.file, b.title, b.author, b.chapters);
            if (HasFatalFailure()) return;
        }
    }
};

// A fresh install's setup; books opened from Home's shelf, My Library and
// the search, each the book tapped; pages turned on a page turner, and the
// share the reader saved on the sleep face and on Home; a sleep and a wake
// in the reader behind the PIN, the lock page whole over the face; the
// library in its list and covers views; the Sleep appearance choice on the
// next face; the whole date on Set the time; the status bar's sync button
// and its way back.
TEST_F(ShelfDay, ASetUpThreeBooksFromThreePlacesTheirProgressAndTheSettings) {
    // The reader finds the session behind it by its parent's command line,
    // which under qemu's binfmt_misc names the emulator ("arm-binfmt-P"): at
    // the power key it closes the book where a device's parks for the sleep.
    if (const auto e = orvell_testing::emulator())
        GTEST_SKIP() << "the reader would see the emulator " << *e
                     << " as its parent, not the session, and close the book rather than park";
    fs::remove(dir.path / "prefs/home.conf");
    const fs::path home_conf = dir.path / "prefs/home.conf";
    Script s(dir.path, "remarkable2");
    const std::pair<const char*, const char*> setup_taps[] = {
        {kFooterNext, "language"},     {kFooterNext, "time-zone"},     {kFooterSkip, "wifi"},
        {kFooterNext, "setup-layout"}, {kFooterNext, "weather-setup"}, {kFooterNext, "transfer"},
        {kFooterNext, "home"}};
    std::vector<std::pair<Gate, std::string>> setup;
    for (const auto& [stroke, page] : setup_taps) setup.emplace_back(s.touch(stroke), page);
    const Gate first_cover = s.touch("207,411");
    std::vector<Gate> turns;
    for (int i = 0; i < 3; ++i) turns.push_back(s.key("page-turner", kKeyForward));
    const Gate sleep_in_reader = s.key("power", kKeyPower);
    const Gate wake_in_reader = s.key("power", kKeyPower);
    const Gate pin_in_reader = s.touch(pin_keys("2468"));
    const Leave leave_home_book = script_leave(s);
    const Gate library = s.touch(kLibrary);
    const Gate overflow = s.touch("1200,269");
    const Gate cover_view = s.touch("1000,381");
    const Gate overflow_again = s.touch("1200,269");
    const Gate list_view = s.touch("1000,381");
    const Gate third_row = s.touch("500," + std::to_string(static_cast<int>(441 + 242.5 * 2)));
    const Leave leave_library_book = script_leave(s);
    const Gate search = s.touch(kSearchButton);
    const Gate typed = s.touch(key_strokes("Done", "juniper", false));
    const Gate first_result = s.touch("400,540");
    const Leave leave_search_book = script_leave(s);
    const Gate search_back = s.touch(kPageBack);
    const Gate settings = s.touch(kSettings);
    const Gate appearance = s.touch("632,1070");
    const Gate sleep_appearance = s.touch("600,962");
    const Gate covers_full_screen = s.touch("600,442");
    const Gate back_to_appearance = s.touch(kPageBack);
    const Gate back_to_settings = s.touch(kPageBack);
    const Gate date_and_time = s.touch("632,342");
    const Gate set_the_time = s.touch("600,932");
    const Gate back_to_time = s.touch(kPageBack);
    const Gate back_to_settings_again = s.touch(kPageBack);
    const Gate home = s.touch(kHome);
    const Gate sync = s.touch(kSyncButton);
    const Gate update_back = s.touch(kPageBack);
    const Gate sleep_on_home = s.key("power", kKeyPower);
    const Gate wake_on_home = s.key("power", kKeyPower);
    const Gate pin_on_home = s.touch(pin_keys("2468"));
    Program p = session("remarkable2", s.plays(), {}, {"page-turner"});

    // The setup, as a new owner walks it.
    ASSERT_TRUE(p.says("screen: welcome")) << p.out() << p.err();
    for (const auto& [gate, page] : setup) ASSERT_TRUE(step(p, gate, page));
    EXPECT_TRUE(orvell_testing::slurp(home_conf).contains("setup-done=on")) << orvell_testing::slurp(home_conf);

    // Home's shelf in title order: its first cover is the first book.
    reader_opens(p, first_cover, kShelf[0].file, "home");
    turn_pages(p, turns);
    if (HasFatalFailure()) return;

    // The power key in the reader, behind the PIN: the reader parks for the
    // sleep and the face says the share it saved at this page.
    lock_with_pin();
    const std::string face = sleep_on(p, sleep_in_reader);
    const int read_share = last_percent(p.err());
    ASSERT_GT(read_share, 0) << p.err();
    const std::string face_words = read(face);
    EXPECT_TRUE(std::regex_search(face_words, std::regex("(^|\\D)" + std::to_string(read_share) + "read")))
        << read_share << "% is not on " << face_words;
    EXPECT_TRUE(face_words.contains("sleeping")) << face_words;
    EXPECT_TRUE(std::regex_search(orvell_testing::slurp(root / "data/face.conf"),
                                  std::regex("(^|\n)percent=" + std::to_string(read_share) + "\n")))
        << orvell_testing::slurp(root / "data/face.conf");
    EXPECT_GT(mean(face), 128) << "a framed face is mostly paper";

    // The wake: the lock page whole, nothing of the face around its keypad;
    // the PIN; the reader's page again.
    const std::string lock = wake_to_lock(p, wake_in_reader, face);
    EXPECT_EQ(dark_in_rows(lock, 0, 280), 0) << "the face is left over the lock page's top";
    EXPECT_FALSE(read(lock).contains("sleeping")) << read(lock);
    const int woken = count(p.err(), "velmar-reader: back on page ");
    const std::size_t unlocked_from = p.err().size();
    pin_in_reader.open();
    ASSERT_TRUE(err_says(p, "velmar-reader: back on page ", woken + 1)) << p.err();
    leave_reader(p, leave_home_book, "home", unlocked_from);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(glass_reads(std::to_string(read_share) + "read"));

    // My Library: its rows by title, then its covers view and back.
    ASSERT_TRUE(step(p, library, "library"));
    std::string list;
    ASSERT_TRUE(glass_reads("cedarhouse", &list));
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(list.contains(letters(kShelf[i].title))) << kShelf[i].title << ": " << list;
    EXPECT_FALSE(list.contains("fernlane")) << list;
    const int list_ink = dark_in_rows(glass(), 300, 1450);
    ASSERT_TRUE(glass_changes(overflow));
    ASSERT_TRUE(glass_changes(cover_view));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(home_conf).contains("library-view=cover"); }, 20ms);
    EXPECT_TRUE(orvell_testing::slurp(home_conf).contains("library-view=cover")) << orvell_testing::slurp(home_conf);
    // Eight black covers where five rows of titles and thumbnails stood.
    int cover_ink = 0;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return (cover_ink = dark_in_rows(glass(), 300, 1450)) >= 2 * list_ink; }, 50ms);
    EXPECT_GT(cover_ink, 2 * list_ink) << "the covers view shows no covers";
    ASSERT_TRUE(glass_changes(overflow_again));
    ASSERT_TRUE(glass_changes(list_view));
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(home_conf).contains("library-view=list"); }, 20ms))
        << orvell_testing::slurp(home_conf);
    ASSERT_TRUE(glass_reads("cedarhouse"));

    // The third row of the library.
    reader_opens(p, third_row, kShelf[2].file, "library");
    leave_reader(p, leave_library_book, "library");
    if (HasFatalFailure()) return;

    // The search, from the status bar: a title typed, its first result.
    ASSERT_TRUE(step(p, search, "search"));
    typed.open();
    ASSERT_TRUE(glass_reads("juniperhill"));
    reader_opens(p, first_result, kShelf[9].file, "search");
    leave_reader(p, leave_search_book, "search");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(step(p, search_back, "library"));  // where the search was opened

    // Settings: the sleep face's covers full screen; the whole date on Set
    // the time.
    ASSERT_TRUE(step(p, settings, "settings"));
    ASSERT_TRUE(step(p, appearance, "appearance"));
    ASSERT_TRUE(step(p, sleep_appearance, "sleep-appearance"));
    ASSERT_TRUE(glass_changes(covers_full_screen));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(home_conf).contains("covers-full-screen=on"); },
        20ms);
    EXPECT_TRUE(orvell_testing::slurp(home_conf).contains("covers-full-screen=on")) << orvell_testing::slurp(home_conf);
    ASSERT_TRUE(step(p, back_to_appearance, "appearance"));
    ASSERT_TRUE(step(p, back_to_settings, "settings"));
    ASSERT_TRUE(step(p, date_and_time, "time"));
    ASSERT_TRUE(step(p, set_the_time, "time-set"));
    std::string set_time;
    ASSERT_TRUE(glass_reads("setthetime", &set_time));
    EXPECT_TRUE(std::regex_search(set_time, std::regex("[0-9]{1,2}(january|february|march|april|may|june|july|august|"
                                                       "september|october|november|december)20[0-9]{2}")))
        << "the date on Set the time is not whole: " << set_time;
    ASSERT_TRUE(step(p, back_to_time, "time"));
    ASSERT_TRUE(step(p, back_to_settings_again, "settings"));

    // Home's status bar: the sync button opens Software update, whose back
    // goes to Home.
    ASSERT_TRUE(step(p, home, "home"));
    ASSERT_TRUE(step(p, sync, "update"));
    ASSERT_TRUE(step(p, update_back, "home"));

    // A sleep on Home: the face takes the choice (the last book's black
    // cover over the whole glass), and the wake's lock page is whole again.
    const std::string full_face = sleep_on(p, sleep_on_home);
    EXPECT_LT(mean(full_face), 100) << "the face is not the cover over the whole glass";
    EXPECT_EQ(dark_in_rows(wake_to_lock(p, wake_on_home, full_face), 0, 280), 0)
        << "the face is left over the lock page's top";
    const std::size_t screens = pages_said(p.out()).size();
    pin_on_home.open();
    ASSERT_TRUE(next_page(p, screens, "home", "the PIN"));
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// My Apps on the reMarkable 2: the dark mode chosen on the appearance page,
// then every app of the tree opened from its row (the app of the row
// tapped, in the dark mode the session's home.conf holds, keeping what it
// keeps where the session told it to, back by its back control); then a
// sleep and a wake with an app in front, behind the PIN: the face, the lock
// page whole over it, the PIN, and the app again.
TEST_F(ReadingDay, EveryAppFromMyAppsKeepsItsThingsAndOneSleepsAndWakesBehindThePin) {
    install_apps();
    const fs::path home_conf = dir.path / "prefs/home.conf";
    Script s(dir.path, "remarkable2");
    const Gate settings = s.touch(kSettings);
    const Gate appearance = s.touch("632,1070");
    const Gate dark_mode = s.touch("600,442");
    const Gate back_to_settings = s.touch(kPageBack);
    const Gate home = s.touch(kHome);
    const AppsWalk walk = script_apps(s);
    // My Apps keeps the page it was left on, the walk's last: the sudoku.
    const Gate apps = s.touch(kApps);
    const App sudoku = my_apps().back();
    const Gate sudoku_row = s.touch("500," + std::to_string(static_cast<int>(319.5 + 242.5 * sudoku.row + 121)));
    const Gate sleep_in_app = s.key("power", kKeyPower);
    const Gate wake_in_app = s.key("power", kKeyPower);
    const Gate pin = s.touch(pin_keys("2468"));
    const Gate app_back = s.touch(kAppBack);
    Program p = session("remarkable2", s.plays());
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();

    ASSERT_TRUE(step(p, settings, "settings"));
    ASSERT_TRUE(step(p, appearance, "appearance"));
    ASSERT_TRUE(glass_changes(dark_mode));
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(home_conf).contains("dark-mode=on"); }, 20ms);
    ASSERT_TRUE(orvell_testing::slurp(home_conf).contains("dark-mode=on")) << orvell_testing::slurp(home_conf);
    ASSERT_TRUE(step(p, back_to_settings, "settings"));
    ASSERT_TRUE(step(p, home, "home"));
    walk_apps(p, walk, true);
    if (HasFatalFailure()) return;

    // The sudoku in front; the power key.
    ASSERT_TRUE(step(p, apps, "apps"));
    const std::size_t before = p.err().size();
    sudoku_row.open();
    const pid_t pid = claimant(p, before);
    ASSERT_EQ(program_name(pid), sudoku.program);
    EXPECT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return mean(glass()) < 128; }, 50ms))
        << "the app is not dark";
    lock_with_pin();
    const std::string face = sleep_on(p, sleep_in_app);
    EXPECT_TRUE(read(face).contains("sleeping")) << read(face);
    // The wake: the lock page (its paper black in dark mode), nothing light of
    // the face's paper left at its top; the PIN; the app takes the panel
    // back.
    const std::string lock = wake_to_lock(p, wake_in_app, face);
    int light = 0;
    for (std::size_t i = 0; i < std::size_t(280) * 1404 && i < lock.size(); ++i)
        if (static_cast<unsigned char>(lock[i]) >= 128) ++light;
    EXPECT_EQ(light, 0) << "the face is left over the lock page's top";
    const std::size_t before_pin = p.err().size();
    pin.open();
    ASSERT_EQ(claimant(p, before_pin), pid) << "the app did not take the panel back";
    // Its wake drops touches for 800 ms, and says until when.
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); }, before_pin)) << p.err();
    const int closed = count(p.err(), "app closed: ");
    app_back.open();
    ASSERT_TRUE(err_says(p, "app closed: ", closed + 1)) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// A catalogue from a calibre content server (in a network namespace of the
// test's own where it may make one) added by typing its address on Get
// books; its newest book downloaded into Books (the book of the row tapped,
// byte for byte the one the catalogue serves) and read.
TEST_F(ReadingDay, ACatalogueAddedByItsAddressGivesABookThatIsDownloadedAndRead) {
    // Loopback alone, in a namespace of its own.
    if (::unshare(CLONE_NEWNET) == 0) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        struct ifreq up {};
        std::strcpy(up.ifr_name, "lo");
        ASSERT_EQ(::ioctl(fd, SIOCGIFFLAGS, &up), 0);
        up.ifr_flags |= IFF_UP;
        ASSERT_EQ(::ioctl(fd, SIOCSIFFLAGS, &up), 0);
        ::close(fd);
    }
    calibre_library::Server library;
    library.start(25, 0);
    if (library.tools_missing()) GTEST_SKIP() << library.why_not;
    ASSERT_TRUE(library.why_not.empty()) << library.why_not;
    const std::string address = library.base + "/opds";

    Script s(dir.path, "remarkable2");
    const Gate to_library = s.touch(kLibrary);
    const Gate overflow = s.touch("1200,269");
    const Gate get_books = s.touch("1000,654");
    // Get books lists its four catalogues of the web first (never opened
    // here), then "Add a catalogue"; the one added takes that place.
    const Gate add = s.touch("400,981");
    const Gate typed = s.touch(key_strokes("Add", address, true));
    const Gate catalogue = s.touch("400,981");
    const Gate newest = s.touch("400,501");
    const Gate first_entry = s.touch("400,501");
    const Gate back = s.touch(kLibrary);
    const Gate row = s.touch("500,441");
    const Gate turn = s.key("page-turner", kKeyForward);
    const Leave leave = script_leave(s);
    Program p = session("remarkable2", s.plays(), {}, {"page-turner"});
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, to_library, "library"));
    ASSERT_TRUE(glass_changes(overflow));
    ASSERT_TRUE(step(p, get_books, "get-books"));
    ASSERT_TRUE(glass_reads("addacatalogue"));
    ASSERT_TRUE(glass_changes(add));
    typed.open();
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return orvell_testing::slurp(root / "data/catalogues.tab").contains(address); },
        20ms);
    ASSERT_TRUE(orvell_testing::slurp(root / "data/catalogues.tab").contains(address))
        << orvell_testing::slurp(root / "data/catalogues.tab") << p.err();
    ASSERT_TRUE(glass_reads("127001"));
    // The catalogue, then its newest books.
    catalogue.open();
    ASSERT_TRUE(glass_reads("bynewest"));
    newest.open();
    std::string feed;
    ASSERT_TRUE(glass_reads("writer", &feed));
    ASSERT_NE(feed.find("thirdbook"), std::string::npos) << feed;
    const std::string title = feed.find("thirdbook") < feed.find("secondbook") ? "Third Book" : "Second Book";
    first_entry.open();
    // The download lands, whole, in the catalogue's own folder of Books (its
    // stage is a hidden folder beside it).
    fs::path got;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !got.empty(); },
        [&] {
            std::error_code ec;
            for (auto it = fs::recursive_directory_iterator(root / "books", ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->path().filename().string().starts_with(".")) {
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                if (it->is_regular_file() && it->path().extension() == ".epub") got = it->path();
            }
            if (got.empty()) std::this_thread::sleep_for(20ms);
        });
    ASSERT_FALSE(got.empty()) << p.err();
    // The book the catalogue serves for that entry, byte for byte: the
    // EPUB link of the first of its newest books, fetched here.
    const auto fetch = [&](const std::string& href) {
        return orvell_testing::run("curl -sf " +
                                   orvell_testing::sh(href.starts_with("http") ? href : library.base + href))
            .value_or("");
    };
    std::smatch m;
    const std::string root_feed = fetch("/opds");
    ASSERT_TRUE(std::regex_search(root_feed, m, std::regex("By Newest[\\s\\S]*?href=\"([^\"]+)\""))) << root_feed;
    const std::string newest_feed = fetch(std::regex_replace(m[1].str(), std::regex("&amp;"), "&"));
    ASSERT_TRUE(
        std::regex_search(newest_feed, m, std::regex("<link[^>]*href=\"([^\"]+)\"[^>]*application/epub\\+zip")) ||
        std::regex_search(newest_feed, m, std::regex("<link[^>]*application/epub\\+zip[^>]*href=\"([^\"]+)\"")))
        << newest_feed;
    EXPECT_EQ(orvell_testing::slurp(got), fetch(std::regex_replace(m[1].str(), std::regex("&amp;"), "&")))
        << "the book in Books is not the one the catalogue serves";
    const std::string opf =
        orvell_testing::run("unzip -p " + orvell_testing::sh(got.string()) + " '*.opf'").value_or("");
    EXPECT_TRUE(opf.contains(title)) << opf;
    // In the library, and read.
    ASSERT_TRUE(step(p, back, "library"));
    ASSERT_TRUE(glass_reads(letters(title)));
    reader_opens(p, row, got.filename().string(), "library");
    turn_pages(p, {turn});
    leave_reader(p, leave, "library");
    EXPECT_EQ(p.stop(), 0) << p.err();
}

}  // namespace
