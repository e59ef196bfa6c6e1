// A day on the reMarkable 1, walked through the running slate-session by
// recorded fingers and keys, each waiting for what the one before brought
// (day_world.h): on the reMarkable 1 the session and every program it
// starts draw on the framebuffer themselves, the EPDC calls of its kernel
// (testdata/devices/run with the testbeds' framebuffer). The glass is read
// back after every step from the panel's own picture (words by tesseract),
// and the panel's log says who drew what: the session, then the reader in
// front of it, then the session again.
#include <sys/stat.h>

#include <regex>

#include "day_world.h"
#include "orvell_testing/log.h"
#include "orvell_testing/testbed_panel.h"

namespace {

using namespace day_world;

constexpr int kKeyLeft = 105, kKeyRight = 106, kKeyPower = 116;  // the reMarkable 1's keys

// The page number the reader's footer shows ("... 3 of 20"), or -1.
int page_on(const std::string& words) {
    std::smatch m;
    static const std::regex footer("(\\d+)of(\\d+)");
    int page = -1;
    for (auto it = std::sregex_iterator(words.begin(), words.end(), footer); it != std::sregex_iterator(); ++it)
        page = std::stoi((*it)[1].str());
    return page;
}

class Remarkable1Day : public DayWorld {
protected:
    void SetUp() override {
        DayWorld::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        env.push_back({"ORVELL_TESTBED_GLASS", panel.folder().string()});
        // The tablet without its cable sleeps through the stock suspend
        // service: asked to start it, the stand-in stays asleep until the
        // test wakes it, as the kernel stays suspended until the power key.
        standins_->add("systemctl", "if [ \"$1\" = start ] && [ \"$2\" = systemd-suspend.service ]; then\n"
                                    "  : > " + orvell_testing::sh((dir.path / "asleep").string()) + "\n"
                                    "  while [ ! -e " + orvell_testing::sh((dir.path / "wake").string()) +
                                    " ]; do sleep 0.05; done\n"
                                    "  rm -f " + orvell_testing::sh((dir.path / "asleep").string()) + "\n"
                                    "  exit 0\n"
                                    "fi\n"
                                    "exit 1");
    }

    // What tesseract reads on the glass now (letters and digits).
    std::string glass() const {
        const auto g = panel.grey();
        return {g.begin(), g.end()};
    }
    std::string glass_words() { return read(glass()); }
    // The glass until it reads every word of want and none of gone.
    bool glass_says(const std::vector<std::string>& want, const std::vector<std::string>& gone = {},
                    std::string* seen = nullptr) {
        std::string words;
        const bool ok = orvell_testing::within(kPatience, [&] {
            words = glass_words();
            for (const auto& w : want)
                if (!words.contains(w)) return false;
            for (const auto& g : gone)
                if (words.contains(g)) return false;
            return true;
        }, 200ms);
        if (seen) *seen = words;
        if (!ok) ADD_FAILURE() << "the glass read " << words;
        return ok;
    }
    // The glass until the reader's footer on it shows page `want`.
    bool glass_page(int want, std::string* seen) {
        return orvell_testing::within(kPatience, [&] { return page_on(*seen = glass_words()) == want; }, 200ms);
    }
    // The process that sent the panel's updates after the first `from`.
    std::vector<std::string> drawers(std::size_t from) const {
        std::vector<std::string> pids;
        const auto updates = panel.updates();
        for (std::size_t i = from; i < updates.size(); ++i)
            if (pids.empty() || pids.back() != updates[i]["pid"]) pids.push_back(updates[i]["pid"]);
        return pids;
    }

    void TearDown() override {
        // The day's pictures, for a look by hand.
        if (const char* keep = std::getenv("ORVELL_TESTBED_SHOTS"); keep && *keep) {
            std::error_code ec;
            fs::create_directories(keep, ec);
            for (const auto& e : fs::directory_iterator(panel.folder(), ec))
                if (e.path().extension() == ".png")
                    fs::copy_file(e.path(), fs::path(keep) / ("remarkable1-" + e.path().filename().string()),
                                  fs::copy_options::overwrite_existing, ec);
        }
        DayWorld::TearDown();
    }

    const orvell_testing::TestbedPanel panel{dir.path / "glass", 1404, 1872};
};

// From the start to Home; the shelf's first cover tapped, and that book in
// the reader, read on by the tablet's page keys and left by its Back; the
// settings; an app from My Apps and back; a sleep on Home and the wake.
TEST_F(Remarkable1Day, FromTheStartABookByItsCoverAndItsKeysTheSettingsAnAppAndASleep) {
    install_apps();
    make_book("amber-road.epub", "Amber Road", "Ada Byrne", 4);
    make_book("blue-harbour.epub", "Blue Harbour", "Ben Carr", 3);
    if (HasFatalFailure()) return;
    Script s(dir.path, "remarkable1");
    const Gate cover = s.touch("207,411");  // Home's first cover: the first by title
    const Gate forward1 = s.key("keys", kKeyRight);
    const Gate forward2 = s.key("keys", kKeyRight);
    const Gate forward3 = s.key("keys", kKeyRight);
    const Gate back1 = s.key("keys", kKeyLeft);
    const Gate bars = s.touch(kReaderBars);
    const Gate reader_back = s.touch(kReaderBack);
    const Gate settings = s.touch(kSettings);
    const Gate home = s.touch(kHome);
    const Gate apps = s.touch(kApps);
    const App calculator = my_apps()[2];
    const Gate calculator_row =
        s.touch("500," + std::to_string(static_cast<int>(319.5 + 242.5 * calculator.row + 121)));
    const Gate app_back = s.touch(kAppBack);
    const Gate home_again = s.touch(kHome);
    const Gate power = s.key("keys", kKeyPower);
    Program p = session("remarkable1", s.plays());

    // The start: Home, the session's own first frame, whole, on the glass.
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(glass_says({"mylibrary", "myapps", "settings", "amberroad"})) << p.err();
    const auto first = panel.updates();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0]["width"] + "x" + first[0]["height"], "1404x1872");
    const std::string session_pid = first[0]["pid"];

    // The cover: the book tapped opens, in the reader in front; the reader
    // draws its own frames on the panel.
    const std::size_t before_book = panel.update_count();
    const int opened = count(p.out(), "slate-session: opening ");
    const std::size_t reader_from = p.err().size();
    cover.open();
    ASSERT_TRUE(orvell_testing::within(kPatience, [&] { return count(p.out(), "slate-session: opening ") > opened; }))
        << p.out() << p.err();
    const std::string out = p.out();
    const auto line = out.rfind("slate-session: opening ") + 23;
    EXPECT_EQ(fs::path(out.substr(line, out.find('\n', line) - line)).filename(), "amber-road.epub")
        << "the book tapped is not the book that opened";
    ASSERT_TRUE(err_says(p, "velmar-reader: face: after the first frame: ")) << p.err();
    const auto in_front = drawers(before_book);
    ASSERT_FALSE(in_front.empty());
    EXPECT_NE(in_front.back(), session_pid) << "the reader's first frame was not the reader's";
    const pid_t reader = std::stoi(in_front.back());
    if (::kill(reader, 0) == 0) {
        EXPECT_EQ(program_name(reader), "velmar-reader");
    }

    // The book's first page on the glass, the page keys: three pages on,
    // one back, each page's number on the glass after its key.
    std::string page;
    ASSERT_TRUE(glass_page(1, &page)) << page;
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); }, reader_from))
        << p.err();
    int turns = count(p.err(), ", turn ");
    const std::pair<const Gate*, int> keyed[] = {{&forward1, 2}, {&forward2, 3}, {&forward3, 4}, {&back1, 3}};
    for (const auto& [g, want] : keyed) {
        g->open();
        ASSERT_TRUE(err_says(p, ", turn ", ++turns)) << p.err();
        ASSERT_TRUE(glass_page(want, &page)) << "after the key for page " << want << ": " << page;
    }
    ASSERT_TRUE(glass_says({"chapter", "keeperclimbed"}, {}, &page));
    EXPECT_EQ(page_on(page), 3) << page;

    // Back: the reader lets the panel go and the session takes Home back,
    // whole: nothing of the page is left on the glass.
    const int bars_up = count(p.err(), "the middle third: the bars are up");
    bars.open();
    ASSERT_TRUE(err_says(p, "the middle third: the bars are up", bars_up + 1)) << p.err();
    std::size_t screens = pages_said(p.out()).size();
    const std::size_t before_home = panel.update_count();
    reader_back.open();
    ASSERT_TRUE(err_says(p, "reader closed: ")) << p.err();
    ASSERT_TRUE(next_page(p, screens, "home", "the reader's Back"));
    ASSERT_TRUE(glass_says({"mylibrary", "amberroad"}, {"keeperclimbed", "chapter"}));
    const auto home_drawn = drawers(before_home);
    ASSERT_FALSE(home_drawn.empty());
    EXPECT_EQ(home_drawn.back(), session_pid);
    // Home's whole picture went again after the reader, not the part of it
    // that changed.
    bool whole = false;
    const auto after = panel.updates();
    for (std::size_t i = before_home; i < after.size(); ++i)
        whole = whole || (after[i]["pid"] == session_pid && after[i]["width"] == "1404" && after[i]["height"] == "1872");
    EXPECT_TRUE(whole) << "Home was not drawn whole after the reader";

    // The settings, and Home again.
    ASSERT_TRUE(step(p, settings, "settings"));
    ASSERT_TRUE(glass_says({"dateandtime", "powerandsleep", "homeandappearance"}, {"amberroad"}));
    ASSERT_TRUE(step(p, home, "home"));

    // My Apps, the calculator's row: the calculator in front, on the glass;
    // its back control, and My Apps again.
    ASSERT_TRUE(step(p, apps, "apps"));
    ASSERT_TRUE(glass_says({"terminal", "calculator", "chess"}));
    const std::size_t before_app = panel.update_count();
    const int closed = count(p.err(), "app closed: ");
    const std::size_t app_from = p.err().size();
    calculator_row.open();
    ASSERT_TRUE(orvell_testing::within(kPatience, [&] {
        const auto d = drawers(before_app);
        return !d.empty() && d.back() != session_pid;
    })) << p.err();
    // Its own window, over My Apps: its title and keys, no row of the list.
    ASSERT_TRUE(glass_says({"calculator", "myapps", "mc", "mr"}, {"terminal", "chess"}));
    const pid_t app = std::stoi(drawers(before_app).back());
    if (::kill(app, 0) == 0) {
        EXPECT_EQ(program_name(app), calculator.program);
    }
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return p.err(); }, app_from))
        << p.err();
    screens = pages_said(p.out()).size();
    app_back.open();
    ASSERT_TRUE(err_says(p, "app closed: ", closed + 1)) << p.err();
    EXPECT_NE(p.err().find("app closed: exited with status 0", p.err().rfind("app closed: ")), std::string::npos)
        << p.err();
    ASSERT_TRUE(next_page(p, screens, "apps", "the calculator's back control"));
    ASSERT_TRUE(glass_says({"terminal", "calculator", "chess"}));
    ASSERT_TRUE(step(p, home_again, "home"));

    // The power key: the sleep face on the glass, and the tablet suspended;
    // the wake brings Home back over the face.
    power.open();
    ASSERT_TRUE(orvell_testing::within(kPatience, [&] { return fs::exists(dir.path / "asleep"); })) << p.err();
    // The face: the share the reader saved at its page.
    static const std::regex saved("Home's record for this book is [^\n]+ at ([0-9]+) per cent");
    std::string share;
    const std::string err = p.err();
    for (std::sregex_iterator it(err.begin(), err.end(), saved), end; it != end; ++it) share = (*it)[1].str();
    ASSERT_FALSE(share.empty()) << err;
    std::string face;
    ASSERT_TRUE(glass_says({"sleeping", share + "read"}, {}, &face));
    EXPECT_GT(mean(glass()), 128) << "a framed face is mostly paper";
    screens = pages_said(p.out()).size();
    orvell_testing::spill(dir.path / "wake", "");
    ASSERT_TRUE(orvell_testing::within(kPatience, [&] { return !fs::exists(dir.path / "asleep"); })) << p.err();
    ASSERT_TRUE(glass_says({"mylibrary", "amberroad"}, {"sleeping"})) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();

    // Through the whole day: the panel was never turned, every call was one
    // this kernel knows, and every wait was for an update that was sent.
    EXPECT_TRUE(panel.calls("put").empty());
    EXPECT_TRUE(panel.calls("unknown").empty());
    EXPECT_TRUE(panel.calls("refused").empty());
    for (const auto& w : panel.calls("wait")) EXPECT_EQ(w["sent"], "yes") << w["pid"] << " waited for " << w["marker"];
}

}  // namespace
