// The settings sheets' arithmetic: knob places, the step a finger picks and
// the pages of the face list.
#include "app/sheet_steps.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace velmar_reader::app::sheet_steps {
namespace {

TEST(SheetSteps, KnobAndFillFollowTheStepOnEachTrack) {
    struct Case {
        Track track;
        std::int32_t width;
        std::uint32_t steps, step;
        std::int32_t knob, fill;
    };
    const std::vector<Case> cases = {
        // The font sheet at the start size: a 629-pixel span from 483.
        {Track::Font, 1264, size_steps, 0, 483, 0},
        {Track::Font, 1264, size_steps, 9, 729, 224},
        {Track::Font, 1264, size_steps, 23, 1112, 607},
        {Track::Font, 1264, size_steps, 40, 1112, 607},  // past the last step: the last
        {Track::Font, 1264, margins_steps, 3, 719, 214},
        {Track::Font, 1264, spacing_steps, 1, 514, 9},   // (629 + 10) / 20 = 31
        {Track::Font, 1680, spacing_steps, 20, 1528, 1023},
        {Track::Font, 1264, 1, 5, 483, 0},               // one step: nothing to slide
        {Track::Font, 1264, 0, 0, 483, 0},
        // The advanced sheet: a 643-pixel span from 421.
        {Track::Advanced, 1264, size_steps, 0, 421, 0},
        {Track::Advanced, 1264, size_steps, 9, 673, 230},
        {Track::Advanced, 1264, weight_steps, 4, 743, 300},
        {Track::Advanced, 1264, weight_steps, 8, 1064, 621},
        {Track::Advanced, 1264, 1, 0, 421, 0},
    };
    for (const auto& c : cases) {
        const std::int32_t knob = knob_x(c.track, c.width, c.steps, c.step);
        EXPECT_EQ(knob, c.knob) << c.width << " " << c.steps << " " << c.step;
        EXPECT_EQ(fill_width(c.track, knob, c.steps), c.fill) << c.width << " " << c.steps << " " << c.step;
    }
}

TEST(SheetSteps, AFingerPicksTheNearestStepOfTheLimitedTrack) {
    struct Case {
        Track track;
        std::int32_t width;
        std::uint32_t steps;
        std::int64_t x;
        std::uint32_t step;
    };
    const std::vector<Case> cases = {
        {Track::Font, 1264, size_steps, 483, 0},
        {Track::Font, 1264, size_steps, 0, 0},        // left of the track
        {Track::Font, 1264, size_steps, -400, 0},
        {Track::Font, 1264, size_steps, 1112, 23},    // W - 152, the last step
        {Track::Font, 1264, size_steps, 5000, 23},    // right of the track
        {Track::Font, 1264, size_steps, 729, 9},
        {Track::Font, 1264, size_steps, 496, 0},      // 13 px: under half a step (27.3)
        {Track::Font, 1264, size_steps, 497, 1},      // 14 px: past half a step
        {Track::Font, 1264, margins_steps, 600, 1},
        {Track::Font, 635, size_steps, 483, 0},       // no track left: always the first step
        {Track::Font, 636, size_steps, 484, 23},      // a one-pixel track
        {Track::Font, 1264, 1, 900, 0},
        {Track::Advanced, 1264, size_steps, 421, 0},
        {Track::Advanced, 1264, size_steps, 420, 0},
        {Track::Advanced, 1264, size_steps, 1065, 23},  // the track's right end, limited to W - 200
        {Track::Advanced, 1264, weight_steps, 743, 4},
        {Track::Advanced, 621, weight_steps, 800, 0},
        {Track::Advanced, 622, weight_steps, 422, 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(step_at(c.track, c.width, c.steps, c.x), c.step)
            << static_cast<int>(c.track) << " " << c.width << " " << c.steps << " x " << c.x;
    }
}

TEST(SheetSteps, ADragOnAPublishedKnobPicksItsOwnStep) {
    for (const Track track : {Track::Font, Track::Advanced}) {
        for (const std::int32_t width : {700, 1264, 1404, 1680, 1872}) {
            for (const std::uint32_t steps : {size_steps, spacing_steps, margins_steps}) {
                for (std::uint32_t step = 0; step < steps; ++step) {
                    const std::int32_t knob = knob_x(track, width, steps, step);
                    ASSERT_EQ(step_at(track, width, steps, knob), step)
                        << static_cast<int>(track) << " " << width << " " << steps << " " << step;
                }
            }
        }
    }
}

TEST(SheetSteps, FacePagesFitTheWindowAndWrapAround) {
    struct PerPage {
        FaceList list;
        std::int32_t height;
        std::uint32_t per_page;
    };
    for (const auto& c : std::vector<PerPage>{{FaceList::Font, 1680, 12},
                                              {FaceList::Advanced, 1680, 12},
                                              {FaceList::Font, 1264, 11},
                                              {FaceList::Advanced, 1264, 8},
                                              {FaceList::Font, 1000, 8},
                                              {FaceList::Advanced, 1000, 5},
                                              {FaceList::Font, 339, 1},  // 91 px of room: still one row
                                              {FaceList::Font, 340, 1},
                                              {FaceList::Font, 0, 1},
                                              {FaceList::Advanced, -50, 1}}) {
        EXPECT_EQ(faces_per_page(c.list, c.height), c.per_page) << c.height;
    }
    EXPECT_EQ(page_count(0, 12), 1u);
    EXPECT_EQ(page_count(12, 12), 1u);
    EXPECT_EQ(page_count(13, 12), 2u);
    EXPECT_EQ(page_count(25, 12), 3u);
    EXPECT_EQ(page_count(5, 0), 5u);

    struct PageCase {
        FaceList list;
        std::int32_t height;
        std::uint32_t faces;
        std::uint64_t counter;
        FacePage page;
    };
    const std::vector<PageCase> cases = {
        {FaceList::Font, 1680, 25, 0, {0, 12, 0, 3, true}},
        {FaceList::Font, 1680, 25, 1, {12, 24, 1, 3, true}},
        {FaceList::Font, 1680, 25, 2, {24, 25, 2, 3, true}},       // the short last page
        {FaceList::Font, 1680, 25, 3, {0, 12, 0, 3, true}},        // and round again
        {FaceList::Font, 1680, 25, (1ull << 40) + 1, {24, 25, 2, 3, true}},
        {FaceList::Font, 1680, 12, 0, {0, 12, 0, 1, false}},       // exactly one page
        {FaceList::Font, 1680, 12, 7, {0, 12, 0, 1, false}},
        {FaceList::Font, 1680, 13, 1, {12, 13, 1, 2, true}},
        {FaceList::Font, 1680, 0, 4, {0, 0, 0, 1, false}},         // no faces at all
        {FaceList::Advanced, 1000, 12, 2, {10, 12, 2, 3, true}},
        {FaceList::Font, 1000, 12, 2, {0, 8, 0, 2, true}},         // the font list holds more a page
    };
    for (const auto& c : cases) {
        const FacePage page = face_page(c.list, c.height, c.faces, c.counter);
        EXPECT_EQ(page, c.page) << c.faces << " faces, counter " << c.counter;
        EXPECT_EQ(page.rows(), c.page.end - c.page.first);
    }
}

TEST(SheetSteps, ThePageBoxSentenceNamesItsRowsAndBands) {
    struct Case {
        std::int32_t height;
        bool compact, header, footer;
        const char* note;
    };
    const std::vector<Case> cases = {
        {1680, false, true, true, "The page runs rows 221 to 1465, with the header on and the footer on."},
        {1680, true, true, true, "The page runs rows 117 to 1562, with the header on and the footer on."},
        {1680, true, false, true, "The page runs rows 48 to 1562, with the header off and the footer on."},
        {1872, false, true, false, "The page runs rows 221 to 1824, with the header on and the footer off."},
        {100, false, false, true, "The page runs rows 48 to 0, with the header off and the footer on."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_box_note(c.height, c.compact, c.header, c.footer), c.note) << c.height;
    }
}

}  // namespace
}  // namespace velmar_reader::app::sheet_steps
