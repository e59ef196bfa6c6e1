#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/opponent.h"
#include "long_game.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "stand_in.h"

using namespace velmar_chess;
using chessengine::Strength;
using chessgame::Effect;
using chessgame::Game;
using chessgame::Mode;
using namespace std::chrono_literals;

namespace {

const stand_in::IgnoreSigpipe kNoSigpipe;

// Stand-ins answer at once, and deadlines are far beyond what a busy
// machine needs, so that none of them passes unless a test wants it.
constexpr chessengine::Options kQuick{.margin = 20s, .wake = 20s};
// Deadlines for the tests of a silent engine: gentle's second a move and a
// short margin, a short wake, and a budget of three seconds a move.
constexpr chessengine::Options kSilent{.margin = 300ms, .wake = 400ms, .move_wait = 3s};

int sq(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

std::string moves_of(const std::string& save) {
    const auto at = save.find("\nmoves=");
    if (at == std::string::npos) return {};
    return save.substr(at + 7, save.find('\n', at + 7) - at - 7);
}

struct Table {
    orvell_testing::TempDir dir;
    std::filesystem::path save_path = dir / "data" / "game.save";
    GameFile save{save_path};
    Game game = Game::new_game(Strength::Gentle);
    std::optional<Opponent> opponent;

    // The stand-in as the app folder's gnuchess.
    void engine(const std::string& body) { stand_in::engine(dir, "gnuchess", body); }
    void begin(const chessengine::Options& options = kQuick) {
        opponent = Opponent::start(dir.path, game, options);
        ASSERT_TRUE(opponent);
    }
    Verdict tap(const char* from, const char* to) {
        game.act(false, sq(from));
        return opponent->carry_out(game.act(false, sq(to)), game, save);
    }
    Verdict control(int code) { return opponent->carry_out(game.act(true, code), game, save); }
    // Polls as the loop would until the game stops waiting or the app must
    // leave; the lines said meanwhile.
    std::vector<std::string> settle(Verdict& verdict, std::chrono::milliseconds limit = 30s) {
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
const std::string kAnswers =
    stand_in::kGreets + "while IFS= read -r line; do\n" + stand_in::kSkipsFiller +
    "  printf '%s\\n' \"$line\" >> heard\n"
    "  case \"$line\" in go) n=$((n+1)); case $n in 1) echo 'move e7e5';; *) echo 'move b8c6';; esac;; esac\n"
    "done";

}  // namespace

TEST(ChessOpponent, PlaysAndWritesEveryChange) {
    Table t;
    t.engine(kAnswers);
    t.begin();
    ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
    EXPECT_EQ(orvell_testing::slurp(t.save_path), t.game.save_text());  // the user's move is on the card at once
    Verdict v;
    EXPECT_TRUE(t.settle(v).empty());
    EXPECT_EQ(v, Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 2u);
    EXPECT_EQ(t.game.status_text(), "Your move.");
    EXPECT_EQ(orvell_testing::slurp(t.save_path), t.game.save_text());
    // A change of strength is written at once, not with the next move.
    ASSERT_EQ(t.control(chessgame::kStrength), Verdict::Stay);
    EXPECT_NE(orvell_testing::slurp(t.save_path).find("strength=Steady\n"), std::string::npos);
    ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
    EXPECT_NE(orvell_testing::slurp(t.save_path).find("moves=\n"), std::string::npos);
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
    EXPECT_EQ(missing[0],
              "velmar-chess: " + (t.dir / "gnuchess").string() + " would not start: No such file or directory");
    EXPECT_EQ(missing[1].rfind("velmar-chess: the image was built without out/gnuchess (", 0), 0u);

    t.engine(stand_in::kGreets + "while IFS= read -r line; do\n" + stand_in::kSkipsFiller +
             "  printf '%s\\n' \"$line\" >> heard\n"
             "  case \"$line\" in go) echo 'move b8c6';; esac\n"
             "done");
    t.game = *Game::from_save_text("version=1\nmoves=e2e4 e7e5 g1f3\n");
    const auto lines = orvell_testing::said([&] { t.begin(); });
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-chess: the engine has the same 3 moves",
                                               "velmar-chess: the game on the card waits for the engine's move; "
                                               "asked for it"}));
    // The game was left while the engine thought: it is asked again, and
    // its answer is played and written.
    EXPECT_EQ(t.game.status_text(), "Thinking.");
    Verdict v;
    EXPECT_TRUE(t.settle(v).empty());
    EXPECT_EQ(v, Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 4u);
    EXPECT_EQ(t.game.moves().back().to_text(), "b8c6");
    EXPECT_EQ(t.game.status_text(), "Your move.");
    EXPECT_EQ(moves_of(orvell_testing::slurp(t.save_path)), "e2e4 e7e5 g1f3 b8c6");
    // The "force" after its move reaches it a moment later.
    EXPECT_TRUE(stand_in::eventually([&] {
        return orvell_testing::slurp(t.dir / "heard")
            .ends_with("usermove e2e4\nusermove e7e5\nusermove g1f3\ngo\nforce\n");
    })) << orvell_testing::slurp(t.dir / "heard");
    t.opponent->leave();

    // A game over, or with White to move, asks nothing.
    for (const char* moves : {"e2e4 e7e5", "f2f3 e7e5 g2g4 d8h4"}) {
        Table u;
        u.engine(kAnswers);
        u.game = *Game::from_save_text(std::string("version=1\nmoves=") + moves + "\n");
        u.begin();
        EXPECT_NE(u.game.mode(), Mode::Thinking) << moves;
        u.opponent->leave();
        EXPECT_EQ(orvell_testing::slurp(u.dir / "heard").find("go\n"), std::string::npos) << moves;
    }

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
        {"move e2e4",
         "velmar-chess: the engine played e2e4, which is not legal in "
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1. The board stands and the game "
         "cannot go on."},
        {"Illegal move: usermove e2e4", "velmar-chess: the engine says Illegal move: usermove e2e4"},
        {"Error (unknown command): go", "velmar-chess: the engine says Error (unknown command): go"},
        {"0-1 {White resigns}", "velmar-chess: the engine calls it: 0-1 {White resigns}"},
    };
    for (const auto& c : cases) {
        Table t;
        t.engine(stand_in::kGreets + "while IFS= read -r line; do case \"$line\" in go) echo '" + c.answer +
                 "';; esac; done");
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
        t.engine(stand_in::kGreets + "while IFS= read -r line; do case \"$line\" in go) exit 1;; esac; done");
        t.begin();
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        EXPECT_EQ(t.settle(v), std::vector<std::string>{
                                   "velmar-chess: the engine has stopped. Leaving rather than waiting for a move."});
        EXPECT_EQ(v, Verdict::Leave);
    }
    {
        // While the user is to move: noticed when the next line fails, which
        // is said, and the move stays played for the caller to write.
        Table t;
        // It goes once it has the handshake's seven lines, polled for as
        // the loop polls.
        t.engine("echo 'feature done=1'\ni=0\nwhile [ $i -lt 7 ] && IFS= read -r line; do\n" + stand_in::kSkipsFiller +
                 "  i=$((i+1))\ndone\nexit 0");
        t.begin();
        ASSERT_TRUE(stand_in::eventually([&] {
            EXPECT_EQ(t.opponent->poll(t.game, t.save), Verdict::Stay);
            std::ifstream stat("/proc/" + std::to_string(t.opponent->pid()) + "/stat");
            std::string line;
            return !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z";
        }));
        Verdict v = Verdict::Stay;
        const auto lines = orvell_testing::said([&] { v = t.tap("e2", "e4"); });
        EXPECT_EQ(v, Verdict::Leave);
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"velmar-chess: could not say usermove e2e4 to the engine: Broken pipe",
                                            "velmar-chess: the engine stopped listening."}));
        EXPECT_EQ(t.game.moves().size(), 1u);
    }
}

// A silent engine is started again and asked once more, within one budget
// a move: at most three starts and the budget's time, the starts counted
// by the stand-in itself and the time by the app's own line.
TEST(ChessOpponent, ASilentEngineHasOneBudgetAMove) {
    // Each start notes itself in "starts".
    const std::string note = "echo started >> starts\n";
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> lines;  // the give-up line by its start only
        std::size_t starts;
    } cases[] = {
        {"silent on its first start only",
         "if [ ! -e ran ]; then touch ran; exec cat > /dev/null; fi\necho 'feature done=1'\n" + std::string(kAnswers),
         {"velmar-chess: the engine has said nothing since it started; starting it again",
          "velmar-chess: the engine has the same 1 moves"},
         2},
        {"never a word",
         "exec cat > /dev/null",
         {"velmar-chess: the engine has said nothing since it started; starting it again",
          "velmar-chess: the engine has the same 1 moves",
          "velmar-chess: the engine has said nothing since it started; starting it again",
          "velmar-chess: the engine has the same 1 moves", "velmar-chess: the engine is silent again, "},
         3},
        {"speaks but never moves",
         "echo 'feature done=1'\nexec cat > /dev/null",
         {"velmar-chess: the engine has not moved in time; starting it again",
          "velmar-chess: the engine has the same 1 moves", "velmar-chess: the engine is silent again, "},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        t.engine(note + c.body);
        t.begin(kSilent);
        ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
        Verdict v;
        const auto lines = t.settle(v, 20s);
        EXPECT_EQ(v, Verdict::Stay);
        ASSERT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
        EXPECT_EQ(orvell_testing::count(orvell_testing::slurp(t.dir / "starts"), "started"),
                  static_cast<int>(c.starts));
        if (c.lines.back().find("silent again") != std::string::npos) {
            // Given up when the budget was spent, as the app measured it.
            const std::string& last = lines.back();
            const double waited = std::stod(last.substr(c.lines.back().size()));
            EXPECT_GE(waited, 3.0) << last;
            EXPECT_LT(waited, 5.0) << last;
            EXPECT_NE(last.find(" s of its thinking after the move was asked and over " + std::to_string(c.starts) +
                                " starts. The board "
                                "stands and the game cannot go on."),
                      std::string::npos)
                << last;
            EXPECT_EQ(t.game.mode(), Mode::Idle);
            EXPECT_EQ(t.game.moves().size(), 1u);
            ASSERT_EQ(t.control(chessgame::kNewGame), Verdict::Stay);
            EXPECT_TRUE(t.game.moves().empty());
        } else {
            ASSERT_EQ(t.game.moves().size(), 2u);
            EXPECT_EQ(t.game.moves().back().to_text(), "e7e5");
        }
        t.opponent->leave();
    }
}

// An engine silent while the user thinks is started again then too, up to
// the same three starts; the user's move gets only the starts left (none),
// so the silent engine runs three times in all, and the move's thinking
// budget ends the wait.
TEST(ChessOpponent, ASilentEngineIsStartedAgainWhileTheUserThinks) {
    Table t;
    t.engine("echo started >> starts\nexec cat > /dev/null");
    t.begin(kSilent);
    Verdict v = Verdict::Stay;
    const auto starts = [&] { return orvell_testing::count(orvell_testing::slurp(t.dir / "starts"), "started"); };
    // Polled as the loop polls until no start is left: by then the third
    // start is running, and no fourth comes.
    const auto lines = orvell_testing::said([&] {
        stand_in::eventually(
            [&] {
                v = t.opponent->poll(t.game, t.save);
                return v == Verdict::Leave || t.opponent->restarts_left() == 0;
            },
            10s);
    });
    ASSERT_EQ(v, Verdict::Stay);
    EXPECT_EQ(lines, std::vector<std::string>(
                         2, "velmar-chess: the engine has said nothing since it started; starting it again"));
    EXPECT_TRUE(stand_in::eventually([&] { return starts() == 3; })) << starts();
    ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
    t.settle(v, 20s);
    EXPECT_EQ(t.game.mode(), Mode::Idle);
    // No start more for the move.
    EXPECT_EQ(starts(), 3);
    EXPECT_EQ(t.opponent->poll(t.game, t.save), Verdict::Stay);
    EXPECT_EQ(t.opponent->restarts_left(), 0);
    t.opponent->leave();
}

// A sleep stops the engine and its clocks; the wake lets both go on.
TEST(ChessOpponent, SleepStopsTheEngine) {
    Table t;
    t.engine("echo started >> starts\nexec cat > /dev/null");
    t.begin(kSilent);
    ASSERT_EQ(t.tap("e2", "e4"), Verdict::Stay);
    // The engine has come up before the sleep, so that a start said after
    // the wake could only be a second one.
    const auto starts = [&] { return orvell_testing::count(orvell_testing::slurp(t.dir / "starts"), "started"); };
    ASSERT_TRUE(stand_in::eventually([&] { return starts() == 1; })) << starts();
    t.opponent->stop();
    auto state = [&] {
        std::ifstream stat("/proc/" + std::to_string(t.opponent->pid()) + "/stat");
        std::string line;
        std::getline(stat, line);
        return line.substr(line.rfind(')') + 2, 1);
    };
    EXPECT_TRUE(stand_in::eventually([&] { return state() == "T"; }));
    std::this_thread::sleep_for(1500ms);  // past the wake and the move's deadline, asleep
    t.opponent->resume();
    EXPECT_TRUE(stand_in::eventually([&] { return state() != "T"; }));
    // Not started again nor given up for the time asleep.
    Verdict v = Verdict::Leave;
    EXPECT_TRUE(orvell_testing::said([&] { v = t.opponent->poll(t.game, t.save); }).empty());
    EXPECT_EQ(v, Verdict::Stay);
    EXPECT_EQ(t.game.mode(), Mode::Thinking);
    EXPECT_EQ(starts(), 1);
    t.opponent->leave();
}

// A game past what the engine keeps goes to it as the position 100
// half-moves before its end and those moves; take-backs undo them in the
// engine while it holds them, and one past them gives it the game so again.
TEST(ChessOpponent, ALongGameGoesToTheEngineAsAPositionAgainWhenTakenBackPastIt) {
    Table t;
    t.engine(kAnswers);
    const std::string moves = long_game::text(1000, 90, true);
    std::string text = Game::new_game(Strength::Gentle).save_text();
    text.insert(text.find("\nmoves=") + 7, moves);
    auto resumed = Game::from_save_text(text);
    ASSERT_TRUE(resumed) << resumed.error().text();
    t.game = std::move(*resumed);
    // Polled as the loop would, so that what is held for the engine goes.
    const auto heard_since = [&](std::size_t from) {
        EXPECT_EQ(t.opponent->poll(t.game, t.save), Verdict::Stay);
        std::vector<std::string> lines;
        const std::string all = std::filesystem::exists(t.dir / "heard") ? orvell_testing::slurp(t.dir / "heard") : "";
        std::istringstream in(all.substr(std::min(from, all.size())));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    // The lines the engine has for the game from move `from` on.
    const auto given = [&](std::size_t from) {
        std::vector<std::string> lines{"setboard " + t.game.positions()[from].to_fen()};
        for (std::size_t k = from; k < t.game.moves().size(); ++k)
            lines.push_back("usermove " + t.game.moves()[k].to_text());
        return lines;
    };
    t.begin();
    std::vector<std::string> want = given(900);
    stand_in::eventually([&] {
        const auto h = heard_since(0);
        return h.size() >= want.size() && std::equal(want.rbegin(), want.rend(), h.rbegin());
    });
    const auto first = heard_since(0);
    ASSERT_GE(first.size(), want.size());
    EXPECT_TRUE(std::equal(want.rbegin(), want.rend(), first.rbegin())) << ::testing::PrintToString(first);
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](const std::string& l) { return l.starts_with("usermove"); }),
              100);
    // Fifty take-backs of two are the engine's own undos.
    for (int i = 0; i < 50; ++i) ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 900u);
    const std::size_t before = orvell_testing::slurp(t.dir / "heard").size();
    ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 898u);
    want = given(798);
    std::vector<std::string> after;
    stand_in::eventually([&] {
        after = heard_since(before);
        return after.size() >= want.size() && std::equal(want.rbegin(), want.rend(), after.rbegin());
    });
    EXPECT_TRUE(std::equal(want.rbegin(), want.rend(), after.rbegin())) << ::testing::PrintToString(after);
    EXPECT_EQ(std::count(after.begin(), after.end(), "new"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "undo"), 0);
    t.opponent->leave();
}

// GNU Chess keeps 600 half-moves of a game and dies past them: a saved game
// of 1,001 goes to it as a position and the game's last moves, said so, and
// the real engine then plays its legal move, takes back two and plays on.
TEST(ChessOpponent, AGameLongerThanGnuChessKeepsGoesToItAsAPositionAndItsLastMoves) {
    const std::filesystem::path gnuchess = "/usr/games/gnuchess";
    if (::access(gnuchess.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnuchess on this machine";
    Table t;
    std::filesystem::copy_file(gnuchess, t.dir / "gnuchess");
    const std::string moves = long_game::text(1001, 90, true);
    ASSERT_FALSE(moves.empty());
    std::string text = Game::new_game(Strength::Gentle).save_text();
    const auto at = text.find("\nmoves=") + 7;
    text.insert(at, moves);
    auto resumed = Game::from_save_text(text);
    ASSERT_TRUE(resumed) << resumed.error().text();
    ASSERT_EQ(resumed->moves().size(), 1001u);
    t.game = std::move(*resumed);
    const auto said = orvell_testing::said([&] { t.begin({}); });
    const std::string sentence =
        "velmar-chess: the game's 1001 half-moves are more than the engine keeps: it has the "
        "position after 901 of them and the last 100";
    EXPECT_NE(std::find(said.begin(), said.end(), sentence), said.end()) << ::testing::PrintToString(said);
    Verdict v;
    t.settle(v, 120s);
    ASSERT_EQ(v, Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 1002u) << t.game.status_text();
    ASSERT_EQ(::kill(t.opponent->pid(), 0), 0) << "GNU Chess ended";
    // Taken back, and a move of the user's: it answers in the position.
    ASSERT_EQ(t.control(chessgame::kUndo), Verdict::Stay);
    ASSERT_EQ(t.game.moves().size(), 1000u);
    const auto legal = t.game.current().legal_moves();
    ASSERT_FALSE(legal.empty());
    t.game.act(false, legal.front().from);
    auto effect = t.game.act(false, legal.front().to);
    if (t.game.mode() == Mode::PromotionPending) effect = t.game.act(true, chessgame::kQueen);
    ASSERT_EQ(effect.kind, Effect::Kind::Moved);
    ASSERT_EQ(t.opponent->carry_out(effect, t.game, t.save), Verdict::Stay);
    t.settle(v, 120s);
    ASSERT_EQ(v, Verdict::Stay);
    EXPECT_EQ(t.game.moves().size(), 1002u) << t.game.status_text();
    EXPECT_EQ(::kill(t.opponent->pid(), 0), 0) << "GNU Chess ended";
    t.opponent->leave();
}
