#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <random>

#include "game/engine.h"
#include "game/game.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "long_game.h"
#include "stand_in.h"
#include "orvell_testing/must.h"
#include "orvell_testing/wait.h"

using namespace velmar_chess::chessengine;
using velmar_chess::chessboard::Move;
using velmar_chess::chessboard::Piece;
using velmar_chess::chesspipe::Pipe;
using namespace std::chrono_literals;

namespace {

const stand_in::IgnoreSigpipe kNoSigpipe;

// Deadlines far beyond what a busy machine needs: the stand-ins speak at
// once, and GNU Chess is never given its lines unheard.
constexpr Options kPatient{.margin = 1000ms, .wake = 600s};

Move mv(const char* text) { return *Move::parse(text); }

Engine start(const std::string& program, const orvell_testing::TempDir& dir, Strength strength,
             Options options = kPatient) {
    // A start that fails ends the test with its reason (must), rather than
    // reading an engine that is not there.
    auto pipe = orvell_testing::must(Pipe::spawn(program, dir.path.string()), "the engine's pipe");
    return orvell_testing::must(Engine::start(std::move(pipe), strength, options), "the engine starts");
}

// Reads the engine as the loop does until it has said its first word.
::testing::AssertionResult speaks(Engine& e) {
    std::string failed;
    stand_in::eventually(
        [&] {
            auto r = e.replies();
            if (!r) failed = r.error().text();
            return !r || e.heard();
        },
        orvell_testing::kGuard);
    if (!failed.empty()) return ::testing::AssertionFailure() << failed;
    if (!e.heard()) return ::testing::AssertionFailure() << "it said nothing";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        out.push_back(text.substr(start, nl - start));
    }
    return out;
}

// What the stand-in has heard, once it has heard `count` lines.
std::vector<std::string> heard(const orvell_testing::TempDir& dir, std::size_t count) {
    std::vector<std::string> got;
    stand_in::eventually([&] {
        got = lines_of(orvell_testing::slurp(dir / "heard"));
        return got.size() >= count;
    });
    return got;
}

// Replies until one of them is a move or a refusal or a result, or the
// engine has ended.
std::vector<Reply> answer(Engine& e, std::chrono::milliseconds limit = 30s) {
    std::vector<Reply> got;
    stand_in::eventually(
        [&] {
            auto r = e.replies();
            EXPECT_TRUE(r) << (r ? "" : r.error().text());
            if (r) got.insert(got.end(), r->begin(), r->end());
            return !got.empty() || !e.pipe().running();
        },
        limit);
    return got;
}

}  // namespace

TEST(ChessEngineReply, Parse) {
    using K = Reply::Kind;
    struct Case {
        const char* line;
        K kind;
        const char* text;  // the move's coordinates for a move, else the carried text
    } cases[] = {
        {"move e7e5", K::Move, "e7e5"},
        {"My move is : e7e5", K::Move, "e7e5"},
        {"My move is: e7e5", K::Move, "e7e5"},
        {"  move   e7e5  \r", K::Move, "e7e5"},
        {"move e7e8q", K::Move, "e7e8q"},
        {"move e7e8", K::Move, "e7e8"},
        {"move O-O", K::Other, "move O-O"},
        {"move", K::Other, "move"},
        {"Move e7e5", K::Other, "Move e7e5"},
        {"ILLEGAL MOVE: e2e5", K::Rejected, "ILLEGAL MOVE: e2e5"},
        {"Illegal move: usermove e2e5", K::Rejected, "Illegal move: usermove e2e5"},
        {"invalid move (no matching move): x", K::Rejected, "invalid move (no matching move): x"},
        {"Illegal mov", K::Other, "Illegal mov"},
        {"Illegal movë", K::Other, "Illegal movë"},
        {"Error (unknown command): frob", K::Rejected, "Error (unknown command): frob"},
        {"Error", K::Other, "Error"},
        {"1-0 {White mates}", K::Outcome, "1-0 {White mates}"},
        {"0-1 {Black mates}", K::Outcome, "0-1 {Black mates}"},
        {"1/2-1/2 {Draw by repetition}", K::Outcome, "1/2-1/2 {Draw by repetition}"},
        {"resign", K::Outcome, "resign"},
        {"resigns, badly", K::Outcome, "resign"},
        {"feature ping=1", K::Other, "feature ping=1"},
        {"", K::Other, ""},
        {"\xff\xfe", K::Other, "\xff\xfe"},
    };
    for (const auto& c : cases) {
        const Reply r = parse_reply(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(c.kind == K::Move ? r.move.to_text() : r.text, c.text) << c.line;
    }
    EXPECT_FALSE(parse_reply("move e7e8").move.promotion);
    EXPECT_EQ(parse_reply("move e7e8q").move.promotion, Piece::Queen);
}

TEST(ChessEngineReply, Strengths) {
    EXPECT_EQ(Strength::from_name("Gentle"), Strength::Gentle);
    EXPECT_EQ(Strength::from_name("Steady"), Strength::Steady);
    EXPECT_EQ(Strength::from_name("Hard"), Strength::Hard);
    for (const char* bad : {"gentle", "HARD", " Steady", ""}) EXPECT_FALSE(Strength::from_name(bad)) << bad;
    EXPECT_EQ(Strength(Strength::Hard).next(), Strength::Gentle);
}

// The lines of each operation, as a stand-in engine hears them.
TEST(ChessEngine, Transcript) {
    orvell_testing::TempDir dir;
    Engine e = start(stand_in::listener(dir), dir, Strength::Steady);
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.usermove(mv("e7e5")));
    ASSERT_TRUE(speaks(e));
    EXPECT_EQ(heard(dir, 9), (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 3", "st 4",
                                                       "force", "usermove e2e4", "usermove e7e5"}));
    ASSERT_TRUE(e.usermove(mv("g1f3")));
    ASSERT_TRUE(e.go());
    const auto replies = answer(e);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, Reply::Kind::Move);
    EXPECT_EQ(replies[0].move, mv("b8c6"));
    // The engine moved, so it is told "force" again; an undo right after
    // needs no second one.
    ASSERT_TRUE(e.undo(2));
    ASSERT_TRUE(e.undo(0));
    ASSERT_TRUE(e.new_game(Strength::Gentle));
    ASSERT_TRUE(e.usermove(mv("d2d4")));
    ASSERT_TRUE(e.set_strength(Strength::Hard));
    ASSERT_TRUE(e.go());
    answer(e);
    ASSERT_TRUE(e.usermove(mv("c2c4")));
    e.quit();
    const auto all = heard(dir, 25);
    EXPECT_EQ(
        std::vector<std::string>(all.begin() + 9, all.end()),
        (std::vector<std::string>{"usermove g1f3", "go", "force", "undo", "undo", "new", "depth 1", "st 1", "force",
                                  "usermove d2d4", "depth 6", "st 12", "go", "force", "usermove c2c4", "quit"}));
}

TEST(ChessEngine, AMoveAndAResultInOneReading) {
    orvell_testing::TempDir dir;
    Engine e = start(stand_in::listener(dir, "move e7e5\n1-0 {White resigns}\nfeature done=1"), dir, Strength::Gentle);
    ASSERT_TRUE(e.go());
    std::vector<Reply> got;
    stand_in::eventually([&] {
        auto more = e.replies();
        if (more) got.insert(got.end(), more->begin(), more->end());
        return got.size() >= 2;
    });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, Reply::Kind::Move);
    EXPECT_EQ(got[1].kind, Reply::Kind::Outcome);
    EXPECT_EQ(got[1].text, "1-0 {White resigns}");
    const auto all = heard(dir, 9);
    EXPECT_EQ(std::count(all.begin(), all.end(), "force"), 2);  // after new, and after the move
}

// Until the engine has said a word it is given filler and nothing else,
// for as long as it reads it; then its lines go, all of them, in order. The
// stand-in speaks only once it has read more filler than one writing of it,
// and notes any line that came before its word.
TEST(ChessEngine, LinesWaitForTheEnginesFirstWord) {
    orvell_testing::TempDir dir;
    const std::string program = stand_in::engine(dir, "late",
                                                 "n=0\n"
                                                 "while IFS= read -r line; do\n"
                                                 "  if [ -z \"$line\" ]; then\n"
                                                 "    n=$((n+1))\n"
                                                 "    [ -z \"$spoke\" ] && [ $n -ge 3000 ] && spoke=1 && echo Chess\n"
                                                 "    continue\n"
                                                 "  fi\n"
                                                 "  [ -z \"$spoke\" ] && line=\"early $line\"\n"
                                                 "  printf '%s\\n' \"$line\" >> heard\n"
                                                 "  case \"$line\" in go) echo 'move e7e5' ;; esac\n"
                                                 "done");
    static_assert(Engine::kFiller / 2 < 3000);
    Engine e = start(program, dir, Strength::Gentle);
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    EXPECT_EQ(e.lines_written(), 0u);
    EXPECT_TRUE(e.wake_deadline());
    ASSERT_TRUE(speaks(e));
    const auto got = answer(e);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].move, mv("e7e5"));
    EXPECT_FALSE(e.wake_deadline());
    EXPECT_EQ(heard(dir, 10), (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 1", "st 1",
                                                        "force", "usermove e2e4", "go", "force"}));
}

// An engine that speaks only when spoken to gets its lines once its wake
// deadline has passed, never before it.
TEST(ChessEngine, AnEngineSilentUntilSpokenToGetsItsLinesAtItsWakeDeadline) {
    orvell_testing::TempDir dir;
    const std::string program = stand_in::engine(dir, "mute",
                                                 "while IFS= read -r line; do\n" + stand_in::kSkipsFiller +
                                                     "  printf '%s\\n' \"$line\" >> heard\n"
                                                     "done");
    Engine e = start(program, dir, Strength::Gentle, Options{.wake = 300ms});
    const auto deadline = e.wake_deadline();
    ASSERT_TRUE(deadline);
    ASSERT_TRUE(e.next_write());
    EXPECT_LE(*e.next_write(), *deadline);
    stand_in::eventually([&] {
        EXPECT_TRUE(e.pump());
        if (e.lines_written() == 0) return false;
        // Stamped by the clock the writer goes by, right after the write.
        EXPECT_GE(Clock::now(), *deadline);
        return true;
    });
    EXPECT_EQ(e.lines_written(), 7u);
    // Still unheard, with nothing more to write: nothing for the loop to
    // come back for.
    EXPECT_FALSE(e.heard());
    EXPECT_FALSE(e.next_write());
    EXPECT_EQ(heard(dir, 7),
              (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 1", "st 1", "force"}));
}

// Lines go out back to back while the engine has answered for all but
// `kUnanswered` bytes of them; past that a ping goes and the rest waits
// for its pong. The stand-in offers ping and holds its pongs until the
// test lets it answer.
TEST(ChessEngine, AtMostABoundOfLinesGoesUnanswered) {
    orvell_testing::TempDir dir;
    const std::string program = stand_in::offering_ping(
        dir, "slow", "    ping*) until [ -e answer ]; do sleep 0.01; done; echo \"pong ${line#ping }\" ;;\n");
    Engine e = start(program, dir, Strength::Gentle);
    const auto ready = answer(e);
    ASSERT_EQ(ready.size(), 1u);
    ASSERT_EQ(ready[0].text, "1-0 {ready}");
    constexpr int kMoves = 300;
    for (int i = 0; i < kMoves; ++i) ASSERT_TRUE(e.usermove(mv(i % 2 ? "e7e5" : "e2e4")));
    std::vector<std::string> got;
    ASSERT_TRUE(stand_in::eventually([&] {
        EXPECT_TRUE(e.replies());
        got = heard(dir, 0);
        return !got.empty() && got.back().starts_with("ping ");
    })) << got.size();
    // Held, with what the engine has not answered for within the bound.
    EXPECT_TRUE(e.next_write());
    EXPECT_LT(e.lines_written(), 7u + kMoves);
    EXPECT_LE(e.unanswered(), Engine::kUnanswered + 16);
    orvell_testing::put(dir / "answer", "");
    ASSERT_TRUE(stand_in::eventually([&] {
        EXPECT_TRUE(e.replies());
        return e.lines_written() == 7u + kMoves && !e.next_write();
    })) << e.lines_written();
    // All of them heard, the pings among them.
    stand_in::eventually([&] {
        got = heard(dir, 0);
        return std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.starts_with("usermove "); }) ==
               kMoves;
    });
    // Every move heard, in order, and between two pings never more than the
    // bound.
    std::size_t moves = 0, since_ping = 0;
    for (const std::string& line : got) {
        if (line.starts_with("ping ")) {
            since_ping = 0;
            continue;
        }
        since_ping += line.size() + 1;
        EXPECT_LE(since_ping, Engine::kUnanswered) << line;
        if (line.starts_with("usermove ")) {
            EXPECT_EQ(line, moves % 2 ? "usermove e7e5" : "usermove e2e4");
            ++moves;
        }
    }
    EXPECT_EQ(moves, static_cast<std::size_t>(kMoves));
}

// An answer to a command from before a new game or a take-back is not taken
// for an answer in the new position.
TEST(ChessEngine, AnswersBeforeTheFenceAreDropped) {
    orvell_testing::TempDir dir;
    // The stand-in offers ping; its first answer is e7e5, every later one
    // d7d5.
    const std::string program =
        stand_in::offering_ping(dir, "fenced",
                                "    go) if [ -z \"$n\" ]; then n=1; echo 'move e7e5'; else echo 'move d7d5'; fi ;;\n"
                                "    ping*) echo \"pong ${line#ping }\" ;;\n");
    Engine e = start(program, dir, Strength::Gentle);
    std::vector<Reply> ready;
    ASSERT_TRUE(stand_in::eventually([&] {
        auto more = e.replies();
        if (more) ready.insert(ready.end(), more->begin(), more->end());
        return !ready.empty();
    }));
    ASSERT_EQ(ready[0].text, "1-0 {ready}");
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    ASSERT_TRUE(e.new_game(Strength::Gentle));
    // The stand-in's answer to "go" comes before its "pong".
    std::vector<Reply> got;
    stand_in::eventually([&] {
        auto more = e.replies();
        if (more) got.insert(got.end(), more->begin(), more->end());
        const auto all = heard(dir, 0);
        return !all.empty() && all.back() == "ping 1";
    });
    // Once it reads again after the ping, all it said (the answer, the pong)
    // is in the pipe.
    EXPECT_TRUE(orvell_testing::waits_in_call(e.pipe().pid(), SYS_read));
    auto late = e.replies();
    ASSERT_TRUE(late);
    got.insert(got.end(), late->begin(), late->end());
    EXPECT_TRUE(got.empty()) << got.front().text;
    EXPECT_FALSE(e.move_deadline());
    // After the pong, answers count again.
    ASSERT_TRUE(e.usermove(mv("d2d4")));
    ASSERT_TRUE(e.go());
    const auto fresh = answer(e);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].move, mv("d7d5"));
}

TEST(ChessEngine, AMoveAskedForHasADeadline) {
    orvell_testing::TempDir dir;
    Engine e = start(stand_in::engine(dir, "silent", "exec cat > heard"), dir, Strength::Gentle);
    EXPECT_FALSE(e.move_deadline());
    const auto before = Clock::now();
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    ASSERT_TRUE(e.move_deadline());
    EXPECT_GE(*e.move_deadline(), before + 2s);  // a second per move at Gentle, and the margin
    EXPECT_LE(*e.move_deadline(), Clock::now() + 2s);
    ASSERT_TRUE(e.new_game(Strength::Gentle));
    EXPECT_FALSE(e.move_deadline());
}

// Hostile engines: none of them hangs the caller or ends it.
TEST(ChessEngine, HostileEngines) {
    orvell_testing::TempDir dir;
    {
        // Garbage and endless lines come to nothing.
        Engine e = start(stand_in::engine(dir, "garbage",
                                          "head -c 300000 /dev/urandom; head -c 200000 /dev/zero; "
                                          "printf '\\nmove e7e5\\n'; exec cat > /dev/null"),
                         dir, Strength::Gentle);
        const auto got = answer(e);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().kind, Reply::Kind::Move);
        EXPECT_EQ(got.back().move, mv("e7e5"));
    }
    {
        // An engine that dies once it has the handshake's seven lines:
        // nothing more to read, and the next line fails.
        Engine e = start(stand_in::engine(dir, "dies",
                                          stand_in::kGreets + "i=0\nwhile [ $i -lt 7 ] && IFS= read -r line; do\n" +
                                              stand_in::kSkipsFiller + "  i=$((i+1))\ndone\nexit 3"),
                         dir, Strength::Gentle);
        EXPECT_TRUE(stand_in::eventually([&] {
            EXPECT_TRUE(e.replies());
            return !e.pipe().running();
        }));
        auto r = e.replies();
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->empty());
        const auto again = e.go();
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error().text(), "could not say go to the engine: Broken pipe");
    }
}

// The real GNU Chess: a whole game at Gentle, every move it plays legal by
// these rules, and the saved game replayed into a fresh engine, which then
// answers in the same position.
TEST(ChessEngine, PlaysAWholeGameWithGnuChess) {
    const std::string gnuchess = "/usr/games/gnuchess";
    if (::access(gnuchess.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnuchess on this machine";
    using velmar_chess::chessboard::Status;
    using velmar_chess::chessgame::Game;
    orvell_testing::TempDir dir;
    Engine e = start(gnuchess, dir, Strength::Gentle);
    ASSERT_TRUE(speaks(e));
    Game game = Game::new_game(Strength::Gentle);
    std::mt19937 random(75);
    int engine_moves = 0;
    while (game.moves().size() < 120) {
        const auto legal = game.current().legal_moves();
        const Move mine = legal[random() % legal.size()];
        game.act(false, mine.from);
        const auto effect = game.act(false, mine.to);
        if (effect.kind != velmar_chess::chessgame::Effect::Kind::Moved) {
            if (game.mode() == velmar_chess::chessgame::Mode::PromotionPending) {
                ASSERT_EQ(game.act(true, velmar_chess::chessgame::kQueen).kind,
                          velmar_chess::chessgame::Effect::Kind::Moved);
            } else {
                break;  // the user's move ended the game
            }
        }
        ASSERT_TRUE(e.usermove(game.moves().back()));
        ASSERT_TRUE(e.go());
        const auto replies = answer(e, 60s);
        ASSERT_FALSE(replies.empty()) << "no answer after " << game.moves().size() << " moves";
        if (replies[0].kind != Reply::Kind::Move) break;  // it resigned or called the game
        ASSERT_TRUE(game.play_engine_move(replies[0].move))
            << replies[0].text << " is not legal in " << game.current().to_fen();
        ++engine_moves;
        if (game.status() != Status::Playing && game.status() != Status::Check) break;
    }
    EXPECT_GT(engine_moves, 3);
    e.quit();

    // The saved game into a fresh engine: after a take-back of two it plays
    // a legal move in the position the game then has.
    auto resumed = Game::from_save_text(game.save_text());
    ASSERT_TRUE(resumed);
    Engine fresh = start(gnuchess, dir, Strength::Gentle);
    ASSERT_TRUE(speaks(fresh));
    for (const Move& m : resumed->moves()) ASSERT_TRUE(fresh.usermove(m));
    auto took = resumed->act(true, velmar_chess::chessgame::kUndo);
    ASSERT_EQ(took.count, 2);
    ASSERT_TRUE(fresh.undo(took.count));
    const auto legal = resumed->current().legal_moves();
    resumed->act(false, legal.front().from);
    resumed->act(false, legal.front().to);
    if (resumed->mode() == velmar_chess::chessgame::Mode::PromotionPending) resumed->act(true, 4);
    ASSERT_TRUE(fresh.usermove(resumed->moves().back()));
    ASSERT_TRUE(fresh.go());
    const auto replies = answer(fresh, 60s);
    ASSERT_FALSE(replies.empty());
    if (replies[0].kind == Reply::Kind::Move) {
        EXPECT_TRUE(resumed->play_engine_move(replies[0].move))
            << replies[0].text << " is not legal in " << resumed->current().to_fen();
    }
}

// GNU Chess asked for a move and, while it thinks, given a new game: the
// move it found for the old position never reaches the new one.
TEST(ChessEngine, GnuChessAnswersBeforeANewGameAreFenced) {
    const std::string gnuchess = "/usr/games/gnuchess";
    if (::access(gnuchess.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnuchess on this machine";
    orvell_testing::TempDir dir;
    Engine e = start(gnuchess, dir, Strength::Hard);
    ASSERT_TRUE(speaks(e));
    ASSERT_TRUE(e.replies());
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    // Every queued line out: replies() writes what is due and reads what
    // came, and an engine that has spoken has nothing more due.
    stand_in::eventually(
        [&] {
            EXPECT_TRUE(e.replies());
            return !e.next_write();
        },
        20s);
    ASSERT_TRUE(e.new_game(Strength::Gentle));
    std::vector<Reply> got;
    stand_in::eventually(
        [&] {
            auto more = e.replies();
            if (more) got.insert(got.end(), more->begin(), more->end());
            return false;
        },
        3s);
    for (const auto& r : got) ADD_FAILURE() << "answered after the new game: " << r.text;
    ASSERT_TRUE(e.usermove(mv("d2d4")));
    ASSERT_TRUE(e.go());
    const auto answer_now = answer(e, 60s);
    ASSERT_FALSE(answer_now.empty());
    ASSERT_EQ(answer_now[0].kind, Reply::Kind::Move) << answer_now[0].text;
    const auto after_d4 = velmar_chess::chessboard::Board::start().apply(mv("d2d4"));
    EXPECT_TRUE(after_d4.is_legal(answer_now[0].move)) << answer_now[0].text;
}

// GNU Chess hangs as it starts (engine.h says how) until its filler lets
// it through: each of a run of starts says its first word, given nothing
// but filler until then, and then has every line of the handshake and the
// move, as its legal answer to 1. e4 shows.
TEST(ChessEngine, GnuChessSpeaksAtEveryStart) {
    const std::string gnuchess = "/usr/games/gnuchess";
    if (::access(gnuchess.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnuchess on this machine";
    const auto after_e4 = velmar_chess::chessboard::Board::start().apply(mv("e2e4"));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        orvell_testing::TempDir dir;
        Engine e = start(gnuchess, dir, Strength::Gentle);
        ASSERT_EQ(e.lines_written(), 0u);
        ASSERT_TRUE(speaks(e));
        ASSERT_TRUE(e.usermove(mv("e2e4")));
        ASSERT_TRUE(e.go());
        const auto got = answer(e, 60s);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got[0].kind, Reply::Kind::Move) << got[0].text;
        EXPECT_TRUE(after_e4.is_legal(got[0].move)) << got[0].text;
        e.quit();
    }
}

// The stand-in that hangs at its start as GNU Chess does, for certain
// (hang_stand_in.cpp): the filler alone brings it out, and it then hears
// every line, none lost with the buffer its start throws away.
TEST(ChessEngine, AnEngineHungAtItsStartIsBroughtOutByTheFiller) {
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        orvell_testing::TempDir dir;
        Engine e = start(CHESS_HANG_STAND_IN, dir, Strength::Gentle);
        ASSERT_TRUE(e.usermove(mv("e2e4")));
        ASSERT_TRUE(e.go());
        ASSERT_TRUE(speaks(e));
        const auto got = answer(e);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].move, mv("e7e5"));
        EXPECT_EQ(heard(dir, 10), (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 1", "st 1",
                                                            "force", "usermove e2e4", "go", "force"}));
        e.quit();
    }
}

// A long game replayed whole into GNU Chess, as a resumed game is: its
// front end keeps the lines it has not acted on in 4 KiB and aborts past
// them (engine.h), so they go within the bound, and it takes all 401
// half-moves and answers in the position they make.
TEST(ChessEngine, GnuChessTakesALongGameReplayedWhole) {
    const std::string gnuchess = "/usr/games/gnuchess";
    if (::access(gnuchess.c_str(), X_OK) != 0) GTEST_SKIP() << "no gnuchess on this machine";
    const auto moves = long_game::moves(401);
    ASSERT_EQ(moves.size(), 401u);
    auto board = velmar_chess::chessboard::Board::start();
    for (const Move& m : moves) board = board.apply(m);
    orvell_testing::TempDir dir;
    Engine e = start(gnuchess, dir, Strength::Gentle);
    for (const Move& m : moves) ASSERT_TRUE(e.usermove(m));
    ASSERT_TRUE(e.go());
    const auto got = answer(e, 60s);
    ASSERT_TRUE(e.pipe().running()) << "GNU Chess ended";
    ASSERT_FALSE(got.empty());
    ASSERT_EQ(got[0].kind, Reply::Kind::Move) << got[0].text;
    EXPECT_TRUE(board.is_legal(got[0].move)) << got[0].text << " in " << board.to_fen();
}
