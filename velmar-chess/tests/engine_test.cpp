#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <random>

#include "game/engine.h"
#include "game/game.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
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

// Transcripts are read without pacing or pokes; tests below keep each.
constexpr Options kUnpaced{.pace = 0ms, .margin = 1000ms, .settle = 0ms, .after_line = 0us, .poke = 0ms};

Move mv(const char* text) { return *Move::parse(text); }

Engine start(const std::string& program, const orvell_testing::TempDir& dir, Strength strength,
             Options options = kUnpaced) {
    // A start that fails ends the test with its reason (must), rather than
    // reading an engine that is not there.
    auto pipe = orvell_testing::must(Pipe::spawn(program, dir.path.string()), "the engine's pipe");
    return orvell_testing::must(Engine::start(std::move(pipe), strength, options), "the engine starts");
}

// GNU Chess 6.2.7 can hang as it starts, silent for good (engine.h says
// how); the app starts an engine that has said nothing by its wake deadline
// again, and so do the tests that play the real one, before they play.
Engine speaking(const std::string& program, const orvell_testing::TempDir& dir, Strength strength) {
    constexpr int kStarts = 8;
    for (int starts = 1;; ++starts) {
        // Each later start is given longer to speak, as the app gives it: on
        // a busy machine a start can be slow rather than hung.
        Options options{};
        options.wake = options.wake * (1 << (starts - 1));
        Engine e = start(program, dir, strength, options);
        bool spoke = false;
        stand_in::eventually(
            [&] {
                const bool read = e.replies().has_value();
                const auto wake = e.wake_deadline();
                spoke = read && e.lines_written() > 0 && !wake;
                return spoke || !read || (wake && Clock::now() >= *wake);
            },
            orvell_testing::kGuard);
        if (spoke || starts == kStarts) {
            EXPECT_TRUE(spoke) << "GNU Chess said nothing over " << kStarts << " starts";
            return e;
        }
        e.quit();
    }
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

// Replies until one of them is a move or a refusal or a result.
std::vector<Reply> answer(Engine& e, std::chrono::milliseconds limit = 30s) {
    std::vector<Reply> got;
    stand_in::eventually(
        [&] {
            auto r = e.replies();
            EXPECT_TRUE(r) << (r ? "" : r.error().text());
            if (r) got.insert(got.end(), r->begin(), r->end());
            return !got.empty();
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

// Lines go to the engine one at a time, a pace apart, and the loop is told
// when to come back for the rest. The gaps are the writer's own, stamped at
// each write; what the stand-in hears is checked for order only (a slow
// reader on a busy machine hears two lines close together however far apart
// they were written).
TEST(ChessEngine, LinesArePaced) {
    orvell_testing::TempDir dir;
    const auto before = Clock::now();
    Engine e = start(stand_in::listener(dir), dir, Strength::Gentle,
                     Options{.pace = 60ms, .margin = 1s, .settle = 150ms, .poke = 0ms});
    EXPECT_EQ(e.lines_written(), 0u);  // the first waits for the engine to settle
    std::vector<Clock::time_point> stamps;
    while (auto due = e.next_write()) {
        std::this_thread::sleep_until(*due);
        ASSERT_TRUE(e.pump());
        // A pump writes at most the one line that is due.
        ASSERT_LE(e.lines_written(), stamps.size() + 1);
        if (e.lines_written() > stamps.size()) stamps.push_back(*e.last_write());
    }
    ASSERT_EQ(stamps.size(), 7u);
    EXPECT_GE(stamps.front() - before, 150ms);
    for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_GE(stamps[i] - stamps[i - 1], 60ms) << "line " << i;
    EXPECT_EQ(heard(dir, 7),
              (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 1", "st 1", "force"}));
}

// An engine that has said nothing once its lines are out is poked until it
// speaks (GNU Chess can hang at its start until more input comes), and is
// said to be worth starting again by its wake deadline until then.
TEST(ChessEngine, ASilentEngineIsPokedUntilItSpeaks) {
    constexpr Options kPoked{.pace = 0ms, .margin = 5s, .settle = 0ms, .after_line = 0us, .wake = 30s, .poke = 50ms};
    orvell_testing::TempDir dir;
    // Mute until its second poke, then it answers the "go" it was given.
    const std::string program = stand_in::engine(dir, "hangs",
                                                 "n=0\n"
                                                 "while IFS= read -r line; do\n"
                                                 "  printf '%s\\n' \"$line\" >> heard\n"
                                                 "  case \"$line\" in\n"
                                                 "    nopost) n=$((n+1)); [ $n = 2 ] && echo 'move e7e5' ;;\n"
                                                 "  esac\n"
                                                 "done");
    const auto before = Clock::now();
    Engine e = start(program, dir, Strength::Gentle, kPoked);
    ASSERT_TRUE(e.wake_deadline());
    EXPECT_GE(*e.wake_deadline(), before + 30s);
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    const auto got = answer(e);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].move, mv("e7e5"));
    // It has spoken: no more pokes, and nothing to start again.
    EXPECT_FALSE(e.next_write());
    EXPECT_FALSE(e.wake_deadline());
    const auto all = heard(dir, 11);
    ASSERT_GE(all.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 9),
              (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 1", "st 1", "force",
                                        "usermove e2e4", "go"}));
    EXPECT_EQ(all[9], "nopost");
    EXPECT_EQ(all[10], "nopost");

    // A poke to an engine that has gone is nobody's loss; the next real
    // line says it has gone.
    orvell_testing::TempDir gone_dir;
    Engine gone = start(stand_in::engine(gone_dir, "gone", "for i in 1 2 3 4 5 6 7; do read -r l; done"), gone_dir,
                        Strength::Gentle, kPoked);
    EXPECT_TRUE(stand_in::eventually([&] { return !gone.pipe().running(); }));
    // Until the poke is due by the engine's own plan.
    if (const auto due = gone.next_write()) std::this_thread::sleep_until(*due);
    EXPECT_TRUE(gone.pump());
    EXPECT_FALSE(gone.go());
}

// An answer to a command from before a new game or a take-back is not taken
// for an answer in the new position.
TEST(ChessEngine, AnswersBeforeTheFenceAreDropped) {
    orvell_testing::TempDir dir;
    // The stand-in offers ping, then says a result the test waits for: by
    // then the offer has been read.
    // Its first answer is e7e5, every later one d7d5.
    const std::string program =
        stand_in::engine(dir, "fenced",
                         "while IFS= read -r line; do\n"
                         "  printf '%s\\n' \"$line\" >> heard\n"
                         "  case \"$line\" in\n"
                         "    'protover 2') echo 'feature ping=1 done=1'; echo '1-0 {ready}' ;;\n"
                         "    go) if [ -z \"$n\" ]; then n=1; echo 'move e7e5'; else echo 'move d7d5'; fi ;;\n"
                         "    ping*) echo \"pong ${line#ping }\" ;;\n"
                         "  esac\n"
                         "done");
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
        Engine e = start(stand_in::engine(dir, "dies", "for i in 1 2 3 4 5 6 7; do read -r a; done; exit 3"), dir,
                         Strength::Gentle);
        EXPECT_TRUE(stand_in::eventually([&] { return !e.pipe().running(); }));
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
    Engine e = speaking(gnuchess, dir, Strength::Gentle);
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
    Engine fresh = speaking(gnuchess, dir, Strength::Gentle);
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
    // Its features (ping among them) come while the handshake is paced out.
    Engine e = speaking(gnuchess, dir, Strength::Hard);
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
