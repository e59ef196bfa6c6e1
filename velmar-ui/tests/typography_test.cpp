/*
 * Checks how typography settings are read from key and value text and written back. take changes a
 * control only for a value it accepts; a bad one leaves the old setting and prints a line naming
 * the source, which said captures. render writes only the controls that are set.
 */
#include "velmar_ui/typography.h"

#include <gtest/gtest.h>

#include "store_tools.h"

namespace ty = velmar_ui::typography;
using store_tools::said;

TEST(Typography, StepsAreTakenOnlyWhenInRange) {
    ty::Typography t;
    EXPECT_TRUE(said([&] { t.take("font-size", " 7 ", "x"); }).empty());
    EXPECT_EQ(t.size, 7u);
    t.take("font-size", "+8", "x");
    EXPECT_EQ(t.size, 8u);
    // 24 is one past the last step and the long number exceeds 32 bits; size stays at the 8 taken
    // before the loop.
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
    // Only the lower-case word gives the publisher face; with a capital it is taken as the name of
    // a font.
    t.take("font-face", "publisher", "x");
    EXPECT_EQ(t.face, ty::Face::publisher());
    t.take("font-face", "Publisher", "x");
    EXPECT_EQ(t.face, ty::Face::named("Publisher"));
    // A blank value clears the face set just before.
    t.take("font-face", "  ", "x");
    EXPECT_FALSE(t.face);
    // An unknown key is passed over without a message, unlike a bad value.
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
    // The order of lines is fixed and not that of the assignments: face was set after size and
    // weight, yet comes first.
    EXPECT_EQ(t.render(), "font-face=publisher\nfont-size=9\nweight=3\njustification=left\nvertical=kobo\n");
    EXPECT_FALSE(t.untouched(ty::Control::Weight));
    EXPECT_TRUE(t.untouched(ty::Control::Spacing));
}
