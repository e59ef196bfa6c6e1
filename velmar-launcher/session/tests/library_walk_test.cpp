// The library, its details sheet, Home's row of books and the pages with
// the keyboard, walked through the running slate-session on the
// reMarkable 2 testbed: each tap waits for what the one before brought, and
// what is asserted is read from the glass (the stand-in bridge's copy of
// the surface at its last update, the panel as the user sees it) and from
// what the session said it opened.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "keyboard_taps.h"
#include "session_world.h"
#include "velmar_ui/services/keyboard.h"

namespace {

using namespace session_world;

// Window points: the navigation bar's My Library cell, the status bar's
// search button, the library's overflow button, a page's back control.
constexpr const char* kLibrary = "474,1616";
constexpr const char* kSearchButton = "1165,80";
constexpr const char* kOverflow = "1200,269";
constexpr const char* kPageBack = "100,210";
// The panel is 1404 x 1872; the window 1264 x 1680.
constexpr double kPanelPerWindow = 1404.0 / 1264;

std::string letters(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One word tesseract found on the glass, in panel pixels.
struct Word {
    std::string text;  // letters and digits, lower case
    std::string raw;   // as read
    int x, y, w, h;
};

class LibraryWalk : public SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        if (IsSkipped()) return;
        for (const char* tool : {"tesseract", "pandoc"})
            if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is not installed";
        glass_file = dir.path / "glass.raw";
        env.emplace_back("FAKE_BRIDGE_GLASS", glass_file.string());
        fs::create_directories(root / "data");
    }

    // An EPUB made by pandoc: a title, an author, two chapters of prose.
    fs::path make_book(const std::string& file, const std::string& title, const std::string& author) {
        const fs::path md = dir.path / (file + ".md");
        orvell_testing::spill(md, "# One\n\nThe keeper climbed the stairs at dusk.\n\n# Two\n\nHe lit the lamp.\n");
        const fs::path out = root / "books" / file;
        EXPECT_TRUE(orvell_testing::run("LC_ALL=C.UTF-8 pandoc -o " + orvell_testing::sh(out.string()) +
                                        " --metadata title=" + orvell_testing::sh(title) + " --metadata author=" +
                                        orvell_testing::sh(author) + " " + orvell_testing::sh(md.string()) + " 2>&1"));
        return out;
    }

    // The glass as the bridge's last update left it, one grey byte a pixel.
    std::string glass() const {
        const std::string raw = orvell_testing::slurp(glass_file);
        std::string grey(raw.size() / 2, '\0');
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<char>(((static_cast<unsigned char>(raw[2 * i]) >> 1) & 0x0F) * 17);
        return grey;
    }
    // The words tesseract reads on a grey panel picture, with their boxes.
    std::vector<Word> words(const std::string& grey) {
        const fs::path pgm = dir.path / "read.pgm";
        orvell_testing::spill(pgm, "P5\n1404 1872\n255\n" + grey);
        const std::string tsv = orvell_testing::run("OMP_THREAD_LIMIT=1 tesseract " + orvell_testing::sh(pgm.string()) +
                                                    " - --psm 11 tsv 2>/dev/null")
                                    .value_or("");
        std::vector<Word> out;
        std::istringstream in(tsv);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) f.push_back(cell);
            if (f.size() < 12 || f[0] != "5") continue;
            const std::string text = letters(f[11]);
            if (text.empty()) continue;
            out.push_back({text, f[11], std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8]), std::stoi(f[9])});
        }
        return out;
    }
    static std::string joined(const std::vector<Word>& ws) {
        std::string out;
        for (const Word& w : ws) out += w.text + " ";
        return out;
    }
    static int count_word(const std::vector<Word>& ws, const std::string& text) {
        return static_cast<int>(std::count_if(ws.begin(), ws.end(), [&](const Word& w) { return w.text == text; }));
    }
    // Reads the glass until it shows every one of `wanted` (the page is
    // drawn in more than one update); the words last read.
    std::vector<Word> glass_shows(const std::vector<std::string>& wanted) {
        std::vector<Word> seen;
        const auto all_there = [&] {
            seen = words(glass());
            return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return count_word(seen, w); });
        };
        if (!orvell_testing::within(orvell_testing::kGuard, all_there, 100ms))
            ADD_FAILURE() << "the glass never showed all of the words wanted: " << joined(seen);
        return seen;
    }
    // Reads the glass until it shows a word written exactly `raw`.
    std::vector<Word> glass_shows_raw(const std::string& raw) {
        std::vector<Word> seen;
        const auto there = [&] {
            seen = words(glass());
            return std::any_of(seen.begin(), seen.end(), [&](const Word& w) { return w.raw == raw; });
        };
        if (!orvell_testing::within(orvell_testing::kGuard, there, 100ms))
            ADD_FAILURE() << "the glass never showed " << raw << ": " << joined(seen);
        return seen;
    }
    // A tap on the middle of a word the glass shows (the first tesseract
    // read when there are several; `raw`, when given, the word exactly as
    // written, capitals included), as a window point.
    bool tap_word(const std::vector<Word>& ws, const std::string& text, const std::string& raw = {}) {
        for (const Word& w : ws) {
            if (w.text != text || (!raw.empty() && w.raw != raw)) continue;
            const int x = static_cast<int>((w.x + w.w / 2) / kPanelPerWindow);
            const int y = static_cast<int>((w.y + w.h / 2) / kPanelPerWindow);
            return tap(std::to_string(x) + "," + std::to_string(y));
        }
        ADD_FAILURE() << "no " << text << " on the glass: " << joined(ws);
        return false;
    }
    // A tap, then the page the session said it showed next, which must be
    // `page`.
    bool step(Program& p, const std::string& stroke, const std::string& page) {
        const std::size_t before = pages_said(p.out()).size();
        if (!tap(stroke)) return false;
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return pages_said(p.out()).size() > before || p.ended(); }, 20ms);
        const auto now = pages_said(p.out());
        if (now.size() <= before || now[before] != page) {
            ADD_FAILURE() << "the tap at " << stroke << " should have shown " << page << ":\n" << p.out() << p.err();
            return false;
        }
        return true;
    }
    // The power key: the session sleeps under its face (the testbed's
    // charger is online, so the face stays until the key again), and the
    // face on the glass.
    std::string sleep(Program& p) {
        const int faces = count(p.err(), "the sleep face stays on the glass");
        EXPECT_TRUE(send("power", kTestdata / "devices/events/power.events"));
        orvell_testing::within(
            orvell_testing::kGuard,
            [&] { return count(p.err(), "the sleep face stays on the glass") > faces || p.ended(); }, 20ms);
        EXPECT_GT(count(p.err(), "the sleep face stays on the glass"), faces) << p.err();
        return glass();
    }
    // The power key again: what the glass shows once it is no longer the
    // face (a wake that draws nothing leaves the face there).
    std::vector<Word> wake(const std::string& face) {
        EXPECT_TRUE(send("power", kTestdata / "devices/events/power.events"));
        std::string now = glass();
        const bool changed = orvell_testing::within(
            orvell_testing::kGuard, [&] { return (now = glass()) != face; }, 50ms);
        EXPECT_TRUE(changed) << "the sleep face stayed on the glass after the wake";
        return words(now);
    }
    fs::path glass_file;
};

#ifdef TESTBED_DRIVE_PROGRAM

// A wake on each page that holds the keyboard: the search, empty, then with
// a query typed, and the collection name entry. Each time the page is on
// the glass again at the wake, its words there and the face's gone, before
// any touch.
TEST_F(LibraryWalk, AWakeOnAPageWithTheKeyboardDrawsThatPageAgain) {
    make_book("hill.epub", "Juniper Hill", "Flora Thompson");
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();

    ASSERT_TRUE(step(p, kSearchButton, "search"));
    glass_shows({"search"});
    const std::string face = sleep(p);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(count_word(words(face), "sleeping")) << joined(words(face));
    auto after = wake(face);
    EXPECT_TRUE(count_word(after, "search")) << joined(after);
    EXPECT_FALSE(count_word(after, "sleeping")) << joined(after);

    // Typed: the query is on the glass again with the page.
    ASSERT_TRUE(tap(key_strokes("Done", "juniper"), 0.3));
    glass_shows({"juniper", "hill"});
    const std::string typed_face = sleep(p);
    ASSERT_FALSE(HasFailure());
    after = wake(typed_face);
    EXPECT_TRUE(count_word(after, "juniper")) << joined(after);
    EXPECT_FALSE(count_word(after, "sleeping")) << joined(after);

    // The name entry of a new collection, from the library's Collections
    // grouping and its overflow menu; the search left by its back control.
    ASSERT_TRUE(step(p, kPageBack, "home"));
    ASSERT_TRUE(step(p, kLibrary, "library"));
    ASSERT_TRUE(tap_word(glass_shows({"collections"}), "collections"));
    // The grouping's empty state: "Use the menu to create a collection."
    glass_shows({"use", "menu"});
    ASSERT_TRUE(tap(kOverflow));
    // The menu's "Create collection", not the empty state's "create".
    ASSERT_TRUE(tap_word(glass_shows_raw("Create"), "create", "Create"));
    // The entry with its keyboard up.
    glass_shows({"create", "collection", "space"});
    const std::string entry_face = sleep(p);
    ASSERT_FALSE(HasFailure());
    after = wake(entry_face);
    EXPECT_TRUE(count_word(after, "space")) << joined(after);
    EXPECT_FALSE(count_word(after, "sleeping")) << joined(after);
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// The search's keyboard on the glass: the band's line lies just above the
// first row of keys (the keys' 20-pixel margin, then their frames' inset of
// 7), not a strip of blank paper higher.
TEST_F(LibraryWalk, TheKeyboardsBandMeetsItsKeysOnTheGlass) {
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, kSearchButton, "search"));
    glass_shows({"search", "space"});
    const std::string grey = glass();
    constexpr int width = 1404, height = 1872;
    ASSERT_EQ(grey.size(), static_cast<std::size_t>(width * height));
    const auto count_row = [&](int y, auto&& wanted) {
        int n = 0;
        for (int x = 0; x < width; ++x) n += wanted(static_cast<unsigned char>(grey[y * width + x])) ? 1 : 0;
        return n;
    };
    // The band's line: the first row, from the middle of the window down,
    // that is the rule's grey nearly the whole width across.
    int line = -1;
    for (int y = height / 2; y < height && line < 0; ++y) {
        if (count_row(y, [](int g) { return g > 140 && g < 235; }) > width * 9 / 10) line = y;
    }
    ASSERT_GE(line, 0) << "no keyboard line on the glass";
    // The first row below it with the ink of the keys' frames across.
    int keys_top = -1;
    for (int y = line + 2; y < height && keys_top < 0; ++y) {
        if (count_row(y, [](int g) { return g < 100; }) > width / 3) keys_top = y;
    }
    ASSERT_GE(keys_top, 0) << "no keys under the line at " << line;
    const double gap = (keys_top - line) / kPanelPerWindow;
    EXPECT_NEAR(gap, 20 + 7, 3) << "line at panel y " << line << ", keys from " << keys_top;
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// A book's menu in the library, "View details", then the Details tab: each
// fact once, its label beside its value.
TEST_F(LibraryWalk, TheDetailsTabShowsEachFactOnceBesideItsValue) {
    make_book("hill.epub", "Juniper Hill", "Flora Thompson");
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, kLibrary, "library"));
    glass_shows({"juniper"});
    // The first row's menu zone (from 993 to 1143 of the row, 242.5 high
    // from 319.5).
    ASSERT_TRUE(tap("1068,441"));
    ASSERT_TRUE(tap_word(glass_shows({"view", "details"}), "view"));
    const auto synopsis = glass_shows({"synopsis", "details"});
    // The tab's "Details", not the menu's, which closed.
    ASSERT_TRUE(tap_word(synopsis, "details"));
    const auto facts = glass_shows({"format", "state"});
    for (const char* label : {"format", "size", "added", "state"})
        EXPECT_EQ(count_word(facts, label), 1) << label << " once: " << joined(facts);
    EXPECT_EQ(count_word(facts, "epub"), 1) << joined(facts);
    // The value stands beside its label, on the label's line.
    const auto at = [&](const std::string& text) {
        return std::find_if(facts.begin(), facts.end(), [&](const Word& w) { return w.text == text; });
    };
    ASSERT_NE(at("format"), facts.end());
    ASSERT_NE(at("epub"), facts.end());
    EXPECT_GT(at("epub")->x, at("format")->x + at("format")->w);
    EXPECT_LT(std::abs((at("epub")->y + at("epub")->h / 2) - (at("format")->y + at("format")->h / 2)), 40)
        << "EPUB is not on Format's row";
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// Five books, the last by title the one read last (42 per cent, as the
// reader's Home record says): Home's row leads with it, and its cover, the
// first, opens that book.
TEST_F(LibraryWalk, HomesRowLeadsWithTheBookReadLastAndItsCoverOpensIt) {
    const char* titles[] = {"Amber", "Birch", "Cedar", "Damson", "Yew"};
    std::vector<fs::path> books;
    for (const char* t : titles) books.push_back(make_book(letters(t) + ".epub", t, "A. Gardener"));
    // The reader's record of the last book, read a minute ago; one of the
    // second, read the day before.
    const auto record = [&](const fs::path& book, int percent, std::int64_t ago) {
        const fs::path file = root / "data" / (orvell_records::store::digest_of(book.native()) + ".home");
        orvell_testing::spill(file, "path=" + book.string() + "\ntitle=" + book.stem().string() +
                                        "\nauthor=A. Gardener\npercent=" + std::to_string(percent) + "\n");
        const auto when = fs::file_time_type::clock::now() - std::chrono::seconds(ago);
        fs::last_write_time(file, when);
    };
    record(books[4], 42, 60);
    record(books[1], 7, 86400);
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    // The shelf's cards say each book's share under its cover: Yew's 42 %
    // first, then Birch's 7 %, on one row.
    const auto home = glass_shows({"42", "7", "read"});
    const auto at = [&](const std::string& text) {
        return std::find_if(home.begin(), home.end(), [&](const Word& w) { return w.text == text; });
    };
    ASSERT_NE(at("42"), home.end());
    const auto seven = std::find_if(home.begin(), home.end(),
                                    [&](const Word& w) { return w.text == "7" && std::abs(w.y - at("42")->y) < 30; });
    ASSERT_NE(seven, home.end()) << joined(home);
    EXPECT_LT(at("42")->x, seven->x) << joined(home);
    // The shelf's first cover: the book that opens is Yew.
    ASSERT_TRUE(tap("207,411"));
    ASSERT_TRUE(p.says("slate-session: opening ")) << p.out() << p.err();
    const std::string out = p.out();
    const auto opening = out.find("slate-session: opening ");
    EXPECT_EQ(out.substr(opening + 23, out.find('\n', opening) - opening - 23), books[4].string()) << out;
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// With no KOReader installed, a PDF tapped in My Library comes back to the
// library with the notice saying why, read from the glass.
TEST_F(LibraryWalk, ABookNoInstalledProgramOpensSaysWhyOnTheLibrarysNotice) {
    fs::copy_file(kTestdata / "books/small.pdf", root / "books/lighthouse.pdf");
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home")) << p.out() << p.err();
    ASSERT_TRUE(step(p, kLibrary, "library"));
    const auto shelf = glass_shows({"lighthouse"});
    ASSERT_TRUE(tap_word(shelf, "lighthouse"));
    ASSERT_TRUE(p.says("slate-session: opening " + (root / "books/lighthouse.pdf").string())) << p.out() << p.err();
    const auto after = glass_shows({"could", "open", "install", "koreader", "format"});
    EXPECT_NE(joined(after).find("could not open this book install koreader to open this format"), std::string::npos)
        << joined(after);
    EXPECT_EQ(p.stop(), 0) << p.err();
}

// A calibre library on the card in its Author/Title layout, one book an
// author: each of its books on Home's count, as many as there are authors.
// Beside 4,200 authors a chain of folders 70 deep with a book at its
// bottom: that book alone is left out, said once; later the same chain is
// copied in again and then one more author, whom the watcher still brings
// to Home.
class BigCard : public LibraryWalk {
protected:
    void fill(int authors) {
        const fs::path one = dir.path / "one.epub";
        fs::rename(make_book("one.epub", "Lighthouse", "A. Keeper"), one);  // not one of the card's books
        for (int i = 0; i < authors; ++i) add_author(one, i);
        source = one;
    }
    void add_author(const fs::path& book, int i) {
        const fs::path title =
            root / "books" / ("Author " + std::to_string(i)) / ("Lighthouse (" + std::to_string(i) + ")");
        fs::create_directories(title);
        // The same bytes under each name: the card's space is not the point.
        fs::create_hard_link(book, title / ("Lighthouse - Author " + std::to_string(i) + ".epub"));
    }
    fs::path chain(const fs::path& from, int levels) {
        fs::path p = from;
        for (int i = 0; i < levels; ++i) p /= "d" + std::to_string(i);
        fs::create_directories(p);
        return p;
    }
    fs::path source;
};

TEST_F(BigCard, FourThousandTwoHundredAuthorsAndADeepChainAreListedAndWatched) {
    fill(4200);
    fs::create_hard_link(source, chain(root / "books/deep", 70) / "bottom.epub");
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home", 120s)) << p.out() << p.err();
    glass_shows({"4200", "books"});
    const std::string left_out = "slate-session: library: " + (root / "books/deep").string();
    EXPECT_EQ(count(p.err(), left_out), 1) << p.err();

    // Copied in while the session runs: another deep chain, then an author.
    fs::create_hard_link(source, chain(root / "books/deeper", 90) / "bottom.epub");
    add_author(source, 4200);
    glass_shows({"4201", "books"});
    ASSERT_TRUE(step(p, kLibrary, "library"));
    glass_shows({"lighthouse"});
    EXPECT_EQ(count(p.err(), "library watch stopped"), 0) << p.err();
    EXPECT_EQ(count(p.err(), "library scan failed"), 0) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();
}

TEST_F(BigCard, TwentyThousandAuthorsAreListed) {
    fill(20000);
    Program p = driven("remarkable2");
    ASSERT_TRUE(p.says("screen: home", 300s)) << p.out() << p.err();
    glass_shows({"20000", "books"});
    ASSERT_TRUE(step(p, kLibrary, "library"));
    glass_shows({"lighthouse"});
    EXPECT_EQ(count(p.err(), "library scan failed"), 0) << p.err();
    EXPECT_EQ(p.stop(), 0) << p.err();
}

#endif

}  // namespace
