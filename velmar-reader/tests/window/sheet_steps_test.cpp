// The settings sheets' steps as the reader takes them from the window's
// geometry: knob places the publish step shows, the step a finger's drag
// picks, and the pages of the face list the view model cuts.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmar_ui/services/geom.h"
#include "view/view.h"

namespace velmar_reader {
namespace {

using velmar_ui::geom::Geom;

// Steps of each control (the largest step plus one).
constexpr std::uint32_t size_steps = 24, spacing_steps = 21, margins_steps = 9, weight_steps = 9;

enum class Track { Font, Advanced };

std::uint32_t knob(Track t, const Geom& g, std::uint32_t steps, std::uint32_t step) {
    return t == Track::Font ? g.aa_thumb_cx(step, steps) : g.adv_thumb_cx(step, steps);
}
std::uint32_t fill(Track t, const Geom& g, std::uint32_t steps, std::uint32_t step) {
    return t == Track::Font ? g.aa_fill(0, step, steps).width : g.adv_fill(false, step, steps).width;
}
std::uint32_t step_at(Track t, const Geom& g, std::uint32_t steps, std::uint32_t x) {
    return t == Track::Font ? g.aa_step_at(x, steps) : g.adv_step_at(x, steps);
}

TEST(SheetSteps, KnobAndFillFollowTheStepOnEachTrack) {
    struct Case {
        Track track;
        std::uint32_t width;
        std::uint32_t steps, step;
        std::uint32_t knob, fill;
    };
    const std::vector<Case> cases = {
        // The font sheet at the start size: a 629-pixel span from 483.
        {Track::Font, 1264, size_steps, 0, 483, 0},
        {Track::Font, 1264, size_steps, 9, 729, 224},
        {Track::Font, 1264, size_steps, 23, 1112, 607},
        {Track::Font, 1264, size_steps, 40, 1112, 607},  // past the last step: the last
        {Track::Font, 1264, margins_steps, 3, 719, 214},
        {Track::Font, 1264, spacing_steps, 1, 514, 9},  // (629 + 10) / 20 = 31
        {Track::Font, 1680, spacing_steps, 20, 1528, 1023},
        {Track::Font, 1264, 1, 5, 483, 0},  // one step: nothing to slide
        {Track::Font, 1264, 0, 0, 483, 0},
        // The advanced sheet: a 643-pixel span from 421.
        {Track::Advanced, 1264, size_steps, 0, 421, 0},
        {Track::Advanced, 1264, size_steps, 9, 673, 230},
        {Track::Advanced, 1264, weight_steps, 4, 743, 300},
        {Track::Advanced, 1264, weight_steps, 8, 1064, 621},
        {Track::Advanced, 1264, 1, 0, 421, 0},
    };
    for (const auto& c : cases) {
        const Geom g{c.width, 1680};
        EXPECT_EQ(knob(c.track, g, c.steps, c.step), c.knob) << c.width << " " << c.steps << " " << c.step;
        EXPECT_EQ(fill(c.track, g, c.steps, c.step), c.fill) << c.width << " " << c.steps << " " << c.step;
    }
}

TEST(SheetSteps, AFingerPicksTheNearestStepOfTheLimitedTrack) {
    struct Case {
        Track track;
        std::uint32_t width;
        std::uint32_t steps;
        std::uint32_t x;
        std::uint32_t step;
    };
    const std::vector<Case> cases = {
        {Track::Font, 1264, size_steps, 483, 0},
        {Track::Font, 1264, size_steps, 0, 0},      // left of the track
        {Track::Font, 1264, size_steps, 1112, 23},  // W - 152, the last step
        {Track::Font, 1264, size_steps, 5000, 23},  // right of the track
        {Track::Font, 1264, size_steps, 729, 9},
        {Track::Font, 1264, size_steps, 496, 0},  // 13 px: under half a step (27.3)
        {Track::Font, 1264, size_steps, 497, 1},  // 14 px: past half a step
        {Track::Font, 1264, margins_steps, 600, 1},
        {Track::Font, 635, size_steps, 483, 0},   // no track left: always the first step
        {Track::Font, 636, size_steps, 484, 23},  // a one-pixel track
        {Track::Font, 1264, 1, 900, 0},
        {Track::Advanced, 1264, size_steps, 421, 0},
        {Track::Advanced, 1264, size_steps, 420, 0},
        {Track::Advanced, 1264, size_steps, 1065, 23},  // the track's right end, limited to W - 200
        {Track::Advanced, 1264, weight_steps, 743, 4},
        {Track::Advanced, 621, weight_steps, 800, 0},
        {Track::Advanced, 622, weight_steps, 422, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_at(c.track, Geom{c.width, 1680}, c.steps, c.x), c.step)
            << static_cast<int>(c.track) << " " << c.width << " " << c.steps << " x " << c.x;
    }
}

TEST(SheetSteps, ADragOnAPublishedKnobPicksItsOwnStep) {
    for (const Track track : {Track::Font, Track::Advanced}) {
        for (const std::uint32_t width : {700u, 1264u, 1404u, 1680u, 1872u}) {
            const Geom g{width, 1680};
            for (const std::uint32_t steps : {size_steps, spacing_steps, margins_steps}) {
                for (std::uint32_t step = 0; step < steps; ++step) {
                    ASSERT_EQ(step_at(track, g, steps, knob(track, g, steps, step)), step)
                        << static_cast<int>(track) << " " << width << " " << steps << " " << step;
                }
            }
        }
    }
}

// Faces on the shown page of the font sheet's list (panel 4) or the
// advanced sheet's (panel 5): "Publisher Default" and then the card's.
TEST(SheetSteps, FacePagesFitTheWindowAndWrapAround) {
    struct PerPage {
        bool advanced;
        std::uint32_t height;
        std::size_t per_page;
    };
    for (const auto& c : std::vector<PerPage>{{false, 1680, 12},
                                              {true, 1680, 12},
                                              {false, 1264, 11},
                                              {true, 1264, 8},
                                              {false, 1000, 8},
                                              {true, 1000, 5},
                                              {false, 339, 1},  // 91 px of room: still one row
                                              {false, 340, 1},
                                              {false, 0, 1}}) {
        view::View v(1264, c.height);
        v.panel = c.advanced ? 5 : 4;
        v.faces.assign(40, "Face");
        EXPECT_EQ(v.face_page_rows().first.size(), c.per_page) << c.height << (c.advanced ? " advanced" : "");
    }

    struct PageCase {
        bool advanced;
        std::uint32_t height;
        std::uint32_t faces;  // with "Publisher Default"
        std::uint32_t counter;
        std::uint32_t first, end;
        bool paged;
    };
    const std::vector<PageCase> cases = {
        {false, 1680, 25, 0, 0, 12, true},        {false, 1680, 25, 1, 12, 24, true},
        {false, 1680, 25, 2, 24, 25, true},                                            // the short last page
        {false, 1680, 25, 3, 0, 12, true},                                             // and round again
        {false, 1680, 25, 1000000, 12, 24, true}, {false, 1680, 12, 0, 0, 12, false},  // exactly one page
        {false, 1680, 12, 7, 0, 12, false},       {false, 1680, 13, 1, 12, 13, true},
        {false, 1680, 1, 4, 0, 1, false},                                            // the publisher's face alone
        {true, 1000, 12, 2, 10, 12, true},        {false, 1000, 12, 2, 0, 8, true},  // the font list holds more a page
    };
    for (const auto& c : cases) {
        view::View v(1264, c.height);
        v.panel = c.advanced ? 5 : 4;
        for (std::uint32_t i = 1; i < c.faces; ++i) v.faces.push_back("Face " + std::to_string(i));
        v.face_page = c.counter;
        const auto [rows, paged] = v.face_page_rows();
        std::vector<std::string> want;
        for (std::uint32_t i = c.first; i < c.end; ++i)
            want.push_back(i == 0 ? "Publisher Default" : "Face " + std::to_string(i));
        EXPECT_EQ(rows, want) << c.faces << " faces, counter " << c.counter;
        EXPECT_EQ(paged, c.paged) << c.faces << " faces, counter " << c.counter;
    }
}

}  // namespace
}  // namespace velmar_reader
