// The Advanced text sheet and the page box's vertical layout through the
// reading mode's loop: the reader is built by its own start-up on a
// reMarkable 2 testbed in this process, under the test display owner, and
// the actions the window would queue are run one turn at a time.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "window/in_process_reader.h"
#include "reading/acts_advanced.h"
#include "reading/loop.h"
#include "reading/reading.h"
#include "orvell_testbed/testbed.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_records/store.h"

namespace {

namespace fs = std::filesystem;
using orvell_records::typography::Control;
using orvell_records::typography::Typography;
using reader_test::EngineWorld;
using velmar_reader::app::Act;

struct InProcess : reader_test::InProcessReader {
    InProcess() {
        // A page of text, not the cover.
        while (ok && r.view->place.page < 2) velmar_reader::app::turn_page(r, false);
    }

    // Queues the actions and runs one turn of the loop; what the reader
    // logged meanwhile.
    std::string turn(std::vector<Act> acts) {
        for (auto& a : acts) (*r.queue)->push(std::move(a));
        const fs::path log = w.dir / "turn.log";
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
        (void)velmar_reader::app::one_turn(r, false);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Typography stored() const { return orvell_records::store::load_typography(book.string()); }
    // The first row of the page with ink on it.
    std::uint32_t first_inked_row() const {
        const auto& px = r.surface->pixels();
        const std::uint32_t w = r.surface->width();
        for (std::size_t i = 0; i < px.size(); ++i)
            if (px[i] < 128) return static_cast<std::uint32_t>(i / w);
        return r.surface->height();
    }
};

class AdvancedSheet : public reader_test::EachTestsReader<InProcess> {};
class VerticalLayout : public reader_test::EachTestsReader<InProcess> {};

#define REQUIRE_IN_PROCESS(world)                                                          \
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";               \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed"; \
    ASSERT_TRUE((world).ok) << "the reading mode did not start in this process"

bool all_white(const QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

// The sheet opens on a draft and both panes are the page as it is; a draft
// change lays the book out with the draft (the "After" pane and the glass
// follow) and leaves the book's own typography and its file alone; closing
// without Apply drops the draft and lays the book out as it was.
TEST_F(AdvancedSheet, ADraftPreviewsAndIsDroppedWhenClosedWithoutApplying) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    const Typography applied = v.typography;
    const Typography on_file = p.stored();
    const std::uint32_t px = p.r.book->resolved.font_size;
    const auto glass = p.owner->grey();
    const auto page = p.r.surface->pixels();

    p.turn({{Act::IconPressed{"aa"}}, {Act::AdvancedOpened{}}});
    ASSERT_EQ(v.panel, 5);
    EXPECT_EQ(v.typography_pending, applied);
    const auto g = v.geom();
    const QImage before = p.r.window->get_before_image(), after = p.r.window->get_after_image();
    EXPECT_EQ(before.width(), static_cast<int>(g.adv_pane(false).width));
    EXPECT_EQ(before.height(), static_cast<int>(g.adv_pane(false).height));
    EXPECT_EQ(after.width(), static_cast<int>(g.adv_pane(true).width));
    EXPECT_FALSE(all_white(before)) << "the Before pane holds none of the page's text";

    // Six steps bigger: laid out so, a new After pane, the glass changed.
    const std::uint32_t shown = v.typography_pending.shown_step(v.typography_defaults, Control::Size);
    p.turn({{Act::AdvancedNudged{"font-size", 6}}});
    EXPECT_EQ(v.typography_pending.size.value_or(99), shown + 6);
    EXPECT_EQ(v.typography, applied) << "the draft leaked into the book's typography";
    EXPECT_EQ(p.stored(), on_file) << "the draft was written before Apply";
    EXPECT_GT(p.r.book->resolved.font_size, px);
    EXPECT_NE(p.r.surface->pixels(), page);
    EXPECT_NE(p.r.window->get_after_image(), after);
    EXPECT_EQ(p.r.window->get_before_image(), before);
    EXPECT_NE(p.owner->grey(), glass);

    const std::string said = p.turn({{Act::AdvancedClosed{}}});
    EXPECT_NE(said.find("velmar-reader: the Advanced sheet was closed without applying."), std::string::npos) << said;
    EXPECT_EQ(v.panel, 3);
    EXPECT_EQ(v.typography_pending, applied);
    EXPECT_EQ(p.r.book->resolved.font_size, px) << "the book stayed laid out with the dropped draft";

    // Opened and closed with no change: nothing to say, nothing laid out.
    p.turn({{Act::AdvancedOpened{}}});
    EXPECT_EQ(p.turn({{Act::AdvancedClosed{}}}).find("without applying"), std::string::npos);
    p.turn({{Act::PanelDismissed{}}});
}

// The two controls: a drag takes the step under the finger on the sheet's
// track, a nudge stays within the control's steps, other keys do nothing.
TEST_F(AdvancedSheet, DragsAndNudgesStayWithinTheirSteps) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    p.turn({{Act::AdvancedOpened{}}});
    const std::uint32_t W = p.r.width;
    struct Case {
        Act act;
        Control control;
        std::uint32_t step;
    };
    const Case cases[] = {
        {{Act::AdvancedDragged{"font-size", 0}}, Control::Size, 0},
        {{Act::AdvancedDragged{"font-size", W}}, Control::Size, 23},
        {{Act::AdvancedNudged{"font-size", 100}}, Control::Size, 23},
        {{Act::AdvancedNudged{"font-size", -3}}, Control::Size, 20},
        {{Act::AdvancedDragged{"weight", W - 200}}, Control::Weight, 8},
        {{Act::AdvancedNudged{"weight", -100}}, Control::Weight, 0},
        {{Act::AdvancedDragged{"weight", 421 + (W - 621) / 2}}, Control::Weight, 4},
    };
    for (const Case& c : cases) {
        p.turn({c.act});
        EXPECT_EQ(v.typography_pending.shown_step(v.typography_defaults, c.control), c.step)
            << "after action " << c.act.value.index();
    }
    const Typography draft = v.typography_pending;
    p.turn({{Act::AdvancedDragged{"line-spacing", W}}, {Act::AdvancedNudged{"margins", 3}}});
    EXPECT_EQ(v.typography_pending, draft) << "a control the sheet has not changed the draft";
    p.turn({{Act::AdvancedClosed{}}, {Act::PanelDismissed{}}});
}

// Revert clears only the draft's face, size and weight; Apply makes the
// draft the book's (its file) and the device's (reader.conf), and the book
// stays laid out as the draft showed it.
TEST_F(AdvancedSheet, RevertAndApply) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    p.turn({{Act::AdvancedOpened{}}, {Act::AdvancedNudged{"font-size", 2}}, {Act::AdvancedNudged{"weight", 1}}});
    v.typography_pending.spacing = 5;  // a control of the Aa panel the draft carries
    ASSERT_TRUE(v.typography_pending.size && v.typography_pending.weight);
    const std::string said = p.turn({{Act::AdvancedReverted{}}});
    EXPECT_NE(said.find("velmar-reader: Revert: the face, the size and the weight are back to untouched in the "
                        "draft. Apply writes it."),
              std::string::npos)
        << said;
    EXPECT_FALSE(v.typography_pending.size || v.typography_pending.weight || v.typography_pending.face);
    EXPECT_EQ(v.typography_pending.spacing.value_or(0), 5u);

    // The face list: toggled open on its first page, a row chosen goes
    // back to the sheet with the draft's face.
    p.turn({{Act::AdvancedFaceListToggled{}}});
    EXPECT_EQ(v.panel, 6);
    const auto rows = v.face_page_rows().first;
    ASSERT_GE(rows.size(), 2u);
    p.turn({{Act::AdvancedFaceChosen{static_cast<std::uint32_t>(rows.size())}}});
    EXPECT_EQ(v.panel, 6) << "a row past the list closed it";
    const std::string chose = p.turn({{Act::AdvancedFaceChosen{1}}});
    EXPECT_EQ(v.panel, 5);
    ASSERT_TRUE(v.typography_pending.face.has_value());
    EXPECT_EQ(v.typography_pending.face->name(), rows[1]);
    EXPECT_NE(chose.find("the Advanced sheet's draft face is \"" + rows[1] + "\". Apply writes it."), std::string::npos)
        << chose;

    p.turn({{Act::AdvancedNudged{"font-size", 3}}});
    const Typography draft = v.typography_pending;
    const auto resolved = p.r.book->resolved;
    const auto after = p.r.window->get_after_image();
    const std::string applied = p.turn({{Act::AdvancedApplied{}}});
    EXPECT_NE(applied.find("velmar-reader: Apply: the draft is this book's and the device's."), std::string::npos)
        << applied;
    EXPECT_EQ(v.typography, draft);
    EXPECT_EQ(p.stored(), draft);
    EXPECT_EQ(v.typography_defaults.size, draft.size);
    EXPECT_EQ(v.typography_defaults.face, draft.face);
    EXPECT_EQ(p.r.book->resolved, resolved) << "Apply laid out something else than the draft showed";
    EXPECT_EQ(p.r.window->get_before_image(), after) << "Before still shows the page before Apply";
    std::ifstream conf(p.w.dir / "readerdata" / "reader.conf");
    std::stringstream text;
    text << conf.rdbuf();
    EXPECT_NE(("\n" + text.str()).find("\nfont-size=" + std::to_string(*draft.size) + "\n"), std::string::npos)
        << text.str();

    // Nothing is drafted now, so closing says nothing.
    EXPECT_EQ(p.turn({{Act::AdvancedClosed{}}}).find("without applying"), std::string::npos);
    p.turn({{Act::PanelDismissed{}}});
}

// The page box: compact or standard, stored for the book, logged with its
// rows and bands, and the book laid out in the new box.
TEST_F(VerticalLayout, ChoosesThePageBoxAndLaysTheBookOut) {
    using orvell_records::typography::Vertical;
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    const std::uint32_t H = p.r.height;
    const std::uint32_t standard = p.first_inked_row();
    const std::string compact = p.turn({{Act::VerticalChosen{1}}});
    EXPECT_NE(compact.find("velmar-reader: the page box is the compact one: rows 117 to " + std::to_string(H - 118) +
                           ", header on, footer on"),
              std::string::npos)
        << compact;
    EXPECT_EQ(v.typography.vertical, Vertical::Compact);
    EXPECT_EQ(p.stored().vertical, Vertical::Compact);
    EXPECT_TRUE(p.r.book->resolved.compact);
    EXPECT_LT(p.first_inked_row(), standard) << "the text did not move up into the taller box";

    const std::string back = p.turn({{Act::VerticalChosen{7}}});
    EXPECT_NE(back.find("the page box is the kobo one: rows 221 to " + std::to_string(H - 215) + ","),
              std::string::npos)
        << back;
    EXPECT_EQ(p.stored().vertical, Vertical::Kobo);
    EXPECT_FALSE(p.r.book->resolved.compact);
    EXPECT_EQ(p.first_inked_row(), standard);
}

// A long press on Aa clears every type setting, the Advanced draft's too,
// so the book is laid out as its publisher set it even with the sheet open.
TEST_F(AdvancedSheet, ALongPressOnAaClearsTheDraftToo) {
    InProcess& p = world();
    REQUIRE_IN_PROCESS(p);
    auto& v = *p.r.view;
    p.turn({{Act::AdvancedOpened{}}, {Act::AdvancedNudged{"font-size", 4}}});
    ASSERT_TRUE(v.typography_pending.size.has_value());
    p.r.aa_long = true;
    p.turn({{Act::IconPressed{"aa"}}});
    EXPECT_EQ(v.typography_pending, Typography{});
    EXPECT_EQ(p.r.book->resolved, Typography{}.resolve({}, p.r.book->settings.fallback_face));
    p.turn({{Act::AdvancedClosed{}}, {Act::PanelDismissed{}}});
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
