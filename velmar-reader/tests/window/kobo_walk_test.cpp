// The reading mode on the Kobo Libra 2, as its launcher starts it: the real
// program on the Kobo testbed (testdata/devices/run), drawing on the
// testbed's framebuffer itself, with the EPDC calls of the Kobo's kernel;
// fingers written from points of the portrait window and the page keys,
// each held back until the screen it is meant for is up. The glass is read
// after every step (the panel's picture after its last update, its words by
// tesseract): which page, which text. A park and a wake under a launcher
// show the page turned to last. And the place: a book left on a page by a
// stop (SIGTERM) opens again on that page, in each of the formats a Kobo
// reader is given. A text in a code page, in marked UTF-16 or on one line of
// 10 MB shows its own words on its first page.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../coded_texts.h"
#include "../engine_world.h"
#include "../hard_books.h"
#include "../long_book.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_testing/testbed_panel.h"
#include "orvell_testing/wait.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
namespace e2e = velmar_ui::e2e;
using namespace std::chrono_literals;
using reader_test::EngineWorld;
using reader_test::page_of;

constexpr int W = 1264, H = 1680;                   // the Kobo's page, portrait
constexpr int kKeyBack = 193, kKeyForward = 194;    // KEY_F23, KEY_F24: the page keys
constexpr int kKeyPower = 116;                      // KEY_POWER
constexpr const char* kNext = "1100,900";           // the page's right third
constexpr const char* kPrevious = "150,900";        // its left third
constexpr const char* kMiddle = "632,900";          // its middle third: the bars
constexpr const char* kLight = "932,108";           // the toolbar's light button (332 left of the right edge)
constexpr const char* kBrighter = "1149,393";       // the light card's brighter end, right of its slider
constexpr const char* kBesideTheCard = "632,1300";  // below the light card

// The input of one run, written before it starts (the testbed's replayers
// give every reader of a node every record): each touch or key behind a gate
// the test opens once the screen it is meant for is up.
class Input {
public:
    explicit Input(fs::path dir) : dir_(std::move(dir)) {}
    struct Gate {
        fs::path path;
        void open() const { orvell_testing::spill(path, ""); }
    };
    // A tap at a point of the portrait window (or a stroke of generate.py's
    // --session-touches: a drag, fingers held or pinching).
    Gate tap(const std::string& point) {
        Gate g = next();
        touches_ += " " + orvell_testing::sh("until:" + g.path.string()) + " " + orvell_testing::sh(point);
        return g;
    }
    // One press of a page key.
    Gate key(int code) {
        Gate g = next();
        char line[200];
        std::snprintf(line, sizeof line, "# hold-until %d.000000 %s\n", t_, g.path.c_str());
        keys_ += line;
        for (const auto& [dt, value] : {std::pair{1, 1}, {2, 0}}) {
            std::snprintf(line, sizeof line, "E: %d.%d00000 0001 %04x %d\nE: %d.%d00000 0000 0000 0\n", t_, dt, code,
                          value, t_, dt);
            keys_ += line;
        }
        ++t_;
        return g;
    }
    // One press of the power key, on its own node.
    Gate power() {
        Gate g = next();
        char line[200];
        std::snprintf(line, sizeof line, "# hold-until %d.000000 %s\n", p_, g.path.c_str());
        power_ += line;
        for (const auto& [dt, value] : {std::pair{1, 1}, {2, 0}}) {
            std::snprintf(line, sizeof line, "E: %d.%d00000 0001 %04x %d\nE: %d.%d00000 0000 0000 0\n", p_, dt,
                          kKeyPower, value, p_, dt);
            power_ += line;
        }
        ++p_;
        return g;
    }
    // What run plays.
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        if (!touches_.empty()) {
            const fs::path file = dir_ / "touches.events";
            EXPECT_TRUE(orvell_testing::run(
                "python3 " + orvell_testing::sh((fs::path(ORVELL_TESTDATA) / "devices/generate.py").string()) +
                " --session-touches --gap 0.4 kobo-libra2 " + orvell_testing::sh(file.string()) + touches_));
            out.push_back("touch=" + file.string());
        }
        if (!keys_.empty()) {
            const fs::path file = dir_ / "keys.events";
            orvell_testing::spill(file, "# EVEMU 1.3\n# the page keys of the walk\n" + keys_);
            out.push_back("keys=" + file.string());
        }
        if (!power_.empty()) {
            const fs::path file = dir_ / "power.events";
            orvell_testing::spill(file, "# EVEMU 1.3\n# the power key of the walk\n" + power_);
            out.push_back("power=" + file.string());
        }
        return out;
    }

private:
    Gate next() { return {dir_ / ("gate-" + std::to_string(++gates_))}; }
    fs::path dir_;
    std::string touches_, keys_, power_;
    int gates_ = 0, t_ = 0, p_ = 0;
};
using Gate = Input::Gate;

class KoboReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
        const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
        if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
        if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        for (const char* tool : {"tesseract", "pngtopnm", "pnmflip", "pamcut"})
            if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is needed to read the glass";
    }
    void TearDown() override {
        if (held > 0) orvell_testing::let_go(std::exchange(held, -1));
        if (reader.pid > 0 && reader.status == -1) {
            reader.signal(SIGTERM);
            if (!reader.wait(30s)) ADD_FAILURE() << "the stop was not answered:\n" << said();
        }
        if (const char* keep = std::getenv("ORVELL_TESTBED_SHOTS"); keep && *keep) {
            std::error_code ec;
            fs::create_directories(keep, ec);
            for (const auto& e : fs::directory_iterator(panel.folder(), ec))
                if (e.path().extension() == ".png")
                    fs::copy_file(e.path(), fs::path(keep) / (shots_name + "-" + e.path().filename().string()),
                                  fs::copy_options::overwrite_existing, ec);
        }
    }

    // The reader on the Kobo testbed with the book, the input given; once
    // its first frame is on the glass and touches count (its start-up says
    // until when it drops them, last).
    ::testing::AssertionResult start(const fs::path& book, const Input& input = Input({}), bool launcher = false) {
        const std::size_t updates = panel.update_count();
        if (auto launched = launch(book, input, launcher); !launched) return launched;
        if (!logged("first frame on the glass", 90s))
            return ::testing::AssertionFailure() << "no first frame:\n" << said();
        if (panel.update_count() <= updates) return ::testing::AssertionFailure() << "nothing reached the glass";
        if (!orvell_testing::wait_past_the_inhibit([&] { return said(); }, from))
            return ::testing::AssertionFailure() << "touches never counted:\n" << said();
        return ::testing::AssertionSuccess();
    }
    // The reader started on the testbed with the book, the input given,
    // without waiting for anything it draws.
    ::testing::AssertionResult launch(const fs::path& book, const Input& input, bool launcher) {
        e2e::Env env;
        for (const auto& [k, v] : w.env())
            if (v) env.emplace_back(k, *v);
        env.insert(env.end(), {{"VELMAR_OPEN", book.string()},
                               {"VELMAR_ORIENTATION_FILE", (w.dir / "orientation").string()},
                               {"ORVELL_TESTBED_GLASS", panel.folder().string()}});
        // What a launcher would set, and this one does not.
        for (const char* gone :
             {"VELMAR_START_PARKED", "ORVELL_SLATE_SESSION", "VELMAR_READER_NO_CACHE", "VELMAR_READER_FONT_PX",
              "VELMAR_READER_STORAGE_MB", "VELMAR_OPEN_TO", "VELMAR_FB_ROTATE", "ORVELL_DISPLAY_SOCKET"})
            ::unsetenv(gone);
        std::vector<std::string> argv = {(fs::path(ORVELL_TESTDATA) / "devices/run").string(), "kobo-libra2"};
        for (const auto& p : input.plays()) argv.insert(argv.end(), {"--play", p});
        argv.push_back("--");
        if (launcher) {
            // A launcher above the reader, as the device's starts it: a
            // program under the launcher's name that starts the reader with
            // every signal at its default, names its pid, notes each
            // SIGUSR1 the reader sends it, hands a stop on and ends with
            // the reader.
            const fs::path named = w.dir / "velmar-launcher2";
            std::error_code ec;
            fs::remove(named, ec);
            fs::remove(w.dir / "launcher.pid", ec);
            fs::create_symlink("/usr/bin/python3", named);
            argv.insert(argv.end(),
                        {named.string(), "-c",
                         "import os, signal, subprocess, sys\n"
                         "here = sys.argv[1]\n"
                         "signal.signal(signal.SIGUSR1, lambda *_: open(here + '.told', 'a').write('told\\n'))\n"
                         "child = subprocess.Popen(sys.argv[2:])\n"
                         "signal.signal(signal.SIGTERM, lambda *_: child.send_signal(signal.SIGTERM))\n"
                         "with open(here + '.pid.new', 'w') as f: f.write(str(child.pid))\n"
                         "os.replace(here + '.pid.new', here + '.pid')\n"
                         "sys.exit(child.wait())\n",
                         (w.dir / "launcher").string()});
        }
        argv.push_back(VELMAR_READER_PROGRAM);
        // Each run its own log, read from its start.
        log = w.dir / ("reader-" + std::to_string(++runs) + ".log");
        reader_pid = -1;
        from = 0;
        if (!reader.start(argv, env, log)) return ::testing::AssertionFailure() << "the reader would not start";
        if (launcher && !orvell_testing::within(orvell_testing::kGuard, [&] {
                std::ifstream pid(w.dir / "launcher.pid");
                return static_cast<bool>(pid >> reader_pid);
            }))
            return ::testing::AssertionFailure() << "the launcher never named the reader";
        return ::testing::AssertionSuccess();
    }
    // SIGTERM, as the launcher stops the reader: the page kept, status 0.
    ::testing::AssertionResult stop() {
        reader.signal(SIGTERM);
        if (!reader.wait(60s)) return ::testing::AssertionFailure() << "the stop was not answered:\n" << said();
        if (!WIFEXITED(reader.status) || WEXITSTATUS(reader.status) != 0)
            return ::testing::AssertionFailure() << "the stop ended the reader with " << reader.status << ":\n"
                                                 << said();
        return ::testing::AssertionSuccess();
    }

    // The reader on the testbed with the book and the input, held (stopped)
    // once its loop has first read its input, which its first turn says
    // (while a big book is counted it is not quiet): the count, which the
    // loop runs between its turns, then goes only as far as the steps the
    // test lets the reader run for take it (held_step), whatever the
    // machine's speed. Touches count once it is let go.
    ::testing::AssertionResult start_held(const fs::path& book, const Input& input, bool launcher = false) {
        if (auto launched = launch(book, input, launcher); !launched) return launched;
        if (!logged("not quiet, so the idle work lock stays held", 90s))
            return ::testing::AssertionFailure() << "the reader's loop never turned:\n" << said();
        if (!orvell_testing::hold(held = reading_pid()))
            return ::testing::AssertionFailure() << "the reader could not be held:\n" << said();
        if (!said().contains("first frame on the glass")) return ::testing::AssertionFailure() << said();
        if (!orvell_testing::wait_past_the_inhibit([&] { return said(); }, from))
            return ::testing::AssertionFailure() << "touches never counted:\n" << said();
        return ::testing::AssertionSuccess();
    }
    // The reader's own process: the one its launcher names, else the last
    // to open the panel.
    pid_t reading_pid() const {
        if (reader_pid > 0) return reader_pid;
        const auto opens = panel.calls("open");
        return opens.empty() ? -1 : std::stoi(opens.back()["pid"]);
    }
    // With the reader held: the gate opened, and once every record behind it
    // waits for the reader (the replay says so), the reader let go until the
    // line the step brings, then held again.
    bool held_step(const Gate& g, const std::string& brings) {
        const int before = count_said(brings);
        g.open();
        if (!orvell_testing::within(orvell_testing::kGuard, [&] { return fs::exists(g.path.string() + ".played"); })) {
            ADD_FAILURE() << g.path.filename() << " was never played";
            return false;
        }
        orvell_testing::let_go(held);
        const bool came = logged(brings, 60s, before + 1);
        if (!orvell_testing::hold(held)) ADD_FAILURE() << "the reader could not be held again";
        if (!came) ADD_FAILURE() << g.path.filename() << " brought no \"" << brings << "\":\n" << said();
        return came;
    }
    // The held reader let go for good.
    void let_go() { orvell_testing::let_go(std::exchange(held, -1)); }

    std::string said() const { return orvell_testing::slurp(log); }
    // The text in this run's log, `times` times.
    bool logged(const std::string& text, std::chrono::milliseconds limit = 60s, int times = 1) const {
        return orvell_testing::within(limit, [&] { return count_said(text) >= times; });
    }
    int count_said(const std::string& text) const {
        const std::string s = said().substr(std::min(from, said().size()));
        int n = 0;
        for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
        return n;
    }
    // A gate opened, then the line the step brings (one more of it).
    bool step(const Gate& g, const std::string& brings) {
        const int before = count_said(brings);
        g.open();
        const bool came = logged(brings, 60s, before + 1);
        if (!came) ADD_FAILURE() << g.path.filename() << " brought no \"" << brings << "\":\n" << said();
        return came;
    }

    // The glass's words: the picture turned upright for reading (pnmflip's
    // argument; the glass is written as the device is held in portrait),
    // cut to a region.
    std::string words(const e2e::Ocr& how = {.psm = 11}) { return e2e::ocr(panel.png(), how); }
    // The footer's words, on a portrait or a landscape page.
    std::string footer(bool landscape = false) {
        e2e::Ocr how{.region = e2e::Region{0, (landscape ? W : H) - 130, landscape ? H : W, 110}, .psm = 7};
        if (landscape) how.turn = "-r90";
        return words(how);
    }
    // The footer until it shows page `page` (false past the guard, the last
    // reading in seen).
    bool footer_shows(int page, bool landscape = false, std::string* seen = nullptr) {
        std::string f;
        const bool ok = orvell_testing::within(
            60s, [&] { return page_of(f = footer(landscape)) == page; }, 200ms);
        if (seen) *seen = f;
        if (!ok) ADD_FAILURE() << "the footer read \"" << f << "\", not page " << page;
        return ok;
    }
    // The glass until its words hold every one of want.
    bool glass_says(const std::vector<std::string>& want, const e2e::Ocr& how = {.psm = 11}) {
        std::string seen;
        const bool ok = orvell_testing::within(
            60s,
            [&] {
                seen = words(how);
                for (const auto& w : want)
                    if (seen.find(w) == std::string::npos) return false;
                return true;
            },
            200ms);
        if (!ok) ADD_FAILURE() << "the glass read:\n" << seen;
        return ok;
    }
    // The rows of the page between its header and its footer, as the glass
    // shows them.
    std::vector<std::uint8_t> page_rows() const {
        const auto g = panel.grey();
        constexpr std::size_t top = 150, bottom = H - 150;
        if (g.size() < bottom * W) return {};
        return {g.begin() + top * W, g.begin() + bottom * W};
    }
    fs::path book_copy(const fs::path& from, const std::string& name) {
        const fs::path to = w.dir / name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }

    EngineWorld w;
    orvell_testing::TestbedPanel panel{w.dir / "glass", W, H};
    fs::path log = w.dir / "reader-0.log";
    int runs = 0;
    e2e::Child reader;
    // The reader's own pid when a launcher is above it.
    pid_t reader_pid = -1;
    // The reader's pid while it is held.
    pid_t held = -1;
    std::size_t from = 0;
    std::string shots_name = "kobo";
};

// A book opened, turned on by taps and the page keys, the light sheet, the
// device turned to landscape and back, a stop, and the same page again.
TEST_F(KoboReader, ABookReadByTapsAndKeysTheLightLandscapeAndTheSamePageAfterAStop) {
    const fs::path book = book_copy(fs::path(ORVELL_TESTDATA) / "books/sample-calibre.epub", "book.epub");
    Input in(w.dir.path);
    const Gate next = in.tap(kNext);
    const Gate forward = in.key(kKeyForward);
    const Gate forward_again = in.key(kKeyForward);
    const Gate previous = in.tap(kPrevious);
    const Gate bars = in.tap(kMiddle);
    const Gate light = in.tap(kLight);
    const Gate brighter = in.tap(kBrighter);
    const Gate beside = in.tap(kBesideTheCard);
    const Gate bars_away = in.tap(kMiddle);
    const Gate landscape_forward = in.key(kKeyForward);
    const Gate landscape_back = in.key(kKeyBack);
    ASSERT_TRUE(start(book, in));

    // The first page, upright on the Kobo's portrait glass: its footer
    // where a portrait page has it.
    ASSERT_TRUE(footer_shows(1));
    ASSERT_TRUE(glass_says({"SAMPLE BOOK"}));
    // The panel as the program had it: its own scan, the launcher's
    // portrait turned back for the programs' own quarter turn.
    const auto puts = panel.calls("put");
    ASSERT_FALSE(puts.empty());
    EXPECT_EQ(puts.front()["rotate"], "0");

    // A tap on the right third, the forward key twice, a tap on the left
    // third: pages 2, 3, 4 and 3, each on the glass.
    ASSERT_TRUE(step(next, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    ASSERT_TRUE(glass_says({"Chapter 1", "Panel chapter silver engine"}));
    ASSERT_TRUE(step(forward, "page 3, turn 2"));
    ASSERT_TRUE(footer_shows(3));
    ASSERT_TRUE(step(forward_again, "page 4, turn 3"));
    ASSERT_TRUE(footer_shows(4));
    const auto page4 = page_rows();
    ASSERT_TRUE(step(previous, "page 3, turn 4"));
    ASSERT_TRUE(footer_shows(3));
    const auto page3 = page_rows();
    EXPECT_NE(page3, page4);

    // The light sheet, from the bars' light button; a tap beside its card
    // puts it away, the middle third the bars.
    ASSERT_TRUE(step(bars, "the middle third: the bars are up"));
    const std::size_t before_light = panel.update_count();
    light.open();
    ASSERT_TRUE(panel.wait_for_updates(before_light + 1));
    ASSERT_TRUE(glass_says({"Brightness", "Natural light"}));
    const auto brightness = [&] {
        static const std::regex percent("(\\d+)%");
        const std::string card = words({.region = e2e::Region{480, 295, 640, 75}, .psm = 7});
        std::smatch m;
        return std::regex_search(card, m, percent) ? std::stoi(m[1].str()) : -1;
    };
    int was = -1;
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return (was = brightness()) >= 0; }, 200ms))
        << words();
    const std::size_t before_brighter = panel.update_count();
    brighter.open();
    ASSERT_TRUE(panel.wait_for_updates(before_brighter + 1));
    int now = -1;
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return (now = brightness()) > was; }, 200ms))
        << "the card still says " << now << "%, as before the tap (" << was << "%)";
    const std::size_t before_beside = panel.update_count();
    beside.open();
    ASSERT_TRUE(panel.wait_for_updates(before_beside + 1));
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return !words().contains("Brightness"); }, 200ms))
        << "the light card stayed:\n"
        << words();
    const int away = count_said("the middle third: the bars are ");
    bars_away.open();
    ASSERT_TRUE(logged("the middle third: the bars are ", 60s, away + 1)) << said();
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == page3; }, 200ms))
        << "page 3 is not on the glass alone again";

    // The device turned to landscape, its buttons up: the page laid out
    // again at 1680 x 1264, standing upright for a reader holding it so
    // (a quarter turn from the portrait glass); the keys turn it there.
    const int turned = count_said("turned to a 1680x1264 surface");
    orvell_testing::spill(w.dir / "orientation", "landscape-buttons-up\n");
    ASSERT_TRUE(logged("turned to a 1680x1264 surface", 90s, turned + 1)) << said();
    std::string seen;
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return page_of(seen = footer(true)) > 0; }, 200ms))
        << seen;
    const int landscape_page = page_of(seen);
    ASSERT_TRUE(step(landscape_forward, "page " + std::to_string(landscape_page + 1) + ", turn "));
    ASSERT_TRUE(footer_shows(landscape_page + 1, true));
    ASSERT_TRUE(step(landscape_back, "page " + std::to_string(landscape_page) + ", turn "));
    ASSERT_TRUE(footer_shows(landscape_page, true));
    // Every update of the landscape page was drawn in the panel's scan.
    for (const auto& u : panel.updates()) EXPECT_EQ(u["rotate"], "0");

    // Back to portrait: the portrait page again.
    const int back = count_said("turned to a 1264x1680 surface");
    orvell_testing::spill(w.dir / "orientation", "portrait-right\n");
    ASSERT_TRUE(logged("turned to a 1264x1680 surface", 90s, back + 1)) << said();
    std::string f;
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return page_of(f = footer()) > 0; }, 200ms))
        << f;
    const int page = page_of(f);
    const auto rows = page_rows();

    // The stop: the page kept; the launcher's rotation given back.
    ASSERT_TRUE(stop());
    EXPECT_TRUE(said().contains("velmar-reader: asked to stop; saving the page and closing the book.")) << said();
    ASSERT_FALSE(panel.calls("put").empty());
    EXPECT_EQ(panel.calls("put").back()["rotate"], "3") << "the launcher's rotation was not put back";

    // Opened again: the same page, the same lines on it.
    ASSERT_TRUE(start(book));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    ASSERT_TRUE(footer_shows(page));
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == rows; }, 200ms))
        << "the reopened book shows other lines on page " << page;
    ASSERT_TRUE(stop());
    for (const auto& wt : panel.calls("wait")) EXPECT_EQ(wt["sent"], "yes") << "a wait for marker " << wt["marker"];
    EXPECT_TRUE(panel.calls("unknown").empty());
    EXPECT_TRUE(panel.calls("refused").empty());
}

// Books a reader cannot read right, made at test time by the tools. A PDF
// locked by a user password ends the start with the engine's sentence, and
// the glass keeps what the launcher left (no blank page), with nothing in
// the engine's cache. A book whose second page cannot be drawn shows that
// page with one line saying so and why, under its own number, and the next
// key goes on to page 3.
TEST_F(KoboReader, ALockedBookIsRefusedAndAnUndrawablePageSaysWhy) {
    if (!reader_test::make_hard_books(w.dir / "books")) GTEST_SKIP() << "mutool, qpdf and python3 make the books";
    shots_name = "kobo-hard-books";
    const fs::path locked = w.dir / "books/locked.pdf";
    const std::size_t before = panel.update_count();
    ASSERT_TRUE(launch(locked, Input({}), false));
    ASSERT_TRUE(reader.wait(90s)) << said();
    ASSERT_TRUE(WIFEXITED(reader.status)) << said();
    EXPECT_EQ(WEXITSTATUS(reader.status), 1) << said();
    const auto lines = orvell_testing::unstamped(said());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "velmar-reader: " + locked.string() + " would not open: cre_open_file_first: " +
                                reader_test::locked_sentence(locked) + " (CRE_ERR_FORMAT, -4)");
    EXPECT_EQ(panel.update_count(), before) << "the locked book put something on the glass";
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(w.dir / "state", ec))
        if (e.is_regular_file() && e.path().filename() != "fonts.manifest") {
            EXPECT_EQ(orvell_testing::slurp(e.path()).find("locked.pdf"), std::string::npos) << e.path();
        }

    struct Case {
        const char* book;
        const char* why;
    } cases[] = {{"huge-picture.cbz", "too large to decode"}, {"looping-tree.pdf", "damaged"}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        const fs::path gates = w.dir / ("gates-" + std::to_string(++run));
        fs::create_directories(gates);
        Input in(gates);
        const Gate to_two = in.key(kKeyForward);
        const Gate to_three = in.key(kKeyForward);
        ASSERT_TRUE(start(w.dir / "books" / c.book, in));
        ASSERT_TRUE(footer_shows(1));
        ASSERT_TRUE(step(to_two, "page 2, turn 1"));
        ASSERT_TRUE(footer_shows(2));
        ASSERT_TRUE(glass_says({"This page could not be drawn", c.why}));
        EXPECT_TRUE(said().contains("the engine could not draw this page")) << said();
        ASSERT_TRUE(step(to_three, "page 3, turn 2"));
        ASSERT_TRUE(footer_shows(3));
        EXPECT_FALSE(words().contains("could not be drawn")) << words();
        ASSERT_TRUE(stop());
    }
}

// A park and a wake under the launcher, after bare turns: the wake's frame
// is the page kept at the park, which the frame had to read back from the
// panel (the turns wrote their band into the panel alone). The glass shows
// the page turned to last, its lines and its footer, not an older page.
TEST_F(KoboReader, AParkAndAWakeAfterTurnsShowThePageTurnedToLast) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "the launcher here is a python3 script";
    const fs::path book = book_copy(fs::path(ORVELL_TESTDATA) / "books/sample-calibre.epub", "book.epub");
    Input in(w.dir.path);
    const Gate next = in.tap(kNext);
    const Gate again = in.tap(kNext);
    const Gate third = in.tap(kNext);
    ASSERT_TRUE(start(book, in, true));
    ASSERT_TRUE(footer_shows(1));
    ASSERT_TRUE(step(next, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    const auto page2 = page_rows();
    ASSERT_TRUE(step(again, "page 3, turn 2"));
    ASSERT_TRUE(step(third, "page 4, turn 3"));
    ASSERT_TRUE(footer_shows(4));
    const auto page4 = page_rows();
    ASSERT_NE(page4, page2);

    // Nothing ignored came down to the reader from the launcher.
    {
        std::ifstream status("/proc/" + std::to_string(reader_pid) + "/status");
        std::string line, ignored;
        while (std::getline(status, line))
            if (line.starts_with("SigIgn:")) ignored = line.substr(7);
        const unsigned long long mask = std::stoull(ignored, nullptr, 16);
        EXPECT_EQ(mask & ((1ull << (SIGINT - 1)) | (1ull << (SIGQUIT - 1))), 0u) << ignored;
    }
    ASSERT_EQ(::kill(reader_pid, SIGUSR1), 0);
    ASSERT_TRUE(logged("this page is kept in the panel's own layout for the wake")) << said();
    // The launcher above it was told the panel is free.
    EXPECT_TRUE(said().contains("and the launcher was told")) << said();
    EXPECT_TRUE(orvell_testing::within(10s, [&] { return fs::exists(w.dir / "launcher.told"); }));
    const std::size_t before = panel.update_count();
    ASSERT_EQ(::kill(reader_pid, SIGUSR2), 0);
    ASSERT_TRUE(logged("this page is the wake's frame, blitted rather than rendered")) << said();
    ASSERT_TRUE(panel.wait_for_updates(before + 1));
    EXPECT_EQ(page_rows(), page4) << "the wake showed other lines than page 4's";
    EXPECT_TRUE(footer_shows(4));

    ASSERT_EQ(::kill(reader_pid, SIGTERM), 0);
    ASSERT_TRUE(reader.wait(60s)) << "the stop was not answered:\n" << said();
    EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
}

// Every second turn flashes. A flashing bare turn after a plain one is sent
// only what changed around the page, the panel holding the rest already:
// the glass shows each page's own number on its footer and its own lines,
// and the page turned back to shows the lines it showed before.
TEST_F(KoboReader, FlashingTurnsAmongBareOnesShowEachPagesOwnNumber) {
    const fs::path book = book_copy(fs::path(ORVELL_TESTDATA) / "books/sample-calibre.epub", "book.epub");
    fs::create_directories(w.dir / "state");
    std::ofstream(w.dir / "state" / "reader.conf") << "refresh=2\n";
    Input in(w.dir.path);
    const Gate turns[] = {in.tap(kNext), in.tap(kNext), in.tap(kNext), in.tap(kNext), in.tap(kPrevious)};
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(footer_shows(1));
    std::vector<std::vector<std::uint8_t>> rows;
    for (int page = 2; page <= 5; ++page) {
        const bool flashes = page % 2 == 1;
        const std::string line = "page " + std::to_string(page) + ", turn " + std::to_string(page - 1) + ", ";
        ASSERT_TRUE(step(turns[page - 2], line));
        const std::string all = said();
        const auto at = all.rfind(line);
        const std::string said_line = all.substr(at, all.find('\n', at) - at);
        EXPECT_EQ(said_line.contains("(flashed, every 2 pages)"), flashes) << said_line;
        ASSERT_TRUE(footer_shows(page));
        rows.push_back(page_rows());
        if (page > 2) {
            EXPECT_NE(rows.back(), rows[rows.size() - 2]) << "page " << page << " shows the lines before it";
        }
    }
    // Back from 5 to 4 (turn 5, plain), then the rows of page 4 as before.
    ASSERT_TRUE(step(turns[4], "page 4, turn 5, "));
    ASSERT_TRUE(footer_shows(4));
    EXPECT_EQ(page_rows(), rows[2]) << "page 4 shows other lines than it did";
    ASSERT_TRUE(stop());
}

// The place a stop leaves, in each format the Kobo is given: the book on
// page 5, a stop, the book opened again; the glass shows page 5 and its
// lines.
struct Format {
    const char* name;
    const char* file;  // under testdata/books, or made from it by calibre when convert is set
    const char* convert;
};

// The case as ctest lists it.
void PrintTo(const Format& f, std::ostream* os) { *os << f.name; }

class KoboPlace : public KoboReader, public ::testing::WithParamInterface<Format> {};

TEST_P(KoboPlace, AStopOnPageFiveOpensAgainOnPageFive) {
    const Format& f = GetParam();
    shots_name = std::string("kobo-") + f.name;
    const fs::path source = fs::path(ORVELL_TESTDATA) / "books" / f.file;
    fs::path book;
    if (*f.convert) {
        if (!orvell_testing::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
        book = w.dir / (std::string("book.") + f.convert);
        ASSERT_TRUE(orvell_testing::run("ebook-convert " + orvell_testing::sh(source.string()) + " " +
                                        orvell_testing::sh(book.string()) + " >/dev/null 2>&1"))
            << f.name;
    } else {
        book = book_copy(source, std::string("book.") + fs::path(f.file).extension().string().substr(1));
    }
    Input in(w.dir.path);
    std::vector<Gate> keys;
    for (int i = 0; i < 4; ++i) keys.push_back(in.key(kKeyForward));
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(footer_shows(1));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step(keys[std::size_t(i)], "page " + std::to_string(i + 2) + ", turn "));
    ASSERT_TRUE(footer_shows(5));
    const std::string total = std::regex_replace(footer(), std::regex(".*OF ?(\\d+).*"), "$1");
    const auto rows = page_rows();
    ASSERT_TRUE(stop());

    ASSERT_TRUE(start(book));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    std::string seen;
    EXPECT_TRUE(footer_shows(5, false, &seen));
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == rows; }, 200ms))
        << "the reopened " << f.name << " shows other lines than page 5 showed (footer \"" << seen << "\", was 5 of "
        << total << ")";
}

INSTANTIATE_TEST_SUITE_P(Formats, KoboPlace,
                         ::testing::Values(Format{"Epub", "sample-calibre.epub", ""},
                                           Format{"Mobi", "sample-calibre.epub", "mobi"},
                                           Format{"Azw3", "sample-calibre.epub", "azw3"},
                                           Format{"Fb2", "sample.fb2", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain text in a code page or in marked UTF-16, made by iconv, or of
// 10 MB on one line, opened by the reading mode: the log says which
// encoding was taken, and the first page on the glass reads as the text's
// own words in its language (not the replacement marks of bytes read in the
// wrong encoding).
class KoboText : public KoboReader, public ::testing::WithParamInterface<reader_test::CodedText> {};

TEST_P(KoboText, TheFirstPageShowsTheTextsOwnWords) {
    const reader_test::CodedText& c = GetParam();
    if (*c.iconv && !orvell_testing::have("iconv")) GTEST_SKIP() << "iconv makes the text";
    if (!reader_test::can_read(c)) GTEST_SKIP() << "tesseract's " << c.lang << " model reads the page";
    shots_name = std::string("kobo-") + c.name;
    const auto book = reader_test::make_coded_text(w.dir.path, c);
    ASSERT_TRUE(book) << "iconv would not make " << c.file;
    ASSERT_TRUE(start(*book));
    EXPECT_TRUE(logged(reader_test::taken_line(c))) << said();
    ASSERT_TRUE(footer_shows(1));
    std::string seen, missing;
    EXPECT_TRUE(orvell_testing::within(
        60s,
        [&] {
            seen = words({.region = e2e::Region{0, 150, W, H - 300}, .psm = 6, .lang = c.lang});
            return (missing = reader_test::missing_from(seen, c)).empty();
        },
        200ms))
        << "the first page lacks:\n"
        << missing << "it read:\n"
        << seen;
    ASSERT_TRUE(stop());
}

INSTANTIATE_TEST_SUITE_P(Texts, KoboText, ::testing::ValuesIn(reader_test::coded_texts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

constexpr int kLongBookParts = 600;
constexpr const char* kCounted = " pages in ";  // "... laid out to N pages in T ms, ..."

// Where in this run's log a text first stands (npos when not there).
std::size_t first_at(const std::string& log, const std::string& text) { return log.find(text); }

// The page keys and the bars are served while a big book is counted: a
// forward key after the first frame turns to page 2 before the count has
// ended, the middle third brings the bars up, and once counted the book is
// still on page 2, which a stop then saves.
TEST_F(KoboReader, ABigBookTurnsAndShowsItsBarsWhileItIsCounted) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    const fs::path book = reader_test::long_book(w.dir.path, kLongBookParts);
    ASSERT_FALSE(book.empty());
    Input in(w.dir.path);
    const Gate forward = in.key(kKeyForward);
    const Gate bars = in.tap(kMiddle);
    const Gate bars_away = in.tap(kMiddle);
    ASSERT_TRUE(start_held(book, in));
    ASSERT_TRUE(held_step(forward, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    ASSERT_TRUE(held_step(bars, "the middle third: the bars are up"));
    let_go();
    ASSERT_TRUE(logged(kCounted, 300s)) << said();
    const std::string all = said();
    EXPECT_LT(first_at(all, "page 2, turn 1"), first_at(all, kCounted)) << all;
    EXPECT_LT(first_at(all, "the middle third: the bars are up"), first_at(all, kCounted)) << all;
    ASSERT_TRUE(step(bars_away, "the middle third: the bars are away"));
    ASSERT_TRUE(footer_shows(2));
    ASSERT_TRUE(stop());
    EXPECT_TRUE(said().contains("saving the page and closing the book")) << said();
}

// The keys are served while a long contents list is read after the count,
// each entry placed on its page: a forward key pressed once the book is
// counted turns to page 2 before the contents are read (10,000 entries at the
// Kobo's page size take seconds, where a step of the loop is a few tens of
// milliseconds), and the contents then read to their end in parts between
// the loop's turns.
TEST_F(KoboReader, AKeyWhileALongContentsListIsReadTurnsThePage) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    const fs::path book = reader_test::long_contents_book(w.dir.path, 10000);
    ASSERT_FALSE(book.empty());
    Input in(w.dir.path);
    const Gate forward = in.key(kKeyForward);
    // Held from its first turn while the touches wait out their start (a
    // book counted quickly has its contents read by then), then let go
    // until the count says it is done and held at once, before the
    // contents are more than begun: they are read only while the key's
    // step lets the reader run.
    ASSERT_TRUE(start_held(book, in));
    orvell_testing::let_go(held);
    ASSERT_TRUE(logged(kCounted, 300s)) << said();
    ASSERT_TRUE(orvell_testing::hold(held)) << said();
    ASSERT_TRUE(held_step(forward, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    let_go();
    constexpr const char* kRead = "10000 entries in the table of contents";
    ASSERT_TRUE(logged(kRead, 300s)) << said();
    const std::string all = said();
    EXPECT_LT(first_at(all, "page 2, turn 1"), first_at(all, kRead)) << all;
    EXPECT_TRUE(all.contains("the contents were read in ")) << all;
    ASSERT_TRUE(footer_shows(2));
    ASSERT_TRUE(stop());
}

// The place files a reading left (its position, reading record) under the
// world's folders.
std::vector<fs::path> saved_places(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == ".pos" || e.path().extension() == ".read") out.push_back(e.path());
    return out;
}

// The files of the reader's own folders (its data, its state with the
// engine's cache, its notes), each with its bytes: what a run wrote there.
std::map<fs::path, std::string> reader_files(const fs::path& dir) {
    std::map<fs::path, std::string> out;
    for (const char* folder : {"readerdata", "state", "notes"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir / folder, ec))
            if (e.is_regular_file(ec)) out[e.path().lexically_relative(dir)] = orvell_testing::slurp(e.path());
    }
    return out;
}
// The files of after that are new or differ from before.
std::vector<fs::path> written_since(const std::map<fs::path, std::string>& before,
                                    const std::map<fs::path, std::string>& after) {
    std::vector<fs::path> out;
    for (const auto& [path, bytes] : after)
        if (const auto was = before.find(path); was == before.end() || was->second != bytes) out.push_back(path);
    return out;
}

// A stop while a big book is counted is answered at once, status 0, within
// the session's grace, whatever the reader was doing: at the first frame,
// after a turn, with the bars up, parked for a sleep after a turn. The count
// is given up (it never says the book's pages), and of what a stop saves
// only the place is known: the page turned to is saved, in the position
// file alone (no reading record, sitting, face, cache entry or Home record,
// which need the book counted), and the book opens again on that page with
// its lines. Nothing turned, nothing is written.
TEST_F(KoboReader, AStopWhileABigBookIsCountedEndsAtOnceAndKeepsThePageTurnedTo) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book and the launcher";
    const fs::path book = reader_test::long_book(w.dir.path, kLongBookParts);
    ASSERT_FALSE(book.empty());
    struct Moment {
        const char* name;
        const char* key;
        bool turned, bars, parked;
        bool back_after_wake;  // woken, and turned back to the first page
        int page;              // the page it opens on again
    };
    // The start's own files (the engine's cache index, the fonts' manifest)
    // are written by the first: the stop at the first frame comes last.
    const Moment moments[] = {{"a turn", "turn", true, false, false, false, 2},
                              {"the bars", "bars", true, true, false, false, 2},
                              {"a park", "park", true, false, true, false, 2},
                              {"a park, a wake and a turn back to the first page", "back", true, false, true, true, 1},
                              {"the first frame", "frame", false, false, false, false, 1}};
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        // Each moment from the book's beginning: the place the one before
        // saved is taken away.
        for (const fs::path& p : saved_places(w.dir.path)) fs::remove(p);
        fs::create_directories(w.dir.path / m.key);
        Input in(w.dir.path / m.key);
        const Gate forward = in.key(kKeyForward);
        const Gate bars = in.tap(kMiddle);
        const Gate power = in.power();
        const Gate back = in.key(kKeyBack);
        auto before = reader_files(w.dir.path);
        std::vector<std::uint8_t> rows;
        // The reader held from its first frame on, let go only for each
        // step's line: the count is never done before the stop.
        ASSERT_TRUE(start_held(book, in, m.parked));
        if (m.turned) {
            // What the start wrote is the start's.
            before = reader_files(w.dir.path);
            ASSERT_TRUE(held_step(forward, "page 2, turn 1"));
            ASSERT_TRUE(footer_shows(2));
            rows = page_rows();
            if (m.bars) {
                ASSERT_TRUE(held_step(bars, "the middle third: the bars are up"));
            }
            if (m.parked) {
                ASSERT_TRUE(held_step(power, "the panel is free (sleep)"));
            }
            // The park saved page 2; the stop saves the first page, which
            // the reader opened on.
            if (m.back_after_wake) {
                const std::size_t updates = panel.update_count();
                ASSERT_EQ(::kill(reader_pid, SIGUSR2), 0);
                orvell_testing::let_go(held);
                ASSERT_TRUE(logged("this page is the wake's frame")) << said();
                ASSERT_TRUE(orvell_testing::hold(held));
                ASSERT_TRUE(panel.wait_for_updates(updates + 1));
                ASSERT_TRUE(held_step(back, "page 1, turn "));
                ASSERT_TRUE(footer_shows(1));
                rows = page_rows();
            }
        }
        const auto asked = std::chrono::steady_clock::now();
        reader.signal(SIGTERM);
        let_go();
        // The session kills what has not ended five seconds after its stop.
        ASSERT_TRUE(reader.wait(5s)) << "the stop was not answered within the grace:\n" << said();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        RecordProperty(std::string("stop_ms_at_") + m.key, static_cast<int>(took.count()));
        EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
        EXPECT_FALSE(said().contains(kCounted)) << "the count ended before the stop came:\n" << said();
        const std::vector<fs::path> written = written_since(before, reader_files(w.dir.path));
        if (!m.turned) {
            EXPECT_EQ(written, std::vector<fs::path>{}) << said();
            continue;
        }
        // The book's position file, once; besides it only what a park
        // writes whatever the book (the word the panel went back with, the
        // configuration), when it differs from what an earlier one wrote.
        EXPECT_EQ(std::ranges::count_if(written, [](const fs::path& p) { return p.extension() == ".pos"; }), 1)
            << ::testing::PrintToString(written) << "\n"
            << said();
        for (const fs::path& p : written) {
            const bool parks = p.filename() == "panel" || p.filename() == "reader.conf";
            EXPECT_TRUE(p.extension() == ".pos" || (m.parked && parks)) << p << " was written\n" << said();
        }

        ASSERT_TRUE(start(book));
        EXPECT_TRUE(logged("resuming where it was left")) << said();
        EXPECT_TRUE(footer_shows(m.page));
        EXPECT_TRUE(orvell_testing::within(
            60s, [&] { return page_rows() == rows; }, 200ms))
            << "the book opened again on other lines than the page turned to before the stop";
        ASSERT_TRUE(stop());
    }
}

// The power key under a launcher while a big book is counted gives the
// panel back for a sleep at once; the count goes on behind the park, and
// after the wake the page is the one turned to, in the counted book, which
// a stop then saves: the book opens again on page 2 with its lines.
TEST_F(KoboReader, ThePowerKeyWhileABigBookIsCountedSleepsAtOnce) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book and the launcher";
    const fs::path book = reader_test::long_book(w.dir.path, kLongBookParts);
    ASSERT_FALSE(book.empty());
    Input in(w.dir.path);
    const Gate forward = in.key(kKeyForward);
    const Gate power = in.power();
    ASSERT_TRUE(start_held(book, in, true));
    ASSERT_TRUE(held_step(forward, "page 2, turn 1"));
    ASSERT_TRUE(held_step(power, "the panel is free (sleep)"));
    EXPECT_TRUE(orvell_testing::within(10s, [&] { return fs::exists(w.dir / "launcher.told"); }));
    {
        const std::string all = said();
        EXPECT_LT(first_at(all, "the panel is free (sleep)"), first_at(all, kCounted)) << all;
        EXPECT_TRUE(all.contains("this book is still being counted")) << all;
    }
    ASSERT_EQ(::kill(reader_pid, SIGUSR2), 0);
    let_go();
    ASSERT_TRUE(logged("this page is the wake's frame")) << said();
    ASSERT_TRUE(logged(kCounted, 300s)) << said();
    ASSERT_TRUE(footer_shows(2));
    const auto rows = page_rows();
    // The park saved page 2 already: what is on file now is the stop's own.
    for (const fs::path& p : saved_places(w.dir.path)) fs::remove(p);
    ASSERT_EQ(::kill(reader_pid, SIGTERM), 0);
    ASSERT_TRUE(reader.wait(60s)) << "the stop was not answered:\n" << said();
    EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
    ASSERT_FALSE(saved_places(w.dir.path).empty()) << said();
    ASSERT_TRUE(start(book));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    EXPECT_TRUE(footer_shows(2));
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == rows; }, 200ms))
        << "the book opened again on other lines than page 2's";
    ASSERT_TRUE(stop());
}

// The text lines of a page as the glass shows them: the runs of rows that
// hold ink, each at least a few rows tall.
int text_lines(const std::vector<std::uint8_t>& rows, int width) {
    int lines = 0, run = 0;
    for (std::size_t y = 0; y * std::size_t(width) < rows.size(); ++y) {
        const auto row = rows.begin() + std::ptrdiff_t(y * std::size_t(width));
        const bool ink = std::any_of(row, row + width, [](std::uint8_t g) { return g < 128; });
        if (ink) {
            ++run;
        } else {
            lines += run >= 4;
            run = 0;
        }
    }
    return lines + (run >= 4);
}

// Two fingers on a page of text, as a person pinches: a slow pinch out in
// the page's middle third whose second finger lands a quarter second after
// the first and lifts well before it (each finger 5 px a quarter second or
// so, 300 px apart to 330), then a quick pinch back whose first finger lifts
// well before the second. Each pinch changes the type's size and nothing
// else: no long press (the fingers stay still longer than a hold), no tap,
// no turn, no bars; the page holds the place read before it, and once the
// size is back the glass shows that page's lines as they were. A finger
// held alone still selects its word.
TEST_F(KoboReader, APinchChangesTheSizeAloneAndAHeldFingerStillSelectsItsWord) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    // Pages of plain text, each line broken where the size breaks it.
    const fs::path book = reader_test::long_book(w.dir.path, 2);
    ASSERT_FALSE(book.empty());
    Input in(w.dir.path);
    const Gate forward = in.key(kKeyForward);
    // A step for each 5 % of the distance the first pinch event found: out
    // from 300 to 330, two steps; back from 320 (the first move, since the
    // fingers landing together are one finger in their first frame) to
    // 290, two steps.
    const Gate out = in.tap("485,900;470,900@0,1.5|785,900;800,900@0.25,1.1");
    const Gate back = in.tap("470,900;490,900@0,0.3|800,900;780,900@0,0.8");
    // "lantern", in page 2's ninth line.
    const Gate held = in.tap("764,886@0,1.4");
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(logged(kCounted, 300s)) << said();
    ASSERT_TRUE(step(forward, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    const auto before = page_rows();
    const int lines_before = text_lines(before, W);
    ASSERT_GT(lines_before, 10);
    const std::string first_line = words({.region = e2e::Region{0, 215, W, 80}, .psm = 7});

    // A pinch through its gate, which makes `steps` size steps (a line
    // each): done once the relayout its last step began has ended, which its
    // own line after that step's says; a relayout of an earlier step (or of
    // the pinch before) may end before it or be begun again by it, so no
    // count of relayout lines tells. The step it ended on, or -1.
    constexpr const char* kStep = "is font size step ";
    constexpr const char* kRelaid = "velmar-reader: laid out again at ";
    const auto pinched = [&](const Gate& g, const char* what, int steps) {
        SCOPED_TRACE(what);
        const int before = count_said(kStep);
        const std::size_t updates = panel.update_count();
        g.open();
        if (!logged(kStep, 60s, before + steps)) {
            ADD_FAILURE() << "the pinch made " << count_said(kStep) - before << " size step(s), not " << steps
                          << ":\n"
                          << said();
            return -1;
        }
        const std::size_t last = said().rfind(kStep);
        if (!orvell_testing::within(60s, [&] { return said().find(kRelaid, last) != std::string::npos; })) {
            ADD_FAILURE() << "the relayout of the pinch's last size never ended:\n" << said();
            return -1;
        }
        EXPECT_TRUE(panel.wait_for_updates(updates + 1));
        EXPECT_EQ(count_said(kStep), before + steps) << said();
        return std::atoi(said().c_str() + last + std::strlen(kStep));
    };
    const int grown = pinched(out, "out", 2);
    ASSERT_GE(grown, 0);
    // The out's first step (the first the log names) is one above the size
    // the page had.
    const std::string outs = said();
    const int had = std::atoi(outs.c_str() + outs.find(kStep) + std::strlen(kStep)) - 1;
    EXPECT_EQ(grown, had + 2) << outs;
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return text_lines(page_rows(), W) < lines_before; }, 200ms))
        << "the pinch out left " << text_lines(page_rows(), W) << " lines on the page, as before";
    // The place read: the first line of page 2 is on the page now shown.
    {
        const std::string now = words();
        int found = 0, tried = 0;
        std::istringstream first(first_line);
        for (std::string word; first >> word;)
            if (word.size() > 3 && tried < 4) {
                ++tried;
                found += now.find(word) != std::string::npos;
            }
        EXPECT_GT(tried, 0) << first_line;
        EXPECT_GE(found * 2, tried) << "page 2's first line \"" << first_line << "\" is not on the page:\n" << now;
    }
    ASSERT_EQ(pinched(back, "back", 2), had) << "the pinch back did not bring the size back:\n" << said();
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == before; }, 200ms))
        << "with the size back the glass shows other lines than page 2 did:\n"
        << said();
    EXPECT_FALSE(words().contains("Highlight")) << words();

    // The held finger comes after every record of the pinches, so what they
    // made is in the log before its long press.
    held.open();
    ASSERT_TRUE(logged("a long press at 764,886")) << said();
    EXPECT_TRUE(said().contains("a long press at 764,886: \"lantern\", 1 line(s)")) << said();
    EXPECT_TRUE(glass_says({"Highlight", "Add Note"}));
    const std::string all = said();
    const std::string pinches = all.substr(0, all.find("a long press at 764,886"));
    for (const char* none :
         {"a long press at", "the middle third: the bars are", "page 3, turn", "page 1, turn", "link at "})
        EXPECT_FALSE(pinches.contains(none)) << "a pinch made \"" << none << "\":\n" << pinches;
    EXPECT_EQ(count_said(kStep), 4) << all;
    ASSERT_TRUE(stop());
}

// A reader killed on the Kobo (SIGKILL: no exit of its own) leaves the
// kernel in the panel's scan, with the launcher's portrait never put back.
// The next start, and the one after that one's clean stop, still take a tap
// on the page's right third as the right third: the page turns, and the
// bars stay away.
TEST_F(KoboReader, AfterAKilledReaderTwoStartsTurnThePageOnTheRightThird) {
    const fs::path book = book_copy(fs::path(ORVELL_TESTDATA) / "books/sample-calibre.epub", "book.epub");
    ASSERT_TRUE(start(book));
    const auto opens = panel.calls("open");
    ASSERT_FALSE(opens.empty());
    const pid_t killed = std::stoi(opens.back()["pid"]);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(reader.wait(60s)) << said();
    ASSERT_FALSE(panel.calls("put").empty());
    ASSERT_EQ(panel.calls("put").back()["rotate"], "0") << "the killed reader's rotation was put back";

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run) + " after the kill");
        const fs::path gates = w.dir / ("after-kill-" + std::to_string(run));
        fs::create_directories(gates);
        Input in(gates);
        const Gate next = in.tap(kNext);
        const std::size_t puts = panel.calls("put").size();
        ASSERT_TRUE(start(book, in));
        // The page it opens on, and the turn from it: the first open after
        // the kill is at the beginning (the killed one saved nothing), the
        // second where the first's stop left it.
        const int page = run;
        ASSERT_TRUE(footer_shows(page));
        ASSERT_TRUE(step(next, "page " + std::to_string(page + 1) + ", turn 1"));
        ASSERT_TRUE(footer_shows(page + 1));
        EXPECT_FALSE(said().contains("the middle third: the bars are")) << said();
        ASSERT_TRUE(stop());
        // It found the scan and left it so: nothing to turn, nothing to put
        // back.
        EXPECT_EQ(panel.calls("put").size(), puts);
    }
}

// The bars' search button, the first remembered search on the search sheet
// and the sheet's back arrow, on the Kobo's portrait window.
constexpr const char* kSearchButton = "1166,1596";
constexpr const char* kFirstRecent = "400,426";
constexpr const char* kSheetBack = "80,81";
// A word the book lacks.
constexpr const char* kLacking = "zqxjkvw";
// A book counted for seconds, whose text takes a second or two to search
// alone, and three or more times that beside the count's steps.
constexpr int kSearchedParts = 3000;

// A search for a word the book lacks goes on a slice a turn while a big
// book is counted, and gives way to the person: the sheet's back arrow puts
// the sheet away and a page key then turns the page, read on the glass,
// while it runs (checked: it says it is over only later, or never); SIGTERM
// into it ends the reader at once with status 0, the page turned to saved
// whole and the book opening there again.
TEST_F(KoboReader, AKeyAndAStopDuringASearchForAWordTheBookLacks) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    const fs::path book = reader_test::long_book(w.dir.path, kSearchedParts);
    ASSERT_FALSE(book.empty());
    fs::create_directories(w.dir / "state");
    orvell_testing::spill(w.dir / "state" / "reader.conf", std::string("recent-search=") + kLacking + "\n");
    Input in(w.dir.path);
    const Gate bars = in.tap(kMiddle);
    const Gate sheet = in.tap(kSearchButton);
    const Gate recent = in.tap(kFirstRecent);
    const Gate back = in.tap(kSheetBack);
    const Gate forward = in.key(kKeyForward);
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(footer_shows(1));
    const auto first = page_rows();
    ASSERT_TRUE(step(bars, "the middle third: the bars are up"));
    ASSERT_TRUE(step(sheet, "the search sheet is up"));
    ASSERT_TRUE(step(recent, std::string("searching this book for \"") + kLacking + "\""));
    // The back arrow: the sheet's grey backdrop, left of its panel, gives
    // way to the page's white margin.
    const auto sheet_shown = [&] {
        const auto g = panel.grey();
        return g.size() < std::size_t{W} * H || g[std::size_t{H / 2} * W + 10] < 160;
    };
    ASSERT_TRUE(sheet_shown()) << "the search sheet is not on the glass";
    back.open();
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return !sheet_shown(); }, 20ms))
        << "the back arrow left the sheet on the glass:\n"
        << said();
    ASSERT_TRUE(step(forward, "page 2, turn 1"));
    // The stop at once, the search still going: what the glass shows is
    // read after it, as the leave draws nothing.
    const auto asked = std::chrono::steady_clock::now();
    reader.signal(SIGTERM);
    ASSERT_TRUE(reader.wait(5s)) << "the stop was not answered within the grace:\n" << said();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    RecordProperty("stop_ms_in_a_search", static_cast<int>(took.count()));
    EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
    const std::string all = said();
    const std::string done = std::string("\"") + kLacking + "\": 0 match(es)";
    EXPECT_FALSE(all.contains(done)) << "the search ended before the key and the stop came:\n" << all;
    EXPECT_TRUE(all.contains("asked to stop")) << all;
    for (const auto& [path, bytes] : reader_files(w.dir.path))
        EXPECT_FALSE(path.filename().string().contains(".~")) << path << " is a write the stop left half done";
    // The page turned under the bars, and no sheet over it.
    const std::string seen = words();
    EXPECT_FALSE(seen.contains("Search")) << "the sheet stayed on the glass:\n" << seen;
    EXPECT_NE(page_rows(), first) << "the first page is still on the glass";

    // Whole: the book opens again on the page turned to.
    ASSERT_TRUE(start(book));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    EXPECT_TRUE(footer_shows(2));
    ASSERT_TRUE(stop());
}

namespace {

// The toolbar's Aa button (247 from the right) and the font size's plus and
// minus on its card (the card from y 159, the row 149 into it, the plus 135
// from the right, the minus 844 left of the plus), and the page slider's
// track near its end (the track from x 152 to 154 short of the right edge,
// its line 168 above the bottom).
constexpr const char* kAa = "1017,108";
constexpr const char* kSizePlus = "1175,352";
constexpr const char* kSizeMinus = "420,352";
constexpr const char* kSliderNearTheEnd = "1062,1512";
constexpr const char* kLaidOutAgain = "the page holding the place read is laid out again at ";
constexpr const char* kRelayoutCounted = "the book is laid out again to ";
constexpr const char* kStartEnded = "the start's end went in ";

// Temporaries a writer killed or cut short would leave (write_whole's
// "{name}.~{pid}-{n}.new") in the reader's folders.
std::vector<fs::path> temporaries(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const char* folder : {"readerdata", "state", "notes"}) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(dir / folder, ec))
            if (e.path().filename().string().find(".~") != std::string::npos) out.push_back(e.path());
    }
    return out;
}

}  // namespace

// A type size step lays out the chapter holding the place read at once and
// counts the rest between the loop's turns (here it comes while the book's
// own count goes on, which it begins again at the new size): a key then
// turns within the chapter shown, and a stop after that turn, the rest
// still being counted, ends the reader at once, status 0, with its files
// whole: it opens again on the page turned to, at the new size. There a
// size back, stopped the moment its first page is on the glass, ends the
// same way. The book's count (1,500 parts) outlasts the
// taps and the key through the testbed's replay many times over, and the
// test checks that it did; the glass is read once the reader has ended (it
// keeps the last frame).
TEST_F(KoboReader, ARelayoutShowsItsPlaceAtOnceAndAKeyAndAStopAreServedWhileTheRestIsCounted) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    const fs::path book = reader_test::long_book(w.dir.path, 1500);
    ASSERT_FALSE(book.empty());
    fs::create_directories(w.dir.path / "first");
    Input in(w.dir.path / "first");
    const Gate bars = in.tap(kMiddle);
    const Gate aa = in.tap(kAa);
    const Gate plus = in.tap(kSizePlus);
    const Gate beside = in.tap(kBesideTheCard);
    const Gate bars_away = in.tap(kMiddle);
    const Gate forward = in.key(kKeyForward);
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(step(bars, "the middle third: the bars are up"));
    const std::size_t before_card = panel.update_count();
    aa.open();
    ASSERT_TRUE(panel.wait_for_updates(before_card + 1));
    ASSERT_TRUE(step(plus, kLaidOutAgain));
    // "page P of the N of its chapter on the glass": laid out alone.
    int page = 0;
    {
        const std::string all = said();
        const auto at = all.rfind(kLaidOutAgain);
        const std::string line = all.substr(at, all.find('\n', at) - at);
        static const std::regex shown(": page ([0-9]+) of the ([0-9]+) of its chapter on the glass");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(line, m, shown))
            << "the relayout was not laid out at its chapter alone: " << line;
        page = std::stoi(m[1]);
        ASSERT_LT(page, std::stoi(m[2])) << "the page is its chapter's last: " << line;
    }
    // The card and the bars away, then the key.
    const std::size_t before_beside = panel.update_count();
    beside.open();
    ASSERT_TRUE(panel.wait_for_updates(before_beside + 1));
    ASSERT_TRUE(step(bars_away, "the middle third: the bars are away"));
    const auto before_turn = page_rows();
    ASSERT_TRUE(step(forward, "page " + std::to_string(page + 1) + ", turn "));

    // The stop, the rest still being counted.
    const auto asked = std::chrono::steady_clock::now();
    reader.signal(SIGTERM);
    ASSERT_TRUE(reader.wait(5s)) << "the stop was not answered within the grace:\n" << said();
    RecordProperty(
        "stop_ms_in_a_relayout",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()));
    EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
    EXPECT_FALSE(said().contains(kRelayoutCounted)) << "the relayout's count ended before the key:\n" << said();
    EXPECT_TRUE(said().contains("The book was being laid out again, so its place and its sitting are saved")) << said();
    EXPECT_EQ(temporaries(w.dir.path), std::vector<fs::path>{});
    // The turn on the glass: the next page of the chapter, its own lines.
    ASSERT_TRUE(footer_shows(page + 1));
    const auto turned_rows = page_rows();
    EXPECT_NE(turned_rows, before_turn);

    // Opened again at the new size on the page turned to; counted, a size
    // back there, stopped as soon as it shows its page.
    fs::create_directories(w.dir.path / "second");
    Input again(w.dir.path / "second");
    const Gate bars_again = again.tap(kMiddle);
    const Gate aa_again = again.tap(kAa);
    const Gate minus = again.tap(kSizeMinus);
    ASSERT_TRUE(start(book, again));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    ASSERT_TRUE(footer_shows(page + 1));
    EXPECT_TRUE(orvell_testing::within(
        60s, [&] { return page_rows() == turned_rows; }, 200ms))
        << "the book opened again on other lines than the page turned to in the relayout";
    ASSERT_TRUE(step(bars_again, "the middle third: the bars are up"));
    const std::size_t before_second_card = panel.update_count();
    aa_again.open();
    ASSERT_TRUE(panel.wait_for_updates(before_second_card + 1));
    ASSERT_TRUE(step(minus, kLaidOutAgain));
    const auto stopped = std::chrono::steady_clock::now();
    reader.signal(SIGTERM);
    ASSERT_TRUE(reader.wait(5s)) << "the stop was not answered within the grace:\n" << said();
    RecordProperty(
        "stop_ms_at_a_relayouts_start",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count()));
    EXPECT_TRUE(WIFEXITED(reader.status) && WEXITSTATUS(reader.status) == 0) << reader.status << "\n" << said();
    EXPECT_FALSE(said().contains(kRelayoutCounted)) << said();
    EXPECT_EQ(temporaries(w.dir.path), std::vector<fs::path>{});
    ASSERT_TRUE(start(book));
    EXPECT_TRUE(logged("resuming where it was left")) << said();
    std::string seen;
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return page_of(seen = footer()) > 0; }, 200ms))
        << seen;
    ASSERT_TRUE(stop());
}

// The slider let go near its end while a big book is counted from its
// first frame: the page at that share of the book is not known yet, so the
// bars' chapter row says where the book is going, and the jump is taken
// the moment the count has come to it, onto the page the slider named in
// the whole book. The test checks that the slider came before the count's
// end.
TEST_F(KoboReader, TheSliderLetGoWhileTheBookIsCountedLandsWhereItPointsOnceCounted) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    // Counted for seconds: the two taps come long before its end.
    const fs::path book = reader_test::long_book(w.dir.path, 1500);
    ASSERT_FALSE(book.empty());
    Input in(w.dir.path);
    const Gate bars = in.tap(kMiddle);
    const Gate slider = in.tap(kSliderNearTheEnd);
    const Gate bars_away = in.tap(kMiddle);
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(step(bars, "the middle third: the bars are up"));
    ASSERT_TRUE(step(slider, "% of the book waits for the count to come to it"));
    ASSERT_TRUE(glass_says({"Going to"})) << said();
    ASSERT_TRUE(logged("jumped to page ", 300s)) << said();
    const std::string all = said();
    EXPECT_LT(first_at(all, "% of the book waits for the count"), first_at(all, kCounted)) << all;
    static const std::regex jumped("jumped to page ([0-9]+) of ([0-9]+)");
    std::smatch m;
    const std::string tail = all.substr(first_at(all, "jumped to page "));
    ASSERT_TRUE(std::regex_search(tail, m, jumped)) << tail;
    const int page = std::stoi(m[1]), pages = std::stoi(m[2]);
    EXPECT_GT(page, pages * 9 / 10) << "the slider pointed near the book's end";
    static const std::regex counted("laid out to ([0-9]+) pages in");
    ASSERT_TRUE(std::regex_search(all, m, counted)) << all;
    EXPECT_EQ(std::stoi(m[1]), pages) << "the jump was taken before the whole book was counted";
    ASSERT_TRUE(step(bars_away, "the middle third: the bars are away"));
    ASSERT_TRUE(footer_shows(page));
    ASSERT_TRUE(stop());
}

// A page left with its bookmark and a highlight opens again (where it was
// left, its book counted from there) with both on its first frame, on the
// glass; a tap on the highlight then offers to remove it.
// Each kind of book the Kobo is given: the EPUB as made, the others made
// from it by calibre (a kind laid out whole at its open has its first
// frame before its contents are read, as one counted has).
class KoboMarks : public KoboReader, public ::testing::WithParamInterface<const char*> {};

TEST_P(KoboMarks, APageOpenedAgainShowsItsBookmarkAndHighlightOnItsFirstFrame) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 makes the book";
    const fs::path epub = reader_test::long_book(w.dir.path, 40);
    ASSERT_FALSE(epub.empty());
    const std::string kind = GetParam();
    fs::path book = epub;
    if (kind != "epub") {
        if (!orvell_testing::have("ebook-convert")) GTEST_SKIP() << "calibre's ebook-convert makes the book";
        book = w.dir / ("long." + kind);
        ASSERT_TRUE(orvell_testing::run("ebook-convert " + orvell_testing::sh(epub.string()) + " " +
                                        orvell_testing::sh(book.string()) + " >/dev/null 2>&1"))
            << kind;
    }
    fs::create_directories(w.dir.path / "first");
    Input in(w.dir.path / "first");
    const Gate forward = in.key(kKeyForward);
    const Gate corner = in.tap("1184,80");
    ASSERT_TRUE(start(book, in));
    ASSERT_TRUE(step(forward, "page 2, turn 1"));
    ASSERT_TRUE(footer_shows(2));
    // The corner's square alone: the bars may be drawn again meanwhile (the
    // count ending while the corner is tapped names the book's pages).
    const auto corner_of = [&](const std::vector<std::uint8_t>& grey) {
        std::vector<std::uint8_t> square;
        for (int y = 0; y < 160; ++y)
            square.insert(square.end(), grey.begin() + y * W + W - 160, grey.begin() + (y + 1) * W);
        return square;
    };
    const auto plain = corner_of(panel.grey());
    ASSERT_TRUE(step(corner, "page 2 is bookmarked."));
    ASSERT_TRUE(orvell_testing::within(
        60s, [&] { return corner_of(panel.grey()) != plain; }, 200ms))
        << "the bookmark drew nothing in the corner";
    const auto bookmarked = panel.grey();
    ASSERT_TRUE(stop());

    // A highlight of the page's first words beside the bookmark, in the
    // book's annotations file: the bookmark stands where the page starts.
    static const std::regex written("annotation\\(s\\) written to (.*)");
    std::smatch m;
    const std::string all = said();
    ASSERT_TRUE(std::regex_search(all, m, written)) << all;
    const fs::path notes = m[1].str();
    std::string text = orvell_testing::slurp(notes);
    static const std::regex bookmark("bookmark\\t([^\\t]*)\\.([0-9]+)\\t");
    ASSERT_TRUE(std::regex_search(text, m, bookmark)) << text;
    const std::string node = m[1].str(), offset = m[2].str();
    ASSERT_TRUE(node.ends_with("text()")) << "the page does not start in a text: " << node;
    const std::string end = node + "." + std::to_string(std::stoi(offset) + 12);
    text += "highlight\t" + node + "." + offset + "\t" + end + "\t1700000000\tthe first words\t\n";
    orvell_testing::spill(notes, text);

    const std::size_t updates = panel.update_count();
    fs::create_directories(w.dir.path / "second");
    Input again(w.dir.path / "second");
    // Where the highlight is, on the first frame: what differs from the page
    // with its bookmark alone, below the corner.
    ASSERT_TRUE(launch(book, again, false));
    ASSERT_TRUE(logged("first frame on the glass", 90s)) << said();
    EXPECT_TRUE(said().contains("resuming where it was left")) << said();
    // Its first frame: the first update of the whole panel (before it the
    // framebuffer's one-pixel update that takes its control).
    ASSERT_TRUE(panel.wait_for_updates(updates + 2));
    fs::path first_png;
    for (std::size_t i = updates; i < panel.updates().size() && first_png.empty(); ++i)
        if (panel.updates()[i].number("width") * panel.updates()[i].number("height") > 1)
            first_png = panel.folder() / panel.updates()[i]["png"];
    ASSERT_FALSE(first_png.empty());
    const fs::path first_pgm = w.dir / "first-frame.pgm";
    ASSERT_TRUE(orvell_testing::run("pngtopnm " + orvell_testing::sh(first_png.string()) + " > " +
                                    orvell_testing::sh(first_pgm.string())));
    std::string pgm = orvell_testing::slurp(first_pgm);
    ASSERT_GE(pgm.size(), std::size_t(W) * H);
    const std::vector<std::uint8_t> first(pgm.end() - std::ptrdiff_t(W) * H, pgm.end());
    ASSERT_EQ(first.size(), bookmarked.size());
    // The corner as the bookmark drew it.
    bool corner_same = true;
    for (int y = 0; y < 160; ++y)
        for (int x = W - 160; x < W; ++x) corner_same = corner_same && first[y * W + x] == bookmarked[y * W + x];
    EXPECT_TRUE(corner_same) << "the first frame lacks the bookmark's corner";
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (int y = 160; y < H - 150; ++y)
        for (int x = 0; x < W; ++x)
            if (first[y * W + x] != bookmarked[y * W + x]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1, 0) << "the first frame lacks the highlight";
    EXPECT_LT(y1 - y0, 200) << "more than the highlight differs";
    // A tap on it: the highlight is picked, and its menu offers to remove it.
    ASSERT_TRUE(stop());
    fs::create_directories(w.dir.path / "third");
    Input third(w.dir.path / "third");
    const Gate on_mark = third.tap(std::to_string((x0 + x1) / 2) + "," + std::to_string((y0 + y1) / 2));
    ASSERT_TRUE(start(book, third));
    const std::size_t before_tap = panel.update_count();
    on_mark.open();
    ASSERT_TRUE(panel.wait_for_updates(before_tap + 1));
    ASSERT_TRUE(glass_says({"Remove Highlight"})) << said();
    ASSERT_TRUE(stop());
}

INSTANTIATE_TEST_SUITE_P(Kinds, KoboMarks, ::testing::Values("epub", "mobi", "azw3", "fb2"),
                         [](const auto& info) { return std::string(info.param); });
