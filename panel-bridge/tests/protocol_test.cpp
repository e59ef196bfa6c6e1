// The line protocol as the bridge reads it: what a line means, and where a
// receive's bytes stop being one line.
#include <gtest/gtest.h>

#include "protocol.h"

namespace {

using panel_bridge::Command;
using panel_bridge::LineBuffer;
using panel_bridge::parse_command;
using panel_bridge::Word;
using Step = LineBuffer::Step;

TEST(BridgeProtocol, LinesAndWhatTheyMean) {
    struct Case {
        const char* line;
        std::optional<Command> want;
    };
    const std::vector<Case> cases = {
        {"QUIT", Command{Word::Quit, 0}},
        {"SYNC 1", Command{Word::Sync, 1}},
        {"UPDATE 12", Command{Word::Update, 12}},
        {"FAST 4294967295", Command{Word::Fast, 4294967295u}},
        {"FULL 7", Command{Word::Full, 7}},
        {"  FULL 7\t\r", Command{Word::Full, 7}},  // the line's outer white space goes
        {"UPDATE 007", Command{Word::Update, 7}},
        {"UPDATE 0", std::nullopt},
        {"UPDATE 4294967296", std::nullopt},
        {"UPDATE x", std::nullopt},
        {"UPDATE +5", std::nullopt},
        {"UPDATE -5", std::nullopt},
        {"UPDATE 1 2", std::nullopt},
        {"UPDATE  5", std::nullopt},  // words part at single spaces
        {"UPDATE\t5", std::nullopt},
        {"JUMP 5", std::nullopt},
        {"SYNC", std::nullopt},
        {"QUIT 5", std::nullopt},
        {"quit", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_command(c.line), c.want) << '"' << c.line << '"';
}

TEST(BridgeProtocol, ALineEndsAtItsNewlineAndNothingMayFollowIt) {
    {
        LineBuffer b;
        EXPECT_EQ(b.push("FU").step, Step::More);
        EXPECT_EQ(b.push("LL 3").step, Step::More);
        auto r = b.push("\n");
        ASSERT_EQ(r.step, Step::Line);
        EXPECT_EQ(r.command, (Command{Word::Full, 3}));
        EXPECT_EQ(b.size(), 0u);
        auto next = b.push("SYNC 3\n");  // the buffer starts afresh
        ASSERT_EQ(next.step, Step::Line);
        EXPECT_EQ(next.command, (Command{Word::Sync, 3}));
    }
    // Two lines in one receive: the session did not wait for an answer.
    EXPECT_EQ(LineBuffer().push("SYNC 1\nSYNC 2\n").step, Step::Fault);
    EXPECT_EQ(LineBuffer().push("SYNC 1\nS").step, Step::Fault);
    EXPECT_EQ(LineBuffer().push("JUMP 1\n").step, Step::Fault);
}

TEST(BridgeProtocol, ALineHoldsAtMost128Bytes) {
    {
        LineBuffer b;
        EXPECT_EQ(b.push(std::string(128, 'A')).step, Step::More);  // still waiting
        EXPECT_EQ(b.push("\n").step, Step::Fault);                  // 129 with its newline
    }
    EXPECT_EQ(LineBuffer().push(std::string(129, 'A')).step, Step::Fault);
    {
        // 127 bytes and the newline: the longest line there is.
        LineBuffer b;
        std::string line = "UPDATE " + std::string(119, '0') + "1";
        ASSERT_EQ(line.size(), 127u);
        auto r = b.push(line + "\n");
        ASSERT_EQ(r.step, Step::Line);
        EXPECT_EQ(r.command, (Command{Word::Update, 1}));
    }
}

TEST(BridgeProtocol, Answers) {
    EXPECT_EQ(panel_bridge::answer("OK", 7), "OK 7\n");
    EXPECT_EQ(panel_bridge::answer("DONE", 4294967295u), "DONE 4294967295\n");
}

}  // namespace
