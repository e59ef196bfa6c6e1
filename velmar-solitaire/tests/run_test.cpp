// The whole app in process over a panel in memory, driven pass by pass with
// injected touches as the touchscreen gives them: 140 stock taps then 130
// Undo taps (128 undo lines saved, 128 undos, the rest nothing and Undo
// greyed out), the dialog, a tableau swipe, full paints where they belong,
// the sleep hand-over with its save, dropped actions and the wake's line,
// and the last save on leaving.
#include "in_process.h"

#include "e2e.h"
#include "orvell_platform/profile.h"
#include "orvell_testing/files.h"
#include "velmar_ui/services/orient.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <QQuickItem>

namespace velmar_solitaire {
namespace {

using namespace in_process;
using Event = orvell_platform_linux::input::Event;
using namespace std::chrono_literals;

struct Driver {
    App& app;
    void tap(QPointF at) { tap(at, at); }
    void tap(QPointF from, QPointF to) {
        app.loop().inject(Event::touch_down(int(from.x()), int(from.y())));
        if (from != to) app.loop().inject(Event::touch_move(int(to.x()), int(to.y())));
        app.loop().inject(Event::touch_up(int(to.x()), int(to.y())));
        ASSERT_FALSE(app.loop().pass());
    }
    QPointF stock() const {
        const Layout& l = app.layout();
        return {64.0 + l.card_width / 2.0, 410.0 + l.card_height / 2.0};
    }
    std::size_t sent() const { return app.platform().shell().panel().sent().size(); }
    std::uint32_t last_mode() const { return app.platform().shell().panel().sent().back().mode; }
};

TEST(SolitaireRun, StockTapsThenUndoTapsUpToTheHistorysBound) {
    Env env;
    auto opened = App::open(in_memory(1404, 1872));
    ASSERT_TRUE(opened);
    App& app = *opened;
    Driver d{app};
    ASSERT_TRUE(app.loop().start());
    EXPECT_EQ(d.last_mode(), 1u);
    // No file until the first change.
    EXPECT_FALSE(fs::exists(app.path()));
    EXPECT_EQ(app.path(), env.dir / "data" / "solitaire.save");
    // The start's inhibit swallows a tap.
    d.tap(d.stock());
    EXPECT_TRUE(app.play().game.board.waste.empty());
    app.loop().inhibit().until.reset();

    const QPointF undo = centre_of(app, "UndoButton");
    // Greyed out at the start: the plate's border is drawn at 40 %.
    const QPointF undo_edge = {undo.x(), 246 + 1};
    EXPECT_GT(grey(app, int(undo_edge.x()), int(undo_edge.y())), 120);
    EXPECT_LT(grey(app, int(undo_edge.x()), int(undo_edge.y())), 200);

    int full_paints = 0;
    for (int i = 0; i < 140; ++i) {
        const std::size_t before = d.sent();
        d.tap(d.stock());
        if (d.sent() > before && d.last_mode() == 1u) ++full_paints;
    }
    // Every twelfth saved change is painted in full: 140 draws, 11 of them.
    EXPECT_EQ(full_paints, 140 / 12);
    const std::string header = header_of(app.path());
    EXPECT_EQ(last_field(header), "128") << header;
    EXPECT_EQ(app.play().game.board.moves, 140u);
    // Undo in ink now.
    EXPECT_EQ(grey(app, int(undo_edge.x()), int(undo_edge.y())), 0);

    auto saved = Game::from_save(slurp(app.path()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, app.play().game);

    for (int i = 0; i < 130; ++i) d.tap(undo);
    EXPECT_EQ(app.play().game.board.moves, 140u - 128u);
    EXPECT_TRUE(app.play().game.history.empty());
    EXPECT_EQ(last_field(header_of(app.path())), "0");
    EXPECT_GT(grey(app, int(undo_edge.x()), int(undo_edge.y())), 120);
    EXPECT_EQ(app.platform().host().root()->findChild<QQuickItem*>("UndoWrapper")->opacity(), 0.4);

    // Leaving saves once more.
    app.window().invoke_back_pressed();
    auto end = app.loop().pass();
    ASSERT_TRUE(end);
    EXPECT_EQ(app.finish(*end), 0);
}

TEST(SolitaireRun, DialogSwipeSleepAndWake) {
    Env env;
    auto opened = App::open(in_memory(1264, 1680));
    ASSERT_TRUE(opened);
    App& app = *opened;
    Driver d{app};
    ASSERT_TRUE(app.loop().start());
    app.loop().inhibit().until.reset();

    // New game asks; the dialog's card sits where it belongs; Keep playing
    // closes it; both with full paints.
    // The card area is painted in two tones, except under the dialog.
    const velmar_ui::twotone::Zones* zones = app.loop().hooks.typing_zones();
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->rects(), (std::vector<velmar_ui::fb::Rect>{{64, 410, 1264 - 128, 1680 - 498}}));
    const Game dealt = app.play().game;
    d.tap(centre_of(app, "NewGameButton"));
    EXPECT_TRUE(app.play().confirm_open);
    EXPECT_EQ(app.loop().hooks.typing_zones(), nullptr);
    EXPECT_EQ(d.last_mode(), 1u);
    auto* card = app.platform().host().root()->findChild<QQuickItem*>("DialogCard");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->mapRectToScene(QRectF(0, 0, card->width(), card->height())), QRectF(160, 670, 944, 340));
    // A tap on the table goes to the dialog's backdrop: the stock does not draw.
    d.tap(d.stock());
    EXPECT_EQ(app.play().game, dealt);
    d.tap(centre_of(app, "KeepPlaying"));
    EXPECT_FALSE(app.play().confirm_open);
    EXPECT_EQ(app.play().game, dealt);
    // Draw three, confirmed: a new draw-three hand, saved.
    d.tap(centre_of(app, "DrawButton"));
    EXPECT_EQ(app.play().confirm_text, "Start a draw-3 game?");
    d.tap(centre_of(app, "ConfirmNewGame"));
    EXPECT_EQ(app.play().game.draw_count, 3u);
    EXPECT_FALSE(app.play().confirm_open);
    EXPECT_EQ(app.platform().host().root()->findChild<QQuickItem*>("DrawButton")->property("label").toString(),
              "Draw three");
    EXPECT_NE(slurp(app.path()).find("solitaire 1 3 0 0 "), std::string::npos);

    // A press that travels more than 32 px is no tap; a vertical swipe from
    // the top row does not scroll.
    const QPointF stock = d.stock();
    d.tap(stock, {stock.x() + 40, stock.y()});
    d.tap(stock, {stock.x(), stock.y() + 100});
    EXPECT_TRUE(app.play().game.board.waste.empty());
    EXPECT_EQ(app.play().table.scroll, 0u);

    // Actions queued before a sleep are dropped; the hand is saved before
    // "sleep" reaches the panel file; the wake is logged and painted full.
    d.tap(stock);
    ASSERT_FALSE(app.play().game.board.waste.empty());
    fs::remove(app.path());
    app.window().invoke_new_game_pressed();
    velmar_ui::appsleep::SLEEP_ASKED.store(true);
    // The wake once the panel is handed over: one asked before that would
    // be forgotten as the sleep begins.
    std::thread waker([&] {
        EXPECT_TRUE(orvell_testing::wait_for_file(env.dir / "panel", "sleep\n"));
        velmar_ui::appsleep::WAKE_ASKED.store(true);
    });
    testing::internal::CaptureStderr();
    ASSERT_FALSE(app.loop().pass());
    waker.join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("solitaire: resumed game; full wake refresh\n"), std::string::npos) << said;
    EXPECT_EQ(slurp(env.dir / "panel"), "sleep\n");
    auto saved = Game::from_save(slurp(app.path()));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, app.play().game);
    EXPECT_FALSE(app.play().confirm_open);
    EXPECT_EQ(d.last_mode(), 1u);
    // Touches within 800 ms of the wake are ignored.
    const auto waste = app.play().game.board.waste;
    d.tap(stock);
    EXPECT_EQ(app.play().game.board.waste, waste);
}

TEST(SolitaireRun, AFailedSaveSaysSoAndPlayGoesOn) {
    Env env;
    auto opened = App::open(in_memory(1264, 1680));
    ASSERT_TRUE(opened);
    App& app = *opened;
    Driver d{app};
    ASSERT_TRUE(app.loop().start());
    app.loop().inhibit().until.reset();
    // The data directory is a file now: the draw happens, the save fails.
    fs::remove_all(env.dir / "data");
    std::ofstream(env.dir / "data") << "not a directory";
    testing::internal::CaptureStderr();
    d.tap(d.stock());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Solitaire save: "), std::string::npos) << said;
    EXPECT_FALSE(app.play().game.board.waste.empty());
    EXPECT_EQ(app.play().table.message, "Could not save this hand.");
    // The last save fails too: the app ends with "Solitaire: save: ".
    app.window().invoke_back_pressed();
    auto end = app.loop().pass();
    ASSERT_TRUE(end);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.finish(*end), 1);
    const std::string last = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last.rfind("Solitaire: save: ", 0), 0u) << last;
}

// A turn from the orientation file lays the table out for the new size and
// puts the scroll back to the top.
TEST(SolitaireRun, ATurnResetsTheScroll) {
    Env env;
    ::setenv("VELMAR_AUTO_ROTATE", "1", 1);
    std::ofstream(env.dir / "data" / "solitaire.save") << solitaire_e2e::recorded_hand().to_save();
    auto opened = App::open(in_memory(1264, 1680));
    ASSERT_TRUE(opened);
    App& app = *opened;
    ASSERT_TRUE(app.loop().start());
    app.loop().inhibit().until.reset();
    app.loop().inject(orvell_platform::native_portrait() ? Event::page_forward(false) : Event::page_back(false));
    ASSERT_FALSE(app.loop().pass());
    ASSERT_GT(app.play().table.scroll, 0u);
    std::uint8_t word = 0;
    while (word < 3 &&
           velmar_ui::orient::rotation_for(word, orvell_platform::native_portrait()) != velmar_ui::fb::Rotation::Cw90)
        ++word;
    std::ofstream(env.dir / "orientation") << velmar_ui::orient::word(word) << "\n";
    const std::size_t sent = app.platform().shell().panel().sent().size();
    ASSERT_TRUE(app.loop().follow_orientation());
    ASSERT_FALSE(app.loop().pass());
    EXPECT_EQ(app.play().table.scroll, 0u);
    EXPECT_EQ(app.layout().width, 1680u);
    EXPECT_EQ(app.layout().card_height, 240u);
    EXPECT_GT(app.platform().shell().panel().sent().size(), sent);
    EXPECT_EQ(app.platform().shell().panel().sent().back().mode, 1u);
}

}  // namespace
}  // namespace velmar_solitaire
