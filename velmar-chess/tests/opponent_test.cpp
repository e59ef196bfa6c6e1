#include <gtest/gtest.h>

#include <fstream>

#include "opponent.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "stand_in.h"

using namespace velmar_chess;
using chessgame::Effect;
using chessgame::Game;
using chessgame::Mode;
using chessengine::Strength;
using namespace std::chrono_literals;

namespace {

const stand_in::IgnoreSigpipe kNoSigpipe;

// Gentle allows a second a move; with this margin a silent engine is given
// up 1.3 s after it was asked.
constexpr chessengine::Options kQuick{.pace = 0ms, .margin = 300ms, .settle = 0ms, .after_line = 0us};

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

struct Table {
    orvell_testing::TempDir dir;
    std::filesystem::path save = dir / "data" / "game.save";
    Game game = Game::new_game(Strength::Gentle);
    std::optional<Opponent> opponent;

    // The stand-in as the app folder's gnuchess.
    void engine(const std::string& body) { stand_in::engine(dir, "gnuchess", body); }
    void begin() {
        opponent = Opponent::start(dir.path, game, kQuick);
        ASSERT_TRUE(opponent);
    }
    Verdict tap(const char* from, const char* to) {
        game.act(false, sq(from));
        return opponent->carry_out(game.act(false, sq(to)), game, save);
    }
    Verdict control(int code) { return opponent->carry_out(game.act(true, code), game, save); }
    // Polls as the loop would until the game stops waiting or the app must
    // leave; the lines said meanwhile.
    std::vector<std::string> settle(Verdict& verdict, std::chrono::milliseconds limit = 6s) {
        return orvell_testing::said([&] {
            verdict = Verdict::Stay;
            stand_in::eventually(
                [&] {
                    verdict = opponent->poll(game, save);
                    return verdict == Verdict::Leave || game.mode() != Mode::Thinking;
                },
                limit);
        });
    }
};

// Answers "go" with a move that is legal after 1. e4, e4 d4 and so on.
const char* const kAnswers =
    "while IFS= read -r line; do\n"
    "  printf '%s\\n' \"$line\" >> heard\n"
    "  case \"$line\" in go) n=$((n+1)); case $n in 1) echo 'move e7e5';; *) echo 'move b8c6';; esac;; esac\n"
    "done";

}  // namespace

TEST(ChessOpponent, PlaysAndWritesEveryChange) {
    Table t;
    t.engine(kAnswers);
    t.begin();
    ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
    EXPECT_EQ(orvell_testing::slurp(t.save), t.game.save_text());  // the user's move is on the card at once
    Verdict v;
    EXPECT_TRUE(t.settle(v).empty());
    EXPECT_EQ(v, Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 2u);
    EXPECT_EQ(t.game.status_text(), "Your move.");
    EXPECT_EQ(orvell_testing::slurp(t.save), t.game.save_text());
    // A change of strength is written at once, not with the next move.
    ASSERT_EQ(t.control(chessgame::kStrength), Verdict::Stay);
    EXPECT_NE(orvell_testing::slurp(t.save).find("strength=Steady\n"), std::string::npos);
    ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
    EXPECT_NE(orvell_testing::slurp(t.save).find("moves=\n"), std::string::npos);
    std::string heard;
    stand_in::eventually([&] {
        heard = orvell_testing::slurp(t.dir / "heard");
        return heard.ends_with("undo\nundo\n");
    });
    EXPECT_TRUE(heard.ends_with("usermove e2e4\ngo\nforce\ndepth 3\nst 4\nundo\nundo\n")) << heard;
    t.opponent->leave();
}

TEST(ChessOpponent, StartResumesTheGameAndSaysWhatFails) {
    Table t;
    const auto missing = orvell_testing::said([&] { EXPECT_FALSE(Opponent::start(t.dir.path, t.game, kQuick)); });
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], "velmar-chess: " + (t.dir / "gnuchess").string() + " would not start: No such file or directory");
    EXPECT_EQ(missing[1].rfind("velmar-chess: the image was built without out/gnuchess (", 0), 0u);

    t.engine(kAnswers);
    t.game = *Game::from_save_text("version=1\nmoves=e2e4 e7e5 g1f3\n");
    const auto lines = orvell_testing::said([&] { t.begin(); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-chess: the engine has the same 3 moves"});
    // The game ends with the user's move: the engine is not asked to move.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(t.opponent->poll(t.game, t.save), Verdict::Stay);
    EXPECT_EQ(t.game.status_text(), "Black to move.");

    orvell_testing::ScopedEnv app("VELMAR_APP_DIR", t.dir.path.c_str());
    EXPECT_EQ(engine_directory(), t.dir.path);
    orvell_testing::ScopedEnv none("VELMAR_APP_DIR", nullptr);
    EXPECT_EQ(engine_directory(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

// Engines that misbehave while they think: the app says what happened,
// keeps the board, and Undo and New game go on working.
TEST(ChessOpponent, RefusalsKeepTheBoard) {
    struct Case {
        const char* answer;
        std::string line;
    } cases[] = {
        {"move e2e4", "velmar-chess: the engine played e2e4, which is not legal in "
                      "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1. The board stands and the game "
                      "cannot go on."},
        {"Illegal move: usermove e2e4", "velmar-chess: the engine says Illegal move: usermove e2e4"},
        {"Error (unknown command): go", "velmar-chess: the engine says Error (unknown command): go"},
        {"0-1 {White resigns}", "velmar-chess: the engine calls it: 0-1 {White resigns}"},
    };
    for (const auto& c : cases) {
        Table t;
        t.engine(std::string("while IFS= read -r line; do case \"$line\" in go) echo '") + c.answer + "';; esac; done");
        t.begin();
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        EXPECT_EQ(t.settle(v), std::vector<std::string>{c.line});
        EXPECT_EQ(v, Verdict::Stay);
        EXPECT_EQ(t.game.mode(), Mode::Idle);
        EXPECT_EQ(t.game.moves().size(), 1u);
        ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
        EXPECT_TRUE(t.game.moves().empty());
        ASSERT_EQ(t.tap("d2", "d4"), Verdict::Stay);
        ASSERT_EQ(t.control(chessgame::kNewGame), Verdict::Stay);
        EXPECT_EQ(t.game.status_text(), "Your move.");
    }
}

TEST(ChessOpponent, AnEngineThatDies) {
    {
        // While thinking: the app leaves within a poll.
        Table t;
        t.engine("while IFS= read -r line; do case \"$line\" in go) exit 1;; esac; done");
        t.begin();
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        EXPECT_EQ(t.settle(v), std::vector<std::string>{
                                   "velmar-chess: the engine has stopped. Leaving rather than waiting for a move."});
        EXPECT_EQ(v, Verdict::Leave);
    }
    {
        // While the user is to move: noticed when the next line fails.
        Table t;
        t.engine("read -r first; exit 0");
        t.begin();
        ASSERT_TRUE(stand_in::eventually([&] {
            std::ifstream stat("/proc/" + std::to_string(t.opponent->pid()) + "/stat");
            std::string line;
            return !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z";
        }));
        Verdict v = Verdict::Stay;
        const auto lines = orvell_testing::said([&] { v = t.tap("e2", "e4"); });
        EXPECT_EQ(v, Verdict::Leave);
        EXPECT_EQ(lines, (std::vector<std::string>{"velmar-chess: could not say usermove e2e4 to the engine: Broken pipe",
                                                   "velmar-chess: the engine stopped listening."}));
    }
}

// A silent engine is started again and asked once more; silent again, the
// game stops waiting.
TEST(ChessOpponent, ASilentEngineIsRestartedOnce) {
    {
        Table t;
        // Silent the first time it runs, answering from then on.
        t.engine(std::string("if [ ! -e ran ]; then touch ran; exec cat > /dev/null; fi\n") + kAnswers);
        t.begin();
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        const auto lines = t.settle(v);
        EXPECT_EQ(lines, (std::vector<std::string>{"velmar-chess: the engine has not moved in time; starting it again",
                                                   "velmar-chess: the engine has the same 1 moves"}));
        EXPECT_EQ(v, Verdict::Stay);
        ASSERT_EQ(t.game.moves().size(), 2u);
        EXPECT_EQ(t.game.moves().back().to_text(), "e7e5");
        EXPECT_EQ(orvell_testing::slurp(t.dir / "heard"), "xboard\nprotover 2\nrandom\nnew\ndepth 1\nst 1\nforce\n"
                                                            "usermove e2e4\ngo\nforce\n");
    }
    {
        Table t;
        t.engine("exec cat > /dev/null");
        t.begin();
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        const auto lines = t.settle(v, 8s);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "velmar-chess: the engine has not moved in time; starting it again",
                             "velmar-chess: the engine has the same 1 moves",
                             "velmar-chess: the engine is silent again. The board stands and the game cannot go on."}));
        EXPECT_EQ(t.game.mode(), Mode::Idle);
        ASSERT_EQ(t.control(chessgame::kNewGame), Verdict::Stay);
        EXPECT_TRUE(t.game.moves().empty());
    }
}

// A sleep stops the engine and its clocks; the wake lets both go on.
TEST(ChessOpponent, SleepStopsTheEngine) {
    Table t;
    t.engine("exec cat > /dev/null");
    t.begin();
    ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
    const auto due = t.opponent->next_due();
    ASSERT_TRUE(due);
    t.opponent->stop();
    auto state = [&] {
        std::ifstream stat("/proc/" + std::to_string(t.opponent->pid()) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.substr(line.rfind(')') + 2, 1);
    };
    EXPECT_TRUE(stand_in::eventually([&] { return state() == "T"; }));
    std::this_thread::sleep_for(1500ms);  // past the deadline, asleep
    t.opponent->resume();
    EXPECT_TRUE(stand_in::eventually([&] { return state() == "S"; }));
    EXPECT_GE(*t.opponent->next_due(), *due + 1400ms);
    EXPECT_EQ(t.opponent->poll(t.game, t.save), Verdict::Stay);
    EXPECT_EQ(t.game.mode(), Mode::Thinking);  // not restarted for the time asleep
}
