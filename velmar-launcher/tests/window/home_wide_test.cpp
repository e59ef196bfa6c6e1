// Home's wide carousel beyond its places and taps: the captions are plain
// text cut inside the centre cover, and the theme turns the covers'
// backdrops and captions without making any part again.
#include <string>

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Cards differ only in their two captions; the picture and the other values are the same for each,
// so a check on text can't be met by another difference between cards.
QVariantMap card(const QString& one, const QString& two = "12% Read") {
    return record_map({cover_picture(120, 180), true, one, two, 256});
}

// Returns null when the scene does not load, so callers assert on it before use. The properties
// are set on the loaded item one at a time, then processed once so that what depends on them is
// settled before a test reads it.
std::unique_ptr<Scene> wide(const QVariantMap& initial) {
    auto s = load(R"(
        Rectangle {
            width: 1264; height: 1680; color: Style.ground
            HomeWideCarousel { objectName: "wide"; empty_text: "Books you open appear here." }
        })",
                  1264, 1680);
    if (s) {
        // QVariantMap walks its keys in sorted order, not in the order a test writes them:
        // centre_card is set before slot3_card.
        for (auto it = initial.begin(); it != initial.end(); ++it) s->set("wide", it.key().toStdString(), it.value());
        s->process();
    }
    return s;
}

TEST(HomeWideCarousel, CaptionsArePlainTextCutInsideTheCentreCover) {
    // Tags and an entity, which rich text would swallow: it would show as a bold A, an ampersand
    // and B.
    const QString written = "<b>A</b> &amp; B";
    // The captions come from centre_card, not from the card in the centre slot: slot3_card's own
    // first line is "centre", yet WideLineOne must hold the other text.
    auto s = wide({{"slot3_shown", true},
                   {"slot3_card", card("centre")},
                   {"centre_card", card(written, "Finished, and a second line far too long for the cover")}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("WideLineOne", "text").toString(), written);
    for (const char* line : {"WideLineOne", "WideLineTwo"}) {
        EXPECT_EQ(s->get(line, "textFormat").toInt(), Qt::PlainText) << line;
        EXPECT_EQ(s->get(line, "lineCount").toInt(), 1) << line;
    }
    EXPECT_TRUE(s->get("WideLineTwo", "truncated").toBool());
    s->render();
    // Nothing of the cut line passes the cover's edges (436 to 828).
    EXPECT_GT(dark_pixels(*s, 436, 1059, 392, 56), 200);
    // The strips beside the cover stop 6 units short of its edges: 300 + 130 = 430 against 436 on
    // the left, and 834 against 828 on the right.
    EXPECT_EQ(dark_pixels(*s, 300, 1059, 130, 56), 0);
    EXPECT_EQ(dark_pixels(*s, 834, 1059, 130, 56), 0);

    // Slot 3 was the one slot shown, so hiding it leaves the carousel with no book.
    s->set("wide", "slot3_shown", false);
    s->set("wide", "empty_text", QString("Books you open appear here, once you have opened one of them. ").repeated(3));
    s->process();
    EXPECT_GT(s->get("WideEmptyMessage", "lineCount").toInt(), 1);
    EXPECT_EQ(s->geometry("WideEmptyMessage").width(), 1106);
}

TEST(HomeWideCarousel, TheThemeTurnsEveryPartWithoutMakingItAgain) {
    auto s = wide({{"slot1_shown", true},
                   {"slot2_shown", true},
                   {"slot3_shown", true},
                   {"slot4_shown", true},
                   {"slot5_shown", true},
                   {"slot1_card", card("right")},
                   {"slot2_card", card("left")},
                   {"slot3_card", card("centre")},
                   {"slot4_card", card("far right")},
                   {"slot5_card", card("far left")},
                   {"centre_card", card("Persuasion")}});
    ASSERT_TRUE(s);
    const char* parts[] = {"WideFarLeftCover", "WideFarLeftStep", "WideFarRightCover", "WideFarRightStep",
                           "WideLeftCover",    "WideLeftStep",    "WideRightCover",    "WideRightStep",
                           "WideCentreCover",  "WideLineOne",     "WideLineTwo",       "WideCentreOpen"};
    // A QPointer turns null when its item is destroyed, so a part made again cannot pass the
    // comparison below, even at the same address.
    std::vector<QPointer<QQuickItem>> made;
    for (const char* p : parts) {
        made.emplace_back(s->item(p));
        ASSERT_TRUE(made.back()) << p;
    }
    s->render();
    // The 4-unit ground margin between the centre cover and the inner left.
    EXPECT_EQ(s->grey(434, 700), 255);
    // Made between the two renders and in scope to the end of the test, so the later checks all
    // run under it.
    DarkMode dark;
    s->render();
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i].data(), s->item(parts[i])) << parts[i];
    EXPECT_EQ(s->grey(434, 700), 0);
    EXPECT_EQ(s->get("WideCentreCover", "color").value<QColor>(), QColor("#000000"));
    EXPECT_EQ(s->get("WideLineTwo", "color").value<QColor>(), QColor("#FFFFFF"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
