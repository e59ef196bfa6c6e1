#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "chessengine/engine.h"
#include "chessgame/game.h"
#include "orvell_testing/files.h"
#include "stand_in.h"

using namespace velmar_chess::chessengine;
using velmar_chess::chessboard::Move;
using velmar_chess::chessboard::Piece;
using velmar_chess::chesspipe::Pipe;
using namespace std::chrono_literals;

namespace {

const stand_in::IgnoreSigpipe kNoSigpipe;

// Transcripts are read without pacing; one test below keeps it.
constexpr Options kUnpaced{.pace = 0ms, .margin = 1000ms, .settle = 0ms, .after_line = 0us};

Move mv(const char* text) { return *Move::parse(text); }

Engine start(const std::string& program, const orvell_testing::TempDir& dir, Strength strength,
             Options options = kUnpaced) {
    auto pipe = Pipe::spawn(program, dir.path.string());
    EXPECT_TRUE(pipe) << (pipe ? "" : pipe.error().text());
    auto e = Engine::start(std::move(*pipe), strength, options);
    EXPECT_TRUE(e) << (e ? "" : e.error().text());
    return std::move(*e);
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
std::vector<Reply> answer(Engine& e, std::chrono::milliseconds limit = 5s) {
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
    EXPECT_EQ(heard(dir, 9), (std::vector<std::string>{"xboard", "protover 2", "random", "new", "depth 3", "st 4", "force",
                                                      "usermove e2e4", "usermove e7e5"}));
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
    EXPECT_EQ(std::vector<std::string>(all.begin() + 9, all.end()),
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
// when to come back for the rest. The pace is the writer's, read off its own
// clock at each write (a write at W makes the next line due at W + pace); a
// pump before that writes nothing. The stand-in's arrival is checked only
// for order: a slow read can bring two lines in together.
TEST(ChessEngine, LinesArePaced) {
    orvell_testing::TempDir dir;
    const std::string program =
        stand_in::engine(dir, "clock", "while IFS= read -r line; do echo \"$line\" >> heard; done");
    constexpr Options kPaced{.pace = 60ms, .margin = 1s, .settle = 150ms};
    const auto before = std::chrono::steady_clock::now();
    Engine e = start(program, dir, Strength::Gentle, kPaced);
    ASSERT_TRUE(e.next_write());
    std::vector<std::chrono::steady_clock::time_point> writes;
    while (const auto due = e.next_write()) {
        ASSERT_LT(writes.size(), 7u) << "more writes than lines";
        if (!writes.empty()) {
            // Come back early: nothing goes, unless the call itself ran
            // into the time the line was due.
            ASSERT_TRUE(e.pump());
            const auto next = e.next_write();
            if (std::chrono::steady_clock::now() < *due) {
                EXPECT_EQ(next, due) << "a line went early";
            }
        }
        std::this_thread::sleep_until(*due);
        ASSERT_TRUE(e.pump());
        if (const auto next = e.next_write()) writes.push_back(*next - kPaced.pace);
    }
    // Seven lines: the first six writes are seen through the next one's due.
    ASSERT_EQ(writes.size(), 6u);
    // The first waits for the engine to settle after its start.
    EXPECT_GE(writes.front() - before, kPaced.settle);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_GE(writes[i] - writes[i - 1], kPaced.pace) << i;
    const auto all = heard(dir, 7);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all.back(), "force");
}

// An engine that says nothing after its start is started again and told all
// it was told; one that never speaks is started again only so many times.
TEST(ChessEngine, ASilentStartIsStartedAgain) {
    constexpr Options kWakeQuick{.pace = 0ms, .margin = 5s, .settle = 0ms, .after_line = 0us, .wake = 300ms};
    {
        orvell_testing::TempDir dir;
        // Silent on its first start, a listener from its second.
        const std::string program = stand_in::engine(
            dir, "hangs-once",
            "if [ ! -e started ]; then : > started; exec cat > heard-first; fi\n"
            "while IFS= read -r line; do\n"
            "  printf '%s\\n' \"$line\" >> heard\n"
            "  case \"$line\" in go) echo 'move e7e5' ;; esac\n"
            "done");
        Engine e = start(program, dir, Strength::Gentle, kWakeQuick);
        const pid_t first = e.pid();
        ASSERT_TRUE(e.usermove(mv("e2e4")));
        ASSERT_TRUE(e.go());
        ASSERT_TRUE(e.wake_deadline());
        const auto got = answer(e);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].move, mv("e7e5"));
        EXPECT_EQ(e.restarts(), 1);
        EXPECT_NE(e.pid(), first);
        EXPECT_FALSE(e.wake_deadline());  // it has spoken
        const std::vector<std::string> told{"xboard", "protover 2", "random", "new",           "depth 1",
                                            "st 1",   "force",      "usermove e2e4", "go"};
        EXPECT_EQ(lines_of(orvell_testing::slurp(dir / "heard-first")), told);
        const auto second = heard(dir, told.size());
        EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + std::min(second.size(), told.size())), told);
        // A move asked for again after the restart still has its deadline.
        ASSERT_TRUE(e.usermove(mv("d2d4")));
        ASSERT_TRUE(e.go());
        EXPECT_TRUE(e.move_deadline());
    }
    {
        orvell_testing::TempDir dir;
        Engine e = start(stand_in::engine(dir, "mute", "exec cat >> heard"), dir, Strength::Gentle, kWakeQuick);
        // 300 + 600 + 1200 ms of silence over its four starts.
        EXPECT_TRUE(stand_in::eventually(
            [&] {
                EXPECT_TRUE(e.replies());
                return !e.wake_deadline();
            },
            5s));
        EXPECT_EQ(e.restarts(), kWakeStarts - 1);
        ASSERT_TRUE(e.pipe().running());
        // Each start heard the whole handshake once.
        const auto all = heard(dir, 7 * kWakeStarts);
        EXPECT_EQ(std::count(all.begin(), all.end(), std::string("xboard")), kWakeStarts);
    }
}

// An answer to a command from before a new game or a take-back is not taken
// for an answer in the new position.
TEST(ChessEngine, AnswersBeforeTheFenceAreDropped) {
    orvell_testing::TempDir dir;
    // The stand-in offers ping, then says a result the test waits for: by
    // then the offer has been read.
    // Its first answer is e7e5, every later one d7d5.
    const std::string program = stand_in::engine(dir, "fenced",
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
    std::this_thread::sleep_for(200ms);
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
        // An engine that dies: nothing more to read, and the next line fails.
        Engine e = start(stand_in::engine(dir, "dies", "read -r a; exit 3"), dir, Strength::Gentle);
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
    using velmar_chess::chessgame::Game;
    using velmar_chess::chessboard::Status;
    orvell_testing::TempDir dir;
    Engine e = start(gnuchess, dir, Strength::Gentle, Options{});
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
        const auto replies = answer(e, 20s);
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
    Engine fresh = start(gnuchess, dir, Strength::Gentle, Options{});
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
    const auto replies = answer(fresh, 30s);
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
    Engine e = start(gnuchess, dir, Strength::Hard, Options{});
    // Its features (ping among them) come while the handshake is paced out.
    stand_in::eventually([&] { return !e.replies().has_value(); }, 1500ms);
    ASSERT_TRUE(e.replies());
    ASSERT_TRUE(e.usermove(mv("e2e4")));
    ASSERT_TRUE(e.go());
    while (e.next_write()) {
        std::this_thread::sleep_until(*e.next_write());
        ASSERT_TRUE(e.pump());
    }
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
    const auto answer_now = answer(e, 10s);
    ASSERT_FALSE(answer_now.empty());
    ASSERT_EQ(answer_now[0].kind, Reply::Kind::Move) << answer_now[0].text;
    const auto after_d4 = velmar_chess::chessboard::Board::start().apply(mv("d2d4"));
    EXPECT_TRUE(after_d4.is_legal(answer_now[0].move)) << answer_now[0].text;
}
