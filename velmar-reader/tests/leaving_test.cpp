// Leaving a book: the sitting added to the records and the sessions log,
// the order line, the powered-off face read back as a picture, the cover
// from the engine, and the status strip's battery and clock.
#include "reading/leaving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/book_facts.h"
#include "orvell_formats/grey_picture.h"

namespace {

namespace fs = std::filesystem;
namespace app = velmar_reader::app;
using orvell_records::speed::Speed;
using orvell_records::store::Sitting;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;

// The tests create no book at this path; it serves as the name that the speed record and the face
// facts are kept under.
const std::string kBook = "/mnt/onboard/books/a.epub";

// Follows two sittings through the three places end_session updates: the book's speed record, the
// device totals in conf, and the sessions.read log.
TEST(EndSession, AddsTheSittingToTheBookTheTotalsAndTheLog) {
    TempDir d;
    velmar_ui::conf::Conf conf;
    conf.read_pages = 10;
    conf.read_seconds = 100;
    conf.read_sessions = 2;
    conf.books_read = 1;

    Speed next;
    auto lines = said([&] {
        // The sitting is its start time, pages turned and seconds; 40 and 300 are the page reached
        // and the book's page count. The device totals become 10 + 12 = 22 pages, 100 + 600 = 700
        // seconds and 2 + 1 = 3 sessions.
        next = app::end_session(d.path, conf, Speed{}, Sitting{1700000000, 12, 600}, kBook, 40, 300);
    });
    // Pages, seconds, sittings and whether the book is finished.
    EXPECT_EQ(next, (Speed{12, 600, 1, false}));
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: this session read 12 page(s) in 600 second(s); this book "
                                              "has 12 in 600, and this device 22 in 700 over 3 session(s)"});
    EXPECT_EQ(conf.books_read, 2u) << "the book's first sitting with a page turned";
    EXPECT_EQ(conf.books_finished, 0u);
    EXPECT_EQ(orvell_records::store::load_speed_in(d.path, kBook), next) << "the record is stored";
    const std::string log = slurp(d / "sessions.read");
    EXPECT_TRUE(log.ends_with("session=1700000000 12 600\n")) << log;

    // A later sitting: the book was read before, so it is not counted again.
    next = app::end_session(d.path, conf, next, Sitting{std::nullopt, 3, 60}, kBook, 41, 300);
    EXPECT_EQ(next, (Speed{15, 660, 2, false}));
    EXPECT_EQ(conf.books_read, 2u);
    // Two sessions to begin with, and one for each sitting, although books_read moved just once.
    EXPECT_EQ(conf.read_sessions, 4u);
    EXPECT_TRUE(slurp(d / "sessions.read").ends_with("session=1700000000 12 600\nsession=3 60\n"));
}

TEST(EndSession, ASittingWithNoPageTurnedChangesNothing) {
    TempDir d;
    velmar_ui::conf::Conf conf;
    const velmar_ui::conf::Conf before = conf;
    const Speed record{5, 50, 1, false};
    Speed next;
    auto lines = said([&] {
        // The sitting is on the last page, 300 of 300, and lasted 100 seconds, yet with no page
        // turned it neither finishes the book nor adds its time.
        next = app::end_session(d.path, conf, record, Sitting{1700000000, 0, 100}, kBook, 300, 300);
    });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(next, record);
    EXPECT_EQ(conf, before);
    EXPECT_FALSE(fs::exists(d / "sessions.read"));
    // An empty folder shows that no speed record was written either.
    EXPECT_TRUE(fs::is_empty(d.path));
}

TEST(EndSession, ABookIsFinishedOnce) {
    TempDir d;
    velmar_ui::conf::Conf conf;
    Speed next;
    // Reaching the last page, 300 of 300, sets the flag and adds a line ahead of the usual
    // summary, which makes two.
    auto lines = said([&] { next = app::end_session(d.path, conf, Speed{}, Sitting{1, 2, 30}, kBook, 300, 300); });
    EXPECT_TRUE(next.finished);
    EXPECT_EQ(conf.books_finished, 1u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: this book is finished.");

    // Leaving it again on its last page counts no second finish.
    lines = said([&] { next = app::end_session(d.path, conf, next, Sitting{2, 1, 5}, kBook, 300, 300); });
    EXPECT_TRUE(next.finished);
    EXPECT_EQ(conf.books_finished, 1u);
    EXPECT_EQ(lines.size(), 1u);

    // Neither short of the last page nor with no pages at all.
    velmar_ui::conf::Conf other;
    EXPECT_FALSE(app::end_session(d.path, other, Speed{}, Sitting{1, 2, 3}, "/b.epub", 299, 300).finished);
    // Page 1 of 0 is numerically past the end, so a plain comparison would call the book finished;
    // a page count of zero must not.
    EXPECT_FALSE(app::end_session(d.path, other, Speed{}, Sitting{1, 2, 3}, "/c.epub", 1, 0).finished);
    EXPECT_EQ(other.books_finished, 0u);
}

// Order records the steps as they are done, and report_order judges the sequence. Three are tried:
// one accepted, one with the panel back before the session and the face, and one where just the
// face comes too late.
TEST(ReportOrder, WarnsWhenThePanelWentBackOutOfOrder) {
    using velmar_ui::hold::Step;
    velmar_ui::hold::Order good;
    for (Step s : {Step::Position, Step::Session, Step::Face, Step::Panel, Step::OffFace, Step::Conf, Step::Push})
        good.did(s);
    // The face before the panel is this reader's own order, and it says so.
    const std::string face_first =
        "velmar-reader: the face was written before the panel went back, not after it: the session draws the sleep "
        "face from face.conf as soon as it has the panel, and a face written later would show the page before this "
        "one";
    // A good order gives two lines: the list of steps, and the note that the face was written
    // ahead of the panel.
    EXPECT_EQ(said([&] { app::report_order(good, "exit"); }),
              (std::vector<std::string>{
                  "velmar-reader: the exit went: position, session, face, panel, off-face, conf, push", face_first}));

    velmar_ui::hold::Order late;
    // Here the panel goes back before both the session and the face. The warning takes the place
    // of the plain report, so there is a single line.
    for (Step s : {Step::Position, Step::Panel, Step::Session, Step::Face}) late.did(s);
    const auto lines = said([&] { app::report_order(late, "park"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: WARNING: the park went: position, panel, session, face, and "))
        << lines[0];

    // The face after the panel: a warning of its own, and no word of the
    // face going first.
    velmar_ui::hold::Order after;
    for (Step s : {Step::Position, Step::Session, Step::Panel, Step::Face, Step::OffFace}) after.did(s);
    const auto warned = said([&] { app::report_order(after, "park"); });
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_EQ(warned[0],
              "velmar-reader: WARNING: the park went: position, session, panel, face, off-face, and the face was "
              "written after the panel went back, so a sleep showed the page before this one");
}

TEST(Battery, TheViewFollowsThePowerSupply) {
    TempDir d;
    velmar_reader::view::View v(1264, 1680);
    // No battery at all.
    EXPECT_FALSE(app::update_battery(v, d / "none"));
    EXPECT_EQ(v.battery_level, -1);
    EXPECT_EQ(v.battery, "");

    // A small copy of the layout Linux uses for power supplies: a folder for each supply, holding
    // type, capacity and status files.
    fs::create_directories(d / "ps/bat");
    d.file("ps/bat/type", "Battery\n");
    d.file("ps/bat/capacity", "97\n");
    d.file("ps/bat/status", "Full\n");
    EXPECT_TRUE(app::update_battery(v, d / "ps"));
    // The status overrides the capacity: 97 with "Full" shows as 100. Once the status is
    // "Discharging", the same 97 is shown as it is.
    EXPECT_EQ(v.battery_level, 100) << "a full battery shows 100";
    EXPECT_EQ(v.battery, "Full");
    EXPECT_FALSE(app::update_battery(v, d / "ps")) << "nothing changed";

    d.file("ps/bat/status", "Discharging\n");
    EXPECT_TRUE(app::update_battery(v, d / "ps"));
    EXPECT_EQ(v.battery_level, 97);
    EXPECT_EQ(v.battery, "Discharging");

    fs::remove(d / "ps/bat/capacity");
    // Losing the capacity file is a change from 97 to -1, so the call gives true even though no
    // level can be shown.
    EXPECT_TRUE(app::update_battery(v, d / "ps"));
    EXPECT_EQ(v.battery_level, -1) << "a battery without a capacity";
}

TEST(Clock, BuildEpochFromTheVariableOrTheReleaseFile) {
    // The date in this release text is the same moment as 1772719620, the value the cases below
    // expect from it.
    const std::string release = "NAME=x\nVELMAR_LINUX_P1_BUILD_DATE=2026-03-05T14:07:00Z\n";
    struct Case {
        std::optional<std::string> env;
        std::optional<std::string> release;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"1700000000", std::nullopt, 1700000000},
        {"+5", std::nullopt, 5},
        {"-5", std::nullopt, -5},
        {"9223372036854775807", std::nullopt, INT64_MAX},
        {"-9223372036854775808", std::nullopt, INT64_MIN},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"soon", release, 1772719620},
        {std::nullopt, release, 1772719620},
        {std::nullopt, "VELMAR_LINUX_P1_BUILD_DATE=yesterday\n", std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> env, rel;
        if (c.env) env = *c.env;
        if (c.release) rel = *c.release;
        // The variable is tried first, as a signed 64-bit decimal with an optional sign. One past
        // either kind of limit must not wrap: 9223372036854775808 gives nothing. Text that is no
        // number, such as "soon", falls back to the release date, and with neither usable the
        // result is empty.
        EXPECT_EQ(app::build_epoch(env, rel), c.want) << c.env.value_or("(unset)");
    }
}

TEST(Clock, TheStripShowsLocalTimeOnlyOnceTheClockWasSet) {
    const std::int64_t now = 1772719620;  // 2026-03-05 14:07 UTC
    // Without a build time there is nothing to judge the clock by, so the strip stays blank.
    EXPECT_EQ(app::strip_clock_at(now, std::nullopt, ""), "");
    EXPECT_EQ(app::strip_clock_at(now, now + 1, ""), "") << "a clock before the build was never set";
    // The clock has to be later than the build: the very same second still shows nothing.
    EXPECT_EQ(app::strip_clock_at(now, now, ""), "");
    EXPECT_EQ(app::strip_clock_at(now, now - 1, ""), "14:07 UTC");
    const std::string paris = "time-zone=Europe/Paris\ntime-24=off\n";
    // Paris is one hour ahead of UTC on this date, so 14:07 UTC is 15:07 there, shown as 3:07 with
    // the 24-hour setting off.
    const std::string shown = app::strip_clock_at(now, now - 1, paris);
    EXPECT_FALSE(shown.ends_with(" UTC")) << shown;
    // The pattern allows no digit beside 3:07, so a time such as 13:07 would not pass for it.
    EXPECT_TRUE(std::regex_search(shown, std::regex("(^|\\D)3:07(\\D|$)"))) << shown;
    EXPECT_EQ(app::zone_offset_at(now, paris), 3600);
    EXPECT_EQ(app::zone_offset_at(now, ""), 0);
    // The system clock against the variable's epoch.
    {
        // An epoch in the year 2255 puts the machine's clock before the build, and the strip is
        // blank.
        orvell_testing::ScopedEnv later("VELMAR_BUILD_EPOCH", "9000000000");
        EXPECT_EQ(app::strip_clock(""), "");
    }
    {
        orvell_testing::ScopedEnv set("VELMAR_BUILD_EPOCH", "1");
        EXPECT_TRUE(app::strip_clock("").ends_with(" UTC"));
    }
    // Neither the variable nor a release file: the build's own epoch, which
    // this machine's clock is past.
    if (!std::filesystem::exists("/etc/velmar-linux-release")) {
        orvell_testing::ScopedEnv unset("VELMAR_BUILD_EPOCH", nullptr);
        EXPECT_TRUE(app::strip_clock("").ends_with(" UTC"));
    }
    const auto [when, offset] = app::clock_now(paris);
    EXPECT_GT(when, now);
    // The offset is 3600 in winter and 7200 in summer, so the check holds whatever the season the
    // test runs in.
    EXPECT_GE(offset, 3600);
}

// An open book of the test books in a world where the engine can start.
struct Open {
    // Declared in the order they are needed: the world supplies the fonts and the data folder, the
    // engine is made from them, and the document is opened by the engine.
    reader_test::EngineWorld world;
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    explicit Open(const fs::path& book) {
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        EXPECT_TRUE(engine->set_page_size(1264, 1680));
        doc.emplace(engine->open(book.string()).value());
    }
    // Closes the document before the engine that opened it; the world's scratch folder is still
    // there for both.
    ~Open() {
        doc.reset();
        engine.reset();
    }
};

TEST(Cover, TheEngineDrawsItOrSaysWhyNot) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    {
        Open o(reader_test::books() / "small.epub");
        std::optional<crengine::document::Grey> cover;
        EXPECT_TRUE(said([&] { cover = app::ask_engine_for_cover(*o.doc, 256, 339); }).empty());
        ASSERT_TRUE(cover);
        // 600 x 800 fitted into 256 x 339.
        EXPECT_EQ(cover->width, 254u);
        EXPECT_EQ(cover->height, 339u);
        // A pixel is found at row times width plus column, with 0 as black: first (2, 2) on the
        // frame, then (60, 60) inside it, then column 127 of row 170, the centre of a 254 by 339
        // picture.
        EXPECT_LT(cover->data[2 * cover->width + 2], 64) << "the cover's dark frame";
        EXPECT_GT(cover->data[60 * cover->width + 60], 200) << "inside the frame";
        EXPECT_LT(cover->data[170 * cover->width + 127], 100) << "the dark square in the middle";

        // A width of 0 makes the engine refuse. The refusal ends as one log line and an empty
        // result, which also replaces the cover from the call before.
        const auto lines = said([&] { cover = app::ask_engine_for_cover(*o.doc, 0, 10); });
        EXPECT_FALSE(cover);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("velmar-reader: the engine would not give the cover (")) << lines[0];
    }
    Open bare(reader_test::books() / "small.fb2");
    std::optional<crengine::document::Grey> cover;
    // A book without a cover also gives an empty result, but with a sentence of its own, so the
    // log tells it apart from an engine that failed.
    EXPECT_EQ(
        said([&] { cover = app::ask_engine_for_cover(*bare.doc, 256, 339); }),
        std::vector<std::string>{"velmar-reader: this book has no cover, so the sleep face gets the title and the "
                                 "author and no picture."});
    EXPECT_FALSE(cover);
}

TEST(OffFace, PreparedOnceFromTheFaceRecordAndReadBack) {
    TempDir d;
    // The face record lies in data, while the cover picture and the finished face lie in state.
    const fs::path data = d / "data", state = d / "state";
    fs::create_directories(data);
    fs::create_directories(state);
    orvell_records::face::Facts facts;
    facts.path = kBook;
    facts.title = "A Title";
    facts.author = "An Author";
    facts.percent = 40;
    // The digest is taken from the same path as the record, so the facts describe one and the same
    // book.
    facts.digest = orvell_records::store::digest_of(kBook);
    d.file("data/face.conf", facts.render_as("# face"));
    // A black cover of 100 x 150: the face must carry it.
    orvell_formats::face::Grey black{std::vector<std::uint8_t>(100 * 150, 0), 100, 150};
    d.file("state/cover.pgm", black.pgm());
    // This setting is what makes the cover fill the face; the dark pixel tested below depends on
    // it.
    const fs::path home = d.file("home.conf", "covers-full-screen=on\n");

    auto lines = said([&] { app::prerender_off_face(data, state, "after the first frame", home, d / "pictures"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: face: after the first frame: ")) << lines[0];
    // Reading the stored file back checks what a later reader of it would get, not just that
    // something was written.
    auto face = orvell_formats::face::read_pgm(slurp(velmar_ui::face::off_path(state)));
    ASSERT_TRUE(face) << face.error().text();
    EXPECT_EQ(face->width, velmar_ui::face::canvas_width);
    EXPECT_EQ(face->height, velmar_ui::face::canvas_height);
    // A full-screen cover leaves the middle of the face dark.
    EXPECT_LT(face->pixels[std::size_t{840} * face->width + 632], 64);
    // No temporary is left beside it.
    for (const auto& e : fs::directory_iterator(state))
        EXPECT_FALSE(e.path().extension() == ".new" || e.path().extension() == ".tmp") << e.path();

    // Still current: nothing is drawn or said.
    EXPECT_TRUE(said([&] {
                    // The inputs are as before and just the reason differs, which is not enough to
                    // draw the face again.
                    app::prerender_off_face(data, state, "on the way out of the book", home, d / "pictures");
                }).empty());
    // A new percent makes it stale again.
    facts.percent = 41;
    // The percent in face.conf is the one thing that changes here, from 40 to 41, so it alone must
    // cause the new drawing, logged under the new reason.
    d.file("data/face.conf", facts.render_as("# face"));
    lines = said([&] { app::prerender_off_face(data, state, "on the way out of the book", home, d / "pictures"); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: face: on the way out of the book: ")) << lines[0];
}

}  // namespace
