// The solitaire program end to end as it runs on a reMarkable 2: the real
// program on the device testbed, the test display owner as its panel, and
// recorded touches written from window points (the stock, a card and its
// destination, Undo, a tableau swipe, New game and the dialog's two
// buttons, the back control), each sent once the last one's effect is on
// the glass or in the save. The status and footer lines are read off the
// glass with tesseract; the sleep goes as the session does it.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "e2e.h"
#include "orvell_testbed/testbed.h"

namespace {

using namespace solitaire_e2e;

struct AppRun {
    TempDir dir;
    velmar_ui::e2e::Owner owner;
    const fs::path& glass = owner.glass;
    fs::path log = dir.path / "app.log";
    fs::path save = dir.path / "data" / "solitaire.save";
    fs::path panel = dir.path / "panel";
    Child app;

    bool start(const std::string& save_text) {
        fs::create_directories(dir.path / "data");
        std::ofstream(save, std::ios::binary) << save_text;
        if (!owner.start(dir.path, {}, 120)) return false;
        velmar_ui::e2e::Env env = {
            owner.display(), {"VELMAR_APP_BACK_LABEL", "My Apps"}, {"VELMAR_DATA_DIR", (dir.path / "data").string()}};
        if (!panel.empty()) env.emplace_back("VELMAR_PANEL_FILE", panel.string());
        return app.start({VELMAR_SOLITAIRE}, env, log);
    }
    Game saved() const {
        auto g = Game::from_save(slurp(save));
        return g ? *g : Game{};
    }
    bool glass_is(int x, int y, int want) {
        return within(orvell_testing::kGuard, [&] { return grey_at(glass, x, y) == want; });
    }
    std::string said() const { return slurp(log); }
};

#define NEED_TESTBED(tb)                                                                                   \
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error(); \
    ASSERT_TRUE(tb.ok()) << tb.error()

TEST(SolitaireEndToEnd, RecordedTouchesPlayTheHandAndTheGlassSaysSo) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    const Game hand = recorded_hand();
    ASSERT_TRUE(r.start(hand.to_save()));
    // The first frame: the stock's back is ink, the header's rule grey, the
    // thumb at the top of its track.
    ASSERT_TRUE(r.glass_is(148, 527, 0)) << r.said();
    EXPECT_EQ(grey_at(r.glass, 300, 222), 205);
    EXPECT_EQ(grey_at(r.glass, 1374, 702), 0);
    ASSERT_TRUE(velmar_ui::e2e::past_the_inhibit(r.log)) << r.said();

    // The stock: one card turned, saved.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-stock")) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.saved().board.moves == 1; })) << r.said();
    EXPECT_EQ(r.saved().board.waste, Pile{hand.board.stock.back()});
    // The jack of clubs: selected, its border 6 px wide.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-card")) << tb.error();
    ASSERT_TRUE(r.glass_is(64 + 184 + 4, 699 + 24 + 120, 0)) << r.said();
    // Onto the queen of diamonds: moved, the card under it turned up.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-destination")) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.saved().board.moves == 2; })) << r.said();
    EXPECT_EQ(r.saved().board.tableau[0], (Pile{card(2, 11), card(3, 10)}));
    EXPECT_EQ(r.saved().board.hidden[1], 0u);
    // Undo: back as it was after the draw.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-undo")) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.saved().board.moves == 1; })) << r.said();
    EXPECT_EQ(r.saved().board.tableau[0], Pile{card(2, 11)});
    EXPECT_EQ(r.saved().history.size(), 1u);
    // A swipe up on the tableau scrolls to its end: the thumb at the
    // bottom of the track.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-swipe")) << tb.error();
    ASSERT_TRUE(r.glass_is(1374, 699 + 1085 - 2, 0)) << r.said();
    EXPECT_NEAR(grey_at(r.glass, 1374, 702), 0xcc, 2);

    if (have("tesseract") && have("pnmcut")) {
        EXPECT_EQ(ocr(r.glass, 64, 350, 1276, 48),
                  "Tap a card, then its destination. Tap an ace pile to move a card up.");
        EXPECT_EQ(ocr(r.glass, 64, 1872 - 74, 1276, 54), "1 move / 0 wins / Swipe or use page buttons for lower cards");
    }

    // New game asks; Keep playing keeps the hand.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-new-game")) << tb.error();
    ASSERT_TRUE(r.glass_is(600, 766, 0)) << r.said();
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-keep-playing")) << tb.error();
    ASSERT_TRUE(r.glass_is(600, 766, 255)) << r.said();
    EXPECT_EQ(r.saved().board.moves, 1u);
    // Asked again and confirmed: a new hand, saved, the footer at zero.
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-new-game")) << tb.error();
    ASSERT_TRUE(r.glass_is(600, 766, 0)) << r.said();
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-confirm")) << tb.error();
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.saved().seed != 1 && r.saved().board.moves == 0; }))
        << r.said();
    ASSERT_TRUE(r.glass_is(600, 766, 255)) << r.said();
    if (have("tesseract") && have("pnmcut")) {
        EXPECT_TRUE(within(orvell_testing::kGuard, [&] {
            return ocr(r.glass, 64, 1872 - 74, 1276, 54) == "0 moves / 0 wins";
        })) << ocr(r.glass, 64, 1872 - 74, 1276, 54);
    }

    // Sleep as the session does it: saved before "sleep" is in the panel
    // file; the wake is logged.
    const Game before = r.saved();
    fs::remove(r.save);
    ::kill(r.app.pid, SIGUSR1);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return slurp(r.panel) == "sleep\n"; })) << r.said();
    EXPECT_EQ(r.saved(), before);
    const std::size_t said_before_wake = r.said().size();
    ::kill(r.app.pid, SIGUSR2);
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return r.said().find("solitaire: resumed game; full wake refresh\n") != std::string::npos;
    })) << r.said();

    // Back, once the wake's inhibit is over: the app leaves with status 0,
    // the hand saved.
    ASSERT_TRUE(velmar_ui::e2e::past_the_inhibit(r.log, said_before_wake)) << r.said();
    ASSERT_TRUE(tb.send("touch", "solitaire-rm2-back")) << tb.error();
    ASSERT_TRUE(r.app.wait(15s)) << r.said();
    ASSERT_TRUE(WIFEXITED(r.app.status)) << r.said();
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << r.said();
    EXPECT_EQ(r.saved(), before);
}

// A save that is not UTF-8 is set aside like any rejected one and the app
// opens on a new hand.
TEST(SolitaireEndToEnd, ABadByteInTheSaveIsSetAsideAndTheAppOpens) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    AppRun r;
    std::string text = recorded_hand().to_save();
    text[text.find('\n') + 1] = '\xff';
    ASSERT_TRUE(r.start(text));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return r.said().find("Solitaire: invalid saved game: ") != std::string::npos;
    })) << r.said();
    ASSERT_TRUE(
        within(orvell_testing::kGuard, [&] { return fs::exists(r.dir.path / "data" / "solitaire.save.invalid"); }));
    EXPECT_EQ(slurp(r.dir.path / "data" / "solitaire.save.invalid"), text);
    // The new hand is on the glass: a fresh deal has no thumb.
    ASSERT_TRUE(r.glass_is(148, 527, 0)) << r.said();
    EXPECT_NE(grey_at(r.glass, 1374, 702), 0);
    ::kill(r.app.pid, SIGTERM);
    ASSERT_TRUE(r.app.wait(10s));
    EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << r.said();
    // The next save is a fresh, readable hand.
    EXPECT_TRUE(Game::from_save(slurp(r.save)).has_value());
}

// Without a panel file the sleep cannot be handed over: the app ends at
// once with that error and status 1; a stop signal ends it with status 0
// and the hand saved.
TEST(SolitaireEndToEnd, AHandOverWithoutAPanelFileEndsTheAppAndAStopSaves) {
    orvell_testbed::Testbed tb("remarkable2");
    NEED_TESTBED(tb);
    for (const bool sleep : {true, false}) {
        SCOPED_TRACE(sleep ? "SIGUSR1" : "SIGTERM");
        AppRun r;
        r.panel.clear();  // no VELMAR_PANEL_FILE
        ASSERT_TRUE(r.start(recorded_hand().to_save()));
        ASSERT_TRUE(r.glass_is(148, 527, 0)) << r.said();
        fs::remove(r.save);
        ::kill(r.app.pid, sleep ? SIGUSR1 : SIGTERM);
        ASSERT_TRUE(r.app.wait(10s)) << r.said();
        ASSERT_TRUE(WIFEXITED(r.app.status)) << r.said();
        if (sleep) {
            EXPECT_EQ(WEXITSTATUS(r.app.status), 1);
            EXPECT_NE(r.said().find("Solitaire: sleep handover needs VELMAR_PANEL_FILE\n"), std::string::npos)
                << r.said();
            EXPECT_FALSE(fs::exists(r.save));
        } else {
            EXPECT_EQ(WEXITSTATUS(r.app.status), 0) << r.said();
            EXPECT_EQ(r.saved(), recorded_hand());
        }
    }
}

// kill -9 at a random moment of recorded play: the restart finds the hand
// before or after the last tap, never a rejected file.
TEST(SolitaireEndToEnd, KilledAtRandomTheRestartFindsTheLastOrTheNextHand) {
    std::mt19937 random(1812);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        orvell_testbed::Testbed tb("remarkable2");
        NEED_TESTBED(tb);
        AppRun r;
        ASSERT_TRUE(r.start(recorded_hand().to_save()));
        ASSERT_TRUE(r.glass_is(148, 527, 0)) << r.said();
        ASSERT_TRUE(velmar_ui::e2e::past_the_inhibit(r.log)) << r.said();
        const std::uint64_t taps = 1 + random() % 4;
        for (std::uint64_t i = 1; i < taps; ++i) {
            ASSERT_TRUE(tb.send("touch", "solitaire-rm2-stock")) << tb.error();
            ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return r.saved().board.moves == i; })) << r.said();
        }
        ASSERT_TRUE(tb.send("touch", "solitaire-rm2-stock")) << tb.error();
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
        ::kill(r.app.pid, SIGKILL);
        ASSERT_TRUE(r.app.wait(5s));
        auto saved = Game::from_save(slurp(r.save));
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_TRUE(saved->board.moves == taps - 1 || saved->board.moves == taps) << saved->board.moves;
        // The restart takes it as it is.
        Child again;
        ASSERT_TRUE(again.start({VELMAR_SOLITAIRE},
                                {{"ORVELL_DISPLAY_SOCKET", (r.dir.path / "display.sock").string()},
                                 {"VELMAR_DATA_DIR", (r.dir.path / "data").string()}},
                                r.dir.path / "again.log"));
        // Its loop, which starts once the save was read and taken, says
        // until when it drops touches.
        ASSERT_TRUE(velmar_ui::e2e::past_the_inhibit(r.dir.path / "again.log")) << slurp(r.dir.path / "again.log");
        ::kill(again.pid, SIGTERM);
        ASSERT_TRUE(again.wait(10s));
        EXPECT_TRUE(WIFEXITED(again.status) && WEXITSTATUS(again.status) == 0) << slurp(r.dir.path / "again.log");
        EXPECT_EQ(slurp(r.dir.path / "again.log").find("invalid saved game"), std::string::npos);
        EXPECT_FALSE(fs::exists(r.dir.path / "data" / "solitaire.save.invalid"));
        EXPECT_EQ(Game::from_save(slurp(r.save)).value(), *saved);
    }
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
