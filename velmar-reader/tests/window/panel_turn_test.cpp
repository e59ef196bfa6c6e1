// Panel turns on a real book with the panel in memory: half and quarter
// turns, the second layout traded in, a device that turns again, a turn
// that fails and puts the old shape back; and the small rotation steps.
#include "reading/panel_turn.h"

#include <fstream>

#include "book/aside.h"
#include "orvell_testing/files.h"
#include "page_path_fixture.h"

namespace {

using namespace page_path;
using orvell_testing::said;
using velmar_reader::turn::Second;
using velmar_ui::fb::Rotation;

TEST(RotationOf, BothPanelKinds) {
    const Rotation portrait[4] = {Rotation::None, Rotation::Cw180, Rotation::Cw270, Rotation::Cw90};
    const Rotation landscape[4] = {Rotation::Cw90, Rotation::Cw270, Rotation::None, Rotation::Cw180};
    for (std::uint8_t o = 0; o < 4; ++o) {
        EXPECT_EQ(app::rotation_of_for(o, true), portrait[o]) << int(o);
        EXPECT_EQ(app::rotation_of_for(o, false), landscape[o]) << int(o);
    }
}

TEST(WantedRotation, KeepsOrTurnsToTheSetting) {
    using app::wanted_rotation_for;
    // Auto keeps whatever there is.
    EXPECT_EQ(wanted_rotation_for(0, Rotation::Cw90, true), std::pair(Rotation(Rotation::Cw90), false));
    // Portrait keeps a portrait rotation, else the panel's own portrait.
    EXPECT_EQ(wanted_rotation_for(1, Rotation::Cw180, true), std::pair(Rotation(Rotation::Cw180), true));
    EXPECT_EQ(wanted_rotation_for(1, Rotation::Cw270, true), std::pair(Rotation(Rotation::None), false));
    EXPECT_EQ(wanted_rotation_for(1, Rotation::None, false), std::pair(Rotation(Rotation::Cw90), false));
    // Landscape likewise.
    EXPECT_EQ(wanted_rotation_for(2, Rotation::None, true), std::pair(Rotation(Rotation::Cw90), true));
    EXPECT_EQ(wanted_rotation_for(2, Rotation::Cw270, true), std::pair(Rotation(Rotation::Cw270), false));
    EXPECT_EQ(wanted_rotation_for(2, Rotation::Cw90, false), std::pair(Rotation(Rotation::None), true));
    EXPECT_EQ(wanted_rotation_for(2, Rotation::Cw180, false), std::pair(Rotation(Rotation::Cw180), false));
}

TEST(AutoRotateSwitch, WrittenOnlyOnAMountedCardOfADeviceThatTurns) {
    orvell_testing::TempDir dir;
    const fs::path card = dir / "onboard", mounts = dir / "mounts";
    fs::create_directories(card);
    const fs::path file = card / "velmar-linux/launcher/auto-rotate";
    std::ofstream(mounts) << "/dev/root / ext4 rw 0 0\n";

    auto lines = said([&] { app::write_auto_rotate_at(true, false, card, mounts); });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(fs::exists(file));

    lines = said([&] { app::write_auto_rotate_at(true, true, card, mounts); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + card.string() +
                                              " is not mounted, so the device's own rotation switch cannot be "
                                              "written. The choice holds for this book and is in reader.conf."});
    EXPECT_FALSE(fs::exists(file));

    std::ofstream(mounts, std::ios::app) << "/dev/mmcblk0p3 " << card.string() << " vfat rw 0 0\n";
    lines = said([&] { app::write_auto_rotate_at(true, true, card, mounts); });
    EXPECT_EQ(lines,
              std::vector<std::string>{"velmar-reader: " + file.string() +
                                       " is now off, so the shell follows the same choice from its next start."});
    EXPECT_EQ(orvell_testing::slurp(file), "off\n");
    said([&] { app::write_auto_rotate_at(false, true, card, mounts); });
    EXPECT_EQ(orvell_testing::slurp(file), "on\n");
}

// The view fixed to portrait, so the orientation file is not read. The
// variable comes before the reader's threads start (a variable added beside
// them may move the environment under them); a test replaces it in place.
struct NoOrientationFile {
    orvell_testing::ScopedEnv orientation{"VELMAR_ORIENTATION_FILE", "/nonexistent/orientation"};
};
struct Turning : NoOrientationFile, Reader {
    Second aside;
    explicit Turning(const fs::path& book = reader_test::books() / "sample-pandoc.epub") : Reader(book) {
        view.rotate = 1;
    }
    orvell_platform::Result<app::PanelTurned> to(Rotation rotation) {
        return app::turn_panel(fb, rotation, platform(), window(), surface, pages, *doc, view, contents, aside,
                               std::nullopt);
    }
};

TEST(PanelTurn, AHalfTurnRedrawsWithoutLayingOut) {
    PAGE_PATH_NEEDS_WORLD();
    Turning t;
    const std::uint32_t pages = t.page_count();
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw180); });
    ASSERT_TRUE(*turned);
    EXPECT_EQ((**turned).width, kW);
    EXPECT_EQ((**turned).height, kH);
    EXPECT_FALSE((**turned).relayout_ms);
    EXPECT_EQ((**turned).order.as_words(), "panel, frame");
    EXPECT_EQ(t.fb.rotation(), Rotation::Cw180);
    EXPECT_EQ(t.page_count(), pages);
    EXPECT_EQ(line_starting(lines, "turned"),
              "velmar-reader: turned to a 1264x1680 surface, " + std::to_string(pages) +
                  " pages, no daemon write to measure from and no relayout: a half turn is the same shape, so every "
                  "line breaks where it broke");
    ASSERT_EQ(t.fb.sent().size(), 1u);
    EXPECT_EQ(t.fb.sent()[0].mode, 1u);
    EXPECT_EQ(t.fb.sent()[0].waveform, 2u);
}

// A book of one file (a FictionBook) is laid out whole at once.
TEST(PanelTurn, AQuarterTurnLaysOutAgainOnTheSamePlace) {
    PAGE_PATH_NEEDS_WORLD();
    Turning t(reader_test::books() / "sample.fb2");
    ASSERT_TRUE(t.doc->go_to_page(4));
    app::update_where(t.view, *t.doc, t.contents);
    const auto at = t.doc->position().value();
    t.aside = Second::owes({1, 1});
    t.view.back_page = 2;
    t.view.matches.push_back({t.doc->position().value().as_str(), "", "words"});
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw90); });
    ASSERT_TRUE(*turned) << (*turned).error().text();
    const auto& out = **turned;
    EXPECT_EQ(out.width, kH);
    EXPECT_EQ(out.height, kW);
    EXPECT_TRUE(out.relayout_ms);
    EXPECT_EQ(out.order.as_words(), "position, panel, layout, back, page");
    EXPECT_FALSE(out.counted_from) << "a book of one file is laid out whole";
    EXPECT_TRUE(out.contents_owed) << "the contents are the loop's to place, in parts";
    // Everything took the new shape together.
    EXPECT_EQ(t.surface.width(), kH);
    EXPECT_EQ(t.surface.height(), kW);
    EXPECT_EQ(t.platform().width(), kH);
    EXPECT_EQ(t.platform().frame().size(), std::size_t{kW} * kH);
    EXPECT_EQ(t.pages.width(), kH);
    EXPECT_EQ(t.view.width, kH);
    EXPECT_EQ(t.view.height, kW);
    // The place is kept, and the way back and the matches follow the new
    // pages.
    EXPECT_EQ(t.doc->position_page(at).value(), t.page());
    EXPECT_EQ(t.view.place.page, t.page());
    EXPECT_EQ(t.view.place.pages, t.page_count());
    ASSERT_TRUE(t.view.back_page);
    EXPECT_GE(*t.view.back_page, 1u);
    EXPECT_LE(*t.view.back_page, t.page());
    EXPECT_TRUE(t.contents.empty()) << "the contents were placed in the turn, in one go";
    EXPECT_EQ(t.aside, Second::owes({kW, kH})) << "an owing second layout owes the shape just left";
    const std::string line = line_starting(lines, "turned");
    EXPECT_EQ(line.rfind("velmar-reader: turned to a 1680x1264 surface, " + std::to_string(t.page_count()) +
                             " pages, no daemon write to measure from and ",
                         0),
              0u)
        << line;
    EXPECT_NE(line.find(" ms of relayout, drawn once with the settled page: "), std::string::npos) << line;
    EXPECT_EQ(line_starting(lines, "the turn's own order is wrong"), "");
    ASSERT_EQ(t.fb.sent().size(), 1u);
    EXPECT_EQ(t.fb.sent()[0].mode, 1u);
    EXPECT_EQ(t.fb.sent()[0].width, kW) << "the whole panel, in its own order";
}

// A book of chapters is laid out at the place's chapter alone: the page
// holding the place drawn at once, in the new shape, and the rest left to
// count (the loop counts it and then says the turn's line). What holds page
// numbers waits for the count: the way back is kept as its place.
TEST(PanelTurn, AQuarterTurnOfABookOfChaptersLaysOutThePlacesChapterFirst) {
    PAGE_PATH_NEEDS_WORLD();
    if (Shared::get().long_book.empty()) GTEST_SKIP() << "pandoc makes the book";
    Turning t(Shared::get().long_book);
    ASSERT_TRUE(t.doc->go_to_page(4));
    app::update_where(t.view, *t.doc, t.contents);
    const auto at = t.doc->position().value();
    const auto back_at = [&] {
        EXPECT_TRUE(t.doc->go_to_page(2));
        auto p = t.doc->position().value();
        EXPECT_TRUE(t.doc->go_to_position(at));
        return p;
    }();
    t.aside = Second::owes({1, 1});
    t.view.back_page = 2;
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw90); });
    ASSERT_TRUE(*turned) << (*turned).error().text();
    const auto& out = **turned;
    EXPECT_EQ(out.width, kH);
    EXPECT_EQ(out.order.as_words(), "position, panel, layout, back, page");
    ASSERT_TRUE(out.counted_from);
    EXPECT_EQ(out.counted_from->since, "no daemon write to measure from");
    ASSERT_TRUE(out.counted_from->back);
    EXPECT_EQ(out.counted_from->back->as_str(), back_at.as_str());
    EXPECT_FALSE(t.view.back_page) << "a page number of the old layout";
    EXPECT_TRUE(t.contents.empty());
    EXPECT_EQ(t.surface.width(), kH);
    EXPECT_EQ(t.view.width, kH);
    EXPECT_EQ(t.aside, Second::owes({kW, kH}));
    // The page shown holds the place, numbered in the part laid out.
    const auto laid = t.doc->laid_out().value();
    EXPECT_FALSE(laid.whole);
    EXPECT_EQ(t.doc->laid_out_page_of(at).value(), laid.page);
    EXPECT_EQ(line_starting(lines, "turned to a 1680x1264 surface"), "") << "its line waits for the count";
    EXPECT_EQ(line_starting(lines, "the turn's own order is wrong"), "");
    ASSERT_EQ(t.fb.sent().size(), 1u);
    // Counted, the place and the way back are on their new pages.
    bool done = false;
    while (!done) done = t.doc->count_step(40).value();
    app::place_again(*t.doc, t.view, t.contents, out.counted_from->back);
    EXPECT_EQ(t.doc->position_page(at).value(), t.page());
    ASSERT_TRUE(t.view.back_page);
    EXPECT_EQ(*t.view.back_page, t.doc->position_page(back_at).value());
}

TEST(PanelTurn, TheSecondLayoutTakesTheTurnWhenItHasTheShape) {
    PAGE_PATH_NEEDS_WORLD();
    Turning t;
    orvell_records::typography::Resolved typo;
    typo.face_name = "Noto Serif";
    ASSERT_TRUE(velmar_reader::book::open_aside(*t.doc, (reader_test::books() / "sample-pandoc.epub").string(), typo,
                                                std::nullopt, true, true, kH, kW));
    t.aside = Second::laid_out({kH, kW});
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw90); });
    ASSERT_TRUE(*turned) << (*turned).error().text();
    EXPECT_FALSE((**turned).relayout_ms);
    EXPECT_NE(line_starting(lines, "turned").find(" ms of swapping to the other layout, drawn once"),
              std::string::npos);
    EXPECT_EQ(t.aside, Second::laid_out({kW, kH}));

    // Back again through the same layout.
    lines = said([&] { turned = t.to(Rotation::None); });
    ASSERT_TRUE(*turned);
    EXPECT_NE(line_starting(lines, "turned").find("swapping to the other layout"), std::string::npos);
    EXPECT_EQ(t.aside, Second::laid_out({kH, kW}));
    EXPECT_EQ(t.surface.width(), kW);
}

TEST(PanelTurn, ASwapThatFailsLaysOutAndForgetsTheSecondLayout) {
    PAGE_PATH_NEEDS_WORLD();
    Turning t;
    t.aside = Second::laid_out({kH, kW});  // the state says so; the engine has none
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw90); });
    ASSERT_TRUE(*turned) << (*turned).error().text();
    EXPECT_TRUE((**turned).relayout_ms);
    const std::string refused = line_starting(lines, "the other layout of this book would not come to the front (");
    EXPECT_TRUE(refused.ends_with("), so this turn lays the book out instead.")) << refused;
    EXPECT_EQ(t.aside, Second::none());
    // Laid out instead, its chapter first; the loop counts the rest.
    EXPECT_TRUE((**turned).counted_from);
    EXPECT_EQ((**turned).order.as_words(), "position, panel, layout, back, page");
}

// A turn that fails once the panel has the new shape must not leave the
// surface and the window at a shape the book is not laid out for.
TEST(PanelTurn, AFailedTurnPutsTheOldShapeBack) {
    PAGE_PATH_NEEDS_WORLD();
    Turning t;
    ASSERT_TRUE(t.doc->go_to_page(3));
    // A second layout said to be at the new shape but laid out at another:
    // the swap succeeds and the page, wider than the new surface, will not
    // render into it.
    orvell_records::typography::Resolved typo;
    typo.face_name = "Noto Serif";
    ASSERT_TRUE(velmar_reader::book::open_aside(*t.doc, (reader_test::books() / "sample-pandoc.epub").string(), typo,
                                                std::nullopt, true, true, 2000, 2000));
    t.aside = Second::laid_out({kH, kW});
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw90); });
    ASSERT_FALSE(*turned);
    EXPECT_EQ(t.fb.rotation(), Rotation::None);
    EXPECT_EQ(t.platform().width(), kW);
    EXPECT_EQ(t.platform().height(), kH);
    EXPECT_EQ(t.surface.width(), kW);
    EXPECT_EQ(t.surface.height(), kH);
    EXPECT_EQ(t.pages.width(), kW);
    EXPECT_EQ(t.view.width, kW);
    EXPECT_EQ(t.view.height, kH);
    EXPECT_TRUE(t.pages.stale);
    // The engine is back at the surface's shape: the page renders into it.
    EXPECT_TRUE(t.surface.render_timed(*t.doc));
    EXPECT_EQ(t.page(), 3u);
    const std::string given_up = line_starting(lines, "the turn to a 1680x1264 surface was given up (");
    EXPECT_TRUE(
        given_up.ends_with("), so the panel, the window and the page are back at 1264x1680, the shape the "
                           "book is laid out for."))
        << given_up;
    EXPECT_TRUE(t.fb.sent().empty()) << "nothing was drawn at the shape given up";
}

TEST(PanelTurn, ADeviceThatTurnsAgainDrawsOnlyTheSettledShape) {
    PAGE_PATH_NEEDS_WORLD();
    orvell_testing::TempDir dir;
    const fs::path file = dir / "orientation";
    // On this machine's panel (no device profile: natively landscape)
    // "portrait-right" is a quarter turn clockwise.
    std::ofstream(file) << "portrait-right\n";
    Turning t;
    orvell_testing::ScopedEnv orientation{"VELMAR_ORIENTATION_FILE", file.string()};
    t.view.rotate = 0;
    std::optional<orvell_platform::Result<app::PanelTurned>> turned;
    auto lines = said([&] { turned = t.to(Rotation::Cw270); });
    ASSERT_TRUE(*turned) << (*turned).error().text();
    EXPECT_EQ(t.fb.rotation(), Rotation::Cw90);
    const std::string again = line_starting(lines, "turned to a 1680x1264 surface");
    EXPECT_TRUE(again.ends_with(" ms of relayout, and the device has turned again since, so this page is not drawn"))
        << again;
    EXPECT_EQ((**turned).order.as_words(), "panel, frame") << "the second pass is a half turn";
    EXPECT_EQ(line_starting(lines, "the turn's own order is wrong"), "");
    EXPECT_EQ(t.fb.sent().size(), 1u) << "only the settled page is drawn";
}

}  // namespace
