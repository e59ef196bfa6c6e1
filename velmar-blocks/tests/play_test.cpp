// The game between the window and the loop with its clocks in the test's
// hands: the fall and its deadline, pause, the highlight, the slept-through
// wall clock, the light sheet, commands and the saves they bring.
#include <gtest/gtest.h>

#include "app/play.h"
#include "orvell_testing/files.h"

namespace {

using namespace velmar_blocks;
using namespace std::chrono_literals;
using blockslayout::CapKind;

struct Fixture {
    orvell_testing::TempDir dir;
    std::chrono::steady_clock::time_point mono{std::chrono::hours(1)};
    std::int64_t wall = 1'700'000'000'000;
    std::vector<std::string> said;
    Play play;

    explicit Fixture(blocksgame::Game g = blocksgame::Game::make(1, 0))
        : play(
              std::move(g), *blockslayout::layout(1264, 1680), dir / "game.save",
              [this](std::string_view s) { said.emplace_back(s); },
              Clocks{[this] { return mono; }, [this] { return wall; }, [] { return std::uint64_t{7}; }}) {
        play.started();
    }
    // Both clocks move on together, as when the device is awake.
    void pass(std::chrono::milliseconds t) {
        mono += t;
        wall += t.count();
    }
    std::size_t control(CapKind k) { return *play.control_of(k); }
    Queued press(CapKind k) { return {Command::Press, static_cast<std::int32_t>(control(k))}; }
};

TEST(BlocksPlay, ThePieceFallsOnItsDeadlineAndNotWhilePaused) {
    Fixture f;
    const auto row = f.play.game.piece.row;
    f.pass(799ms);
    f.play.tick();
    EXPECT_EQ(f.play.game.piece.row, row);
    EXPECT_EQ(f.play.wait_ms(), 1);
    f.pass(1ms);
    f.play.tick();
    EXPECT_EQ(f.play.game.piece.row, row + 1);
    EXPECT_EQ(f.play.wait_ms(), 800);

    // Paused: no fall however long, and the wait has no time-out.
    f.play.run({f.press(CapKind::Pause)});
    f.pass(300ms);  // past the highlight
    f.play.tick();
    f.pass(5000ms);
    f.play.tick();
    EXPECT_EQ(f.play.game.piece.row, row + 1);
    EXPECT_EQ(f.play.wait_ms(), -1);
    EXPECT_TRUE(f.play.may_idle());
    // Resumed, it falls one whole interval later, not at once.
    f.play.run({f.press(CapKind::Pause)});
    EXPECT_FALSE(f.play.game.paused);
    f.pass(799ms);
    f.play.tick();
    EXPECT_EQ(f.play.game.piece.row, row + 1);
    f.pass(1ms);
    f.play.tick();
    EXPECT_EQ(f.play.game.piece.row, row + 2);
}

TEST(BlocksPlay, APressIsHighlightedFor250Ms) {
    Fixture f;
    EXPECT_EQ(f.play.refresh(false), Refresh::None);
    f.play.run({f.press(CapKind::Left)});
    EXPECT_EQ(f.play.pressed(), f.control(CapKind::Left));
    EXPECT_EQ(f.play.wait_ms(), 250);
    EXPECT_FALSE(f.play.may_idle());
    EXPECT_EQ(f.play.refresh(false), Refresh::Partial);
    f.pass(249ms);
    f.play.tick();
    EXPECT_EQ(f.play.refresh(false), Refresh::None);
    f.pass(1ms);
    f.play.tick();
    EXPECT_FALSE(f.play.pressed());
    EXPECT_EQ(f.play.refresh(false), Refresh::Partial);
    // A press that changes nothing in the game still shows.
    f.play.game.paused = true;
    f.play.refresh(false);
    f.play.run({f.press(CapKind::Right)});
    EXPECT_EQ(f.play.refresh(false), Refresh::Partial);
}

TEST(BlocksPlay, AWallClockMoreThanFiveSecondsAheadPausesTheGame) {
    Fixture f;
    f.wall += 4000;  // 4 s: nothing
    f.pass(100ms);
    f.play.tick();
    EXPECT_FALSE(f.play.game.paused);
    f.wall += 6000;
    f.pass(500ms);
    f.play.tick();
    EXPECT_TRUE(f.play.game.paused);
    ASSERT_FALSE(f.said.empty());
    EXPECT_EQ(f.said.back(), "the device slept for about 6 s under this game, so it is paused.");
    // Paused and saved.
    EXPECT_NE(orvell_testing::slurp(f.dir / "game.save").find("\npaused=yes\n"), std::string::npos);
}

TEST(BlocksPlay, CommandsRunInOrderAndTheLightSheetPausesAndBlocksThem) {
    Fixture f;
    f.play.run({{Command::Press, 9}});
    EXPECT_EQ(f.said, std::vector<std::string>{"cap 9 is not on a page of 8"});
    EXPECT_FALSE(f.play.pressed());
    // A negative number is the first control (Hold).
    f.play.run({{Command::Press, -3}});
    EXPECT_EQ(f.play.pressed(), 0u);
    EXPECT_TRUE(f.play.game.hold.has_value());

    Fixture g;
    g.play.run({{Command::OpenLight}});
    EXPECT_TRUE(g.play.light_open);
    EXPECT_TRUE(g.play.game.paused);
    EXPECT_EQ(g.play.refresh(false), Refresh::Full);
    const auto piece = g.play.game.piece;
    g.play.game.paused = false;  // presses and field taps are ignored, not refused by the pause
    g.play.run({g.press(CapKind::Left), {Command::Turn}});
    EXPECT_EQ(g.play.game.piece, piece);
    EXPECT_FALSE(g.play.pressed());

    std::vector<std::pair<float, float>> lit;
    g.play.apply_light = [&](float b, float w) {
        lit.emplace_back(b, w);
        return std::vector<std::string>{"1-0036: no such device"};
    };
    g.play.run({{Command::LightChanged, 0, 0.4f, 0.7f}});
    EXPECT_EQ(lit, (std::vector<std::pair<float, float>>{{0.4f, 0.7f}}));
    EXPECT_EQ(g.said.back(), "the frontlight refused: 1-0036: no such device");
    EXPECT_EQ(g.play.refresh(false), Refresh::Partial);
    g.play.run({{Command::CloseLight}});
    EXPECT_FALSE(g.play.light_open);
    EXPECT_EQ(g.play.refresh(false), Refresh::Full);
    // A field tap turns clockwise; Back leaves without running what follows.
    EXPECT_TRUE(g.play.run({{Command::Turn}, {Command::Back}, g.press(CapKind::Left)}));
    EXPECT_EQ(g.play.game.piece.turn, 1);
    EXPECT_EQ(g.play.game.piece.col, piece.col);
}

TEST(BlocksPlay, SavesAfterLocksPausesAndNewGamesOnly) {
    Fixture f;
    const auto save = f.dir / "game.save";
    f.play.run({f.press(CapKind::Left)});
    f.play.tick();
    EXPECT_FALSE(std::filesystem::exists(save));
    f.play.drop();
    f.play.tick();
    auto g = blocksgame::Game::from_text(orvell_testing::slurp(save));
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->locks, 1u);
    EXPECT_EQ(g->field, f.play.game.field);
    // A new game is a full update and is saved at once.
    f.play.refresh(false);
    f.play.run({f.press(CapKind::NewGame)});
    f.play.tick();
    EXPECT_EQ(f.play.refresh(false), Refresh::Full);
    g = blocksgame::Game::from_text(orvell_testing::slurp(save));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->games, 2u);
    EXPECT_EQ(g->locks, 0u);
}

TEST(BlocksPlay, TheSleepHandOverPausesSavesAndWakesToAFullRefresh) {
    Fixture f;
    f.play.run({f.press(CapKind::Left)});
    f.play.save_for_sleep();
    EXPECT_TRUE(f.play.game.paused);
    EXPECT_NE(orvell_testing::slurp(f.dir / "game.save").find("\npaused=yes\n"), std::string::npos);
    // Asleep for a minute on both clocks' terms: the wake's new watch keeps
    // the sleep from being counted again.
    f.wall += 60000;
    f.play.woke();
    EXPECT_EQ(f.said.back(), "resumed paused game; full wake refresh");
    EXPECT_FALSE(f.play.pressed());
    EXPECT_EQ(f.play.refresh(true), Refresh::Full);
    const auto lines = f.said.size();
    f.pass(10ms);
    f.play.tick();
    EXPECT_EQ(f.said.size(), lines);
}

TEST(BlocksPlay, PageKeysFindTheTurnControls) {
    Fixture f;
    EXPECT_EQ(f.play.control_of(CapKind::TurnLeft), 3u);
    EXPECT_EQ(f.play.control_of(CapKind::TurnRight), 7u);
    f.play.run({{Command::Press, 7}});
    EXPECT_EQ(f.play.game.piece.turn, 1);
    f.play.run({{Command::Press, 3}});
    EXPECT_EQ(f.play.game.piece.turn, 0);
}

}  // namespace
