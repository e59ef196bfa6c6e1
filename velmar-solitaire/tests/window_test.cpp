// The window as the app draws it, light and dark, at 1264 x 1680 and
// 1404 x 1872: the header and its rule, the button row with Undo at 40 %
// and inert while nothing can be undone, "Draw one" / "Draw three", the
// status and footer lines, face-up, face-down and empty tiles, the clipped
// tableau with its thumb, the dialog's card, the popover; and the suits in
// Noto Sans Symbols 2.
#include "in_process.h"

#include <QFont>

#include "orvell_platform/profile.h"

#include "e2e.h"

namespace velmar_solitaire {
namespace {

using namespace in_process;
using Event = orvell_platform_linux::input::Event;

struct Look {
    std::uint32_t w, h;
    bool dark;
};

std::string name_of(const testing::TestParamInfo<Look>& info) {
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h) + (info.param.dark ? "Dark" : "Light");
}

class SolitaireWindowLook : public testing::TestWithParam<Look> {};

QRectF box_of(App& app, const char* name) {
    auto* item = app.platform().host().root()->findChild<QQuickItem*>(name);
    EXPECT_NE(item, nullptr) << name;
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF{};
}

TEST_P(SolitaireWindowLook, DrawsTheTableItsButtonsAndItsLayers) {
    const Look look = GetParam();
    Env env;
    if (look.dark) {
        fs::create_directories(env.dir / "prefs");
        std::ofstream(env.dir / "prefs" / "home.conf") << "dark-mode=on\n";
        ::setenv("VELMAR_PREFS_DIR", (env.dir / "prefs").c_str(), 1);
    }
    // The deep hand of the end-to-end run: the last pile scrolls.
    std::ofstream(env.dir / "data" / "solitaire.save") << solitaire_e2e::recorded_hand().to_save();
    auto opened = App::open(in_memory(look.w, look.h));
    ASSERT_TRUE(opened);
    App& app = *opened;
    ASSERT_TRUE(app.loop().start());
    app.loop().inhibit().until.reset();
    const int W = int(look.w), H = int(look.h);
    const int ink = look.dark ? 255 : 0, paper = look.dark ? 0 : 255;
    const Layout& l = app.layout();

    // Paper behind, the header's rule, the title's place.
    EXPECT_EQ(grey(app, 10, 10), paper);
    EXPECT_NEAR(grey(app, 300, 222), look.dark ? 0x32 : 0xcd, 4);
    EXPECT_EQ(box_of(app, "Header"), QRectF(0, 0, W, 223));
    // The button row: three plates across 64 ... W - 64, Undo greyed at 40 %.
    const QRectF draw = box_of(app, "DrawButton"), undo = box_of(app, "UndoButton"),
                 fresh = box_of(app, "NewGameButton");
    EXPECT_EQ(draw.left(), 64);
    EXPECT_EQ(fresh.right(), W - 64);
    EXPECT_EQ(undo.left() - draw.right(), 24);
    EXPECT_EQ(fresh.left() - undo.right(), 24);
    EXPECT_EQ(draw.top(), 246);
    EXPECT_EQ(draw.height(), 96);
    EXPECT_EQ(grey(app, int(draw.center().x()), 247), ink);
    EXPECT_NEAR(grey(app, int(undo.center().x()), 247), look.dark ? 102 : 153, 6);
    EXPECT_EQ(app.platform().host().root()->findChild<QQuickItem*>("DrawButton")->property("label").toString(),
              "Draw one");
    // A tap on the greyed Undo does nothing at all.
    const auto tap = [&](QPointF at) {
        app.loop().inject(Event::touch_down(int(at.x()), int(at.y())));
        app.loop().inject(Event::touch_up(int(at.x()), int(at.y())));
        ASSERT_FALSE(app.loop().pass());
    };
    int undos = 0;
    app.window().on_undo_pressed([&] { ++undos; });
    tap(undo.center());
    EXPECT_EQ(undos, 0);
    // Status and footer lines.
    EXPECT_EQ(box_of(app, "Status"), QRectF(64, 350, W - 128, 48));
    EXPECT_EQ(box_of(app, "Footer"), QRectF(64, H - 74, W - 128, 54));
    // Tiles: the stock's back panel is ink, an empty foundation's middle
    // paper, the first pile's queen face up with its border in ink.
    EXPECT_EQ(grey(app, 64 + l.card_width / 2, 410 + l.card_height / 2), ink);
    const int f0 = int(l.column_x(3));
    EXPECT_EQ(grey(app, f0 + int(l.card_width) / 2, 410 + int(l.card_height) - 20), paper);
    EXPECT_EQ(grey(app, f0, 410 + 100), ink);
    EXPECT_EQ(grey(app, 64, int(l.table_top) + 100), ink);
    // The scroll track in its own grey in both looks, the thumb at the top.
    EXPECT_NEAR(grey(app, W - 30, int(l.table_top + l.table_height) - 2), 0xcc, 4);
    EXPECT_EQ(grey(app, W - 30, int(l.table_top) + 2), ink);
    // A page key scrolls to the end: the pile's top card clipped at the
    // area's top, nothing drawn above it, the thumb at the bottom.
    const int x6 = int(l.column_x(6)) + 2;
    // (The key the device calls forward is exchanged with the other on a
    // panel that is not natively portrait, as the machine running this is.)
    app.loop().inject(orvell_platform::native_portrait() ? Event::page_forward(false) : Event::page_back(false));
    ASSERT_FALSE(app.loop().pass());
    EXPECT_GT(app.play().table.scroll, 0u);
    EXPECT_EQ(grey(app, x6, int(l.table_top) - 3), paper);
    EXPECT_EQ(grey(app, W - 30, int(l.table_top + l.table_height) - 2), ink);

    // The dialog: its card centred with 160 on either side, the buttons
    // across the row, the backdrop over the table.
    tap(fresh.center());
    ASSERT_TRUE(app.play().confirm_open);
    const QRectF card = box_of(app, "DialogCard");
    EXPECT_EQ(card, QRectF(160, (H - 340) / 2, W - 320, 340));
    EXPECT_EQ(box_of(app, "KeepPlaying").left(), 200);
    EXPECT_EQ(box_of(app, "ConfirmNewGame").right(), W - 200);
    EXPECT_EQ(box_of(app, "Question").width(), W - 400);
    EXPECT_EQ(grey(app, 161, int(card.center().y())), ink);
    // The header's rule under the backdrop: towards paper.
    EXPECT_NEAR(grey(app, 300, 222), look.dark ? 0x32 * 95 / 255 : 0xcd + (255 - 0xcd) * 160 / 255, 8);
    // A tap on the card outside the buttons does nothing.
    tap({card.left() + 20, card.top() + 20});
    EXPECT_TRUE(app.play().confirm_open);
    tap(box_of(app, "KeepPlaying").center());
    EXPECT_FALSE(app.play().confirm_open);

    // Without a front light the header's right is empty and inert.
    ASSERT_FALSE(app.play().light_open);
    tap({W - 100.0, 60.0});
    EXPECT_FALSE(app.play().light_open);
    EXPECT_EQ(app.platform().host().root()->findChild<QQuickItem*>("Header")->property("action_text").toString(), "");
    // A device with one: the popover hangs under "Light", its card 64 from
    // the right edge, at least 880 wide.
    app.window().set_has_frontlight(true);
    tap({W - 100.0, 60.0});
    ASSERT_TRUE(app.play().light_open);
    auto* popover = app.platform().host().root()->findChild<QQuickItem*>("LightPopover");
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->property("anchor_x").toDouble(), W - 114);
    EXPECT_EQ(popover->property("card_width").toDouble(), 880);
    EXPECT_EQ(grey(app, W - 64 - 1, 300), ink);
    EXPECT_EQ(grey(app, W - 64 - 880 + 1, 300), ink);
    tap({100.0, 300.0});
    EXPECT_FALSE(app.play().light_open);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SolitaireWindowLook,
                         testing::Values(Look{1264, 1680, false}, Look{1264, 1680, true}, Look{1404, 1872, false},
                                         Look{1404, 1872, true}),
                         name_of);

TEST(SolitaireWindowSuits, AreDrawnInNotoSansSymbols2) {
    Env env;
    auto opened = App::open(in_memory(1264, 1680));
    ASSERT_TRUE(opened);
    App& app = *opened;
    ASSERT_TRUE(app.loop().start());
    for (const char* name : {"SuitSampleSmall", "SuitSampleLarge"}) {
        auto* sample = app.platform().host().root()->findChild<QQuickItem*>(name);
        ASSERT_NE(sample, nullptr);
        const QFont font = sample->property("font").value<QFont>();
        EXPECT_EQ(font.family(), "Noto Sans Symbols2") << name;
        // Never on the window.
        EXPECT_LT(sample->mapToScene(QPointF(sample->width(), 0)).x(), 0) << name;
    }
    if (solitaire_e2e::have("fc-match")) {
        const std::string cmd = "fc-match -f '%{family}' 'Noto Sans Symbols 2:charset=2660 2661 2662 2663'";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[256] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
        ::pclose(p);
        EXPECT_NE(std::string(buf, n).find("Noto Sans Symbols2"), std::string::npos) << std::string(buf, n);
    }
}

}  // namespace
}  // namespace velmar_solitaire
