/*
 * Checks the typography record: how text values are taken in, how they are written out, how a
 * book's choices are laid over the defaults, and how the result becomes the figures in Resolved. A
 * control left unset is different from one set to its standard value, because only an unset one
 * lets the defaults through. These tests work in memory, with said catching the complaints about
 * bad values.
 */
#include "orvell_records/typography.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

namespace ty = orvell_records::typography;
using orvell_testing::said;

TEST(Typography, StepsAreTakenOnlyWhenInRange) {
    ty::Typography t;
    // Blanks around a number are dropped and a leading plus sign is accepted, both without a
    // message.
    EXPECT_TRUE(said([&] { t.take("font-size", " 7 ", "x"); }).empty());
    EXPECT_EQ(t.size, 7u);
    t.take("font-size", "+8", "x");
    EXPECT_EQ(t.size, 8u);
    // A bad value leaves the earlier 8 in place instead of clearing it. 24 is one past the last
    // step, and 99999999999 does not fit in 32 bits.
    for (const char* bad : {"-1", "7a", "24", "", "99999999999"}) {
        auto lines = said([&] { t.take("font-size", bad, "/data/b.type"); });
        EXPECT_EQ(t.size, 8u) << bad;
        EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: /data/b.type: font-size=\"" + std::string(bad) +
                                                  "\" is not a font size step, 0 to 23 - ignoring it"});
    }
    // The raw value is quoted, blanks and all.
    auto lines = said([&] { t.take("weight", " 9 ", "reader.conf"); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-reader: reader.conf: weight=" 9 " is not a weight step, 0 to 8 - ignoring it)"});
    lines = said([&] { t.take("vertical", "tall", "reader.conf"); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-reader: reader.conf: vertical="tall" is not one of kobo, compact - ignoring it)"});
}

TEST(Typography, FacesAndKeysAreCaseSensitive) {
    ty::Typography t;
    t.take("font-face", "publisher", "x");
    EXPECT_EQ(t.face, ty::Face::publisher());
    // Only the lower-case word selects the publisher's face; with a capital it is the name of a
    // font.
    t.take("font-face", "Publisher", "x");
    EXPECT_EQ(t.face, ty::Face::named("Publisher"));
    // A blank face clears the choice, unlike a bad step, which keeps the old one.
    t.take("font-face", "  ", "x");
    EXPECT_FALSE(t.face);
    // A key with a capital is not recognised: it is passed over in silence and sets nothing.
    EXPECT_TRUE(said([&] { t.take("Justification", "left", "x"); }).empty());
    EXPECT_TRUE(t.untouched(ty::Control::Justification));
    EXPECT_NE(ty::Face::named("noto"), ty::Face::named("Noto"));
}

TEST(Typography, RendersOnlySetControlsWeightBeforeJustification) {
    ty::Typography t;
    EXPECT_EQ(t.render(), "");
    t.size = 9;
    t.justification = ty::Justification::Left;
    EXPECT_EQ(t.render(), "font-size=9\njustification=left\n");
    t.weight = 3;
    t.face = ty::Face::publisher();
    t.vertical = ty::Vertical::Kobo;
    // Lines follow a fixed order, not the order in which the controls were set: size came first
    // here, yet the face leads.
    EXPECT_EQ(t.render(), "font-face=publisher\nfont-size=9\nweight=3\njustification=left\nvertical=kobo\n");
    EXPECT_FALSE(t.untouched(ty::Control::Weight));
    EXPECT_TRUE(t.untouched(ty::Control::Spacing));
}

TEST(Typography, LaysOverDefaultsAndShowsSteps) {
    ty::Typography book, defaults;
    book.margins = 5;
    defaults.size = 12;
    defaults.margins = 2;
    // The book wins control by control: its margins of 5 hide the default 2, while its unset size
    // lets 12 through.
    ty::Typography both = book.over(defaults);
    EXPECT_EQ(both.size, 12u);
    EXPECT_EQ(both.margins, 5u);

    ty::Typography empty;
    // With neither record set, the built-in steps show: 9, 0, 3 and 4.
    EXPECT_EQ(empty.shown_step(empty, ty::Control::Size), 9u);
    EXPECT_EQ(empty.shown_step(empty, ty::Control::Spacing), 0u);
    EXPECT_EQ(empty.shown_step(empty, ty::Control::Margins), 3u);
    EXPECT_EQ(empty.shown_step(empty, ty::Control::Weight), 4u);
    EXPECT_EQ(book.shown_step(defaults, ty::Control::Size), 12u);
    EXPECT_EQ(book.shown_step(defaults, ty::Control::Margins), 5u);
    // Justification is chosen by word and has no steps, so it shows 0.
    EXPECT_EQ(book.shown_step(defaults, ty::Control::Justification), 0u);

    EXPECT_EQ(empty.shown_face(empty), ty::Face::publisher());
    defaults.face = ty::Face::named("Noto Serif");
    EXPECT_EQ(empty.shown_face(defaults), ty::Face::named("Noto Serif"));
}

TEST(Typography, SetStepClampsAndClearUnsets) {
    ty::Typography t;
    // Steps past the end are pulled back to the last one: 23 for size, 20 for spacing and 8 for
    // weight.
    t.set_step(ty::Control::Size, 40);
    EXPECT_EQ(t.size, 23u);
    t.set_step(ty::Control::Spacing, 21);
    EXPECT_EQ(t.spacing, 20u);
    t.set_step(ty::Control::Weight, 9);
    EXPECT_EQ(t.weight, 8u);
    // Face and justification are not stepped controls, so setting a step on them changes nothing.
    t.set_step(ty::Control::Face, 3);
    t.set_step(ty::Control::Justification, 1);
    EXPECT_TRUE(t.untouched(ty::Control::Face));
    EXPECT_TRUE(t.untouched(ty::Control::Justification));
    t.clear(ty::Control::Size);
    EXPECT_TRUE(t.untouched(ty::Control::Size));
    EXPECT_FALSE(t.untouched(ty::Control::Spacing));
    t.clear_all();
    EXPECT_EQ(t, ty::Typography{});
}

TEST(Typography, RowLabels) {
    EXPECT_EQ(ty::Face::of_row("Publisher Default"), ty::Face::publisher());
    EXPECT_EQ(ty::Face::of_row("Publisher default"), ty::Face::named("Publisher default"));
    // An empty label is still a named face, not the publisher's.
    EXPECT_EQ(ty::Face::of_row(""), ty::Face::named(""));
}

TEST(Typography, ResolvesToEngineFigures) {
    ty::Typography empty;
    // The second argument is the font name to fall back on. Using it does not count as a chosen
    // face.
    ty::Resolved r = empty.resolve(empty, "Noto Serif");
    EXPECT_EQ(r.font_size, 65u);
    EXPECT_EQ(r.line_spacing, 100u);
    EXPECT_EQ(r.margin_offset, 0);
    EXPECT_FALSE(r.weight);
    EXPECT_EQ(r.justify, 2);
    EXPECT_FALSE(r.compact);
    EXPECT_EQ(r.face_name, "Noto Serif");
    EXPECT_FALSE(r.face_chosen);

    struct Case {
        std::uint32_t size, spacing, margins, weight;
        std::uint32_t px, percent;
        std::int32_t offset;
        std::uint32_t w, gamma;
    };
    // The rows fit simple steps: size is 38 + 3 per step, so step 9 gives 65; margins are 24 times
    // the distance from step 3, so step 0 gives -72. Weight rises by 25 from 300 while gamma falls
    // from 130 to 70. Spacing is 100 at step 0, then 109 and 10 more per step.
    for (const Case& c : {Case{0, 1, 0, 0, 38, 109, -72, 300, 130}, Case{23, 20, 8, 8, 107, 299, 120, 500, 70},
                          Case{9, 0, 3, 4, 65, 100, 0, 400, 100}, Case{5, 2, 4, 6, 53, 119, 24, 450, 85}}) {
        ty::Typography t;
        t.size = c.size;
        t.spacing = c.spacing;
        t.margins = c.margins;
        t.weight = c.weight;
        r = t.resolve(empty, "x");
        EXPECT_EQ(r.font_size, c.px) << c.size;
        EXPECT_EQ(r.line_spacing, c.percent) << c.spacing;
        EXPECT_EQ(r.margin_offset, c.offset) << c.margins;
        EXPECT_EQ(r.weight, std::make_pair(c.w, c.gamma)) << c.weight;
    }

    // Steps set by hand beyond their maxima still resolve within range.
    ty::Typography wild;
    // The fields can be written without set_step and its limits, so resolve has to apply the
    // maxima itself: 99 acts as size 23 and weight 8.
    wild.size = 99;
    wild.weight = 99;
    r = wild.resolve(empty, "x");
    EXPECT_EQ(r.font_size, 107u);
    EXPECT_EQ(r.weight, std::make_pair(500u, 70u));

    ty::Typography words;
    words.justification = ty::Justification::Full;
    words.vertical = ty::Vertical::Compact;
    ty::Typography defaults;
    defaults.face = ty::Face::named("Literata");
    defaults.justification = ty::Justification::Left;
    r = words.resolve(defaults, "x");
    // Full from the book beats Left from the defaults. The face comes from the defaults, and that
    // counts as chosen.
    EXPECT_EQ(r.justify, 1);
    EXPECT_TRUE(r.compact);
    EXPECT_EQ(r.face_name, "Literata");
    EXPECT_TRUE(r.face_chosen);
    // Off is a choice, not an unset control: it gives 2 instead of letting the default Left
    // through as 0. In the same way the publisher's face hides Literata and leads to the fallback
    // name.
    words.justification = ty::Justification::Off;
    words.face = ty::Face::publisher();
    r = words.resolve(defaults, "Fallback");
    EXPECT_EQ(r.justify, 2);
    EXPECT_EQ(r.face_name, "Fallback");
    EXPECT_FALSE(r.face_chosen);
    EXPECT_EQ(defaults.resolve(empty, "x").justify, 0);
}
