#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "game/pipe.h"
#include "orvell_testing/process.h"
#include "stand_in.h"

using velmar_chess::chesspipe::Pipe;
using namespace std::chrono_literals;

namespace {

const stand_in::IgnoreSigpipe kNoSigpipe;

Pipe spawn(const orvell_testing::TempDir& dir, const std::string& body) {
    auto p = Pipe::spawn(stand_in::engine(dir, "engine", body), dir.path.string());
    EXPECT_TRUE(p) << (p ? "" : p.error().text());
    return p ? std::move(*p) : Pipe{};
}

std::vector<std::string> read_now(Pipe& p) {
    auto lines = p.read_lines();
    EXPECT_TRUE(lines) << (lines ? "" : lines.error().text());
    return lines ? *lines : std::vector<std::string>{};
}

// The lines the engine says until there are `count` of them (or the guard's
// time is up): a busy machine may keep it quiet for a while between two.
std::vector<std::string> read_lines(Pipe& p, std::size_t count) {
    std::vector<std::string> all;
    stand_in::eventually(
        [&] {
            auto got = read_now(p);
            all.insert(all.end(), got.begin(), got.end());
            return all.size() >= count;
        },
        std::chrono::seconds(30));
    return all;
}

char state_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

// Lines cut read by read: what each read brings, what comes out.
TEST(ChessPipe, LinesComeWholeWhateverTheReads) {
    using velmar_chess::chesspipe::LineBuffer;
    using V = std::vector<std::string>;
    struct Case {
        std::vector<std::string> reads;
        V lines;
    } cases[] = {
        {{"move e7", "e5\r\n"}, {"move e7e5"}},
        {{"move e7"}, {}},
        {{"one\n\ntwo\r\n\r\nthree\n"}, {"one", "two", "three"}},
        {{"\r\n\n\r\r\n"}, {}},
        // A character split between two reads is one replacement from each;
        // a byte that is no UTF-8 is one.
        {{"x\xE2\x99", "\x94y \xFF\n"}, {"x\uFFFD\uFFFDy \uFFFD"}},
        {{"x\xE2\x99\x94y\n"}, {"x\u2654y"}},
        {{"a\xF0\x9F\n", "b\n"}, {"a\uFFFD", "b"}},
        // A line past the limit is dropped whole, its end included.
        {{std::string(LineBuffer::kLineLimit + 1, 'x'), "yz\nafter\n"}, {"after"}},
        {{std::string(LineBuffer::kLineLimit - 2, 'x') + "\n"}, {std::string(LineBuffer::kLineLimit - 2, 'x')}},
    };
    for (const auto& c : cases) {
        LineBuffer buffer;
        V got;
        for (const std::string& r : c.reads) buffer.feed(r, got);
        EXPECT_TRUE(got == c.lines) << c.reads.front().substr(0, 20) << ": " << got.size() << " lines";
    }

    // From a real engine process, with pauses between the parts of a line.
    orvell_testing::TempDir dir;
    Pipe p = spawn(dir,
                   "printf 'move e7'; sleep 0.2; printf 'e5\\r\\n'; sleep 0.2\n"
                   "printf 'one\\n\\ntwo\\r\\n'; sleep 0.2\n"
                   "printf 'never ended'; exec sleep 30");
    std::vector<std::string> got;
    EXPECT_TRUE(stand_in::eventually([&] {
        auto more = read_now(p);
        got.insert(got.end(), more.begin(), more.end());
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"move e7e5", "one", "two"}));
    EXPECT_TRUE(p.running());
    // Its unended line is written once it runs sleep in its place.
    EXPECT_TRUE(stand_in::eventually([&] { return orvell_testing::program_of(p.pid()).ends_with("/sleep"); }));
    EXPECT_TRUE(read_now(p).empty());  // a last line never ended is never returned
}

TEST(ChessPipe, SendsLinesAndNoticesTheEnd) {
    orvell_testing::TempDir dir;
    Pipe p = spawn(dir, "read -r a; read -r b; echo \"heard $a|$b\"; exit 0");
    const pid_t pid = p.pid();
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(p.send("usermove e2e4"));
    ASSERT_TRUE(p.send("go"));
    EXPECT_EQ(read_lines(p, 1), std::vector<std::string>{"heard usermove e2e4|go"});
    EXPECT_TRUE(stand_in::eventually([&] { return !p.running(); }));
    EXPECT_TRUE(read_now(p).empty());
    EXPECT_TRUE(read_now(p).empty());
    // Writing to an engine that has gone fails; it does not end the app.
    const auto gone = p.send("go");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text(), "could not say go to the engine: Broken pipe");
    p.close();
    p.close();
    const auto closed = p.send("quit");
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().text(), "the engine's input has already been closed");
}

TEST(ChessPipe, StartFailuresNameTheProgram) {
    orvell_testing::TempDir dir;
    const auto missing = Pipe::spawn((dir / "gnuchess").string(), dir.path.string());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), (dir / "gnuchess").string() + " would not start: No such file or directory");
    const auto plain = dir.file("plain", "not a program");
    const auto refused = Pipe::spawn(plain.string(), dir.path.string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), plain.string() + " would not start: Permission denied");
}

TEST(ChessPipe, AnEndlessLineIsDroppedNotHoarded) {
    orvell_testing::TempDir dir;
    Pipe p = spawn(dir, "head -c 1000000 /dev/zero | tr '\\0' 'x'; printf '\\nafter\\n'; exec sleep 30");
    // The endless line, had it been kept, would come first.
    const auto lines = read_lines(p, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "after");
}

// The engine goes with the app, also when the app is killed while the
// engine is stopped for a sleep.
TEST(ChessPipe, TheEngineDiesWithTheApp) {
    if (orvell_testing::emulator()) GTEST_SKIP() << "parent-death signals are the emulator's";
    orvell_testing::TempDir dir;
    const std::string engine = stand_in::engine(dir, "engine", "exec sleep 60");
    const auto pid_file = dir / "pid";
    const auto app = orvell_testing::in_child([&] {
        auto p = Pipe::spawn(engine, dir.path.string());
        if (!p) return 1;
        ::kill(p->pid(), SIGSTOP);
        orvell_testing::spill(pid_file, std::to_string(p->pid()));
        ::raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(app.status, -1);
    const pid_t pid = std::stoi(orvell_testing::slurp(pid_file));
    EXPECT_TRUE(stand_in::eventually([&] {
        const char s = state_of(pid);
        return s == 0 || s == 'Z';
    })) << "state "
        << state_of(pid);
}
