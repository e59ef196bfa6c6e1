/*
 * Runs Terminal against real child processes, with a TerminalView in place of the page. Text goes
 * in through send_text, and poll brings back the shell's output and its end. The tests therefore
 * keep polling inside a bounded wait instead of expecting a result at once. They judge the outcome
 * by the view's flags, the rows on the shell's screen, the redraw calls and the lines captured
 * from standard output.
 */
#include "features/terminal/terminal.h"

#include <gtest/gtest.h>

#include <thread>

#include "orvell_testing/wait.h"

namespace {

namespace ts = velmar_launcher::features::terminal;
using namespace std::chrono_literals;

// Null when the table has no such generation. The real-shell test dereferences the result, so it
// relies on the entry being there.
const orvell_platform::DeviceProfile* rm2() {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == orvell_platform::RemarkableGeneration::Remarkable2) return e.profile;
    return nullptr;
}

// The screen's rows without their trailing blanks, a line feed after each.
std::string screen_text(const ts::Terminal& t) {
    const auto s = t.shell()->screen();
    std::string all;
    for (std::uint16_t r = 0; r < s.rows; ++r) {
        std::string row = s.row_text(r);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
        // is erased and a bare line feed remains.
        row.erase(row.find_last_not_of(' ') + 1);
        all += row + "\n";
    }
    return all;
}

// Pumps the shell until its screen shows the text.
bool shows(ts::Terminal& t, ts::TerminalView& view, const std::string& text) {
    t.poll(view);
    // The wait also ends when the shell is gone, since screen_text needs one to read. The
    // conditions after it then tell a match from a shell that ended.
    return orvell_testing::within(
               orvell_testing::kGuard, [&] { return !t.has_shell() || screen_text(t).find(text) != std::string::npos; },
               [&] {
                   std::this_thread::sleep_for(10ms);
                   t.poll(view);
               }) &&
           t.has_shell() && screen_text(t).find(text) != std::string::npos;
}

TEST(Terminal, WithoutAShellNothingHappens) {
    ts::Terminal t(1404, 1404.0f / 1264.0f, "/home/root/orvell-dev");
    // Both flags start true, so a call that cleared one would show.
    ts::TerminalView view{true, true};
    std::vector<std::uint16_t> picture(1404 * 1872, 0xFFFF);
    t.send_text("ls\n", false);
    t.scroll(1, view);
    EXPECT_FALSE(t.needs_redraw());
    EXPECT_FALSE(t.draw(picture, 1404));
    EXPECT_TRUE(view.terminal_scrolled_back) << "scroll without a shell leaves the page alone";
    EXPECT_TRUE(std::all_of(picture.begin(), picture.end(), [](std::uint16_t p) { return p == 0xFFFF; }));
}

TEST(Terminal, ScrollSteps) {
    // The pairs fit two rows fewer than the screen with a floor of one: 21 gives 19, 4 gives 2,
    // and 2 still gives 1.
    for (auto [rows, step] : {std::pair<std::uint16_t, std::uint32_t>{1, 1}, {2, 1}, {3, 1}, {4, 2}, {21, 19}})
        EXPECT_EQ(ts::scroll_step(rows), step) << rows;
}

TEST(Terminal, ARealShellRedrawsOnlyOnChangeAndScrollsItsHistory) {
    ts::Terminal t(1404, 1404.0f / 1264.0f, "/home/root/orvell-dev");
    ts::TerminalView view{true, true};
    testing::internal::CaptureStdout();
    t.start(view, rm2());
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(t.has_shell());
    EXPECT_FALSE(view.terminal_open);
    EXPECT_FALSE(view.terminal_scrolled_back);
    // Columns and rows come from fit(), so the expected line follows the computed grid, while the
    // 18x36 cell is fixed here.
    EXPECT_EQ(said, "slate-session: terminal: /bin/sh at 18x36 cells, " + std::to_string(t.fit().cols) +
                        " columns by " + std::to_string(t.fit().rows) +
                        " rows, TERM=xterm HOME=/home/root PATH=/home/root/orvell-dev/bin:" + std::string(rm2()->path) +
                        " ORVELL_REMARKABLE_ROOT=/home/root/orvell-dev "
                        "XDG_CONFIG_HOME=/home/root/orvell-dev/share ENV=/home/root/orvell-dev/share/orvell-shell.rc, "
                        "300 lines of history\n");

    std::vector<std::uint16_t> picture(1404 * 1872, 0xFFFF);
    EXPECT_TRUE(t.needs_redraw()) << "a new shell is drawn whole";
    EXPECT_TRUE(t.draw(picture, 1404));
    EXPECT_FALSE(std::all_of(picture.begin(), picture.end(), [](std::uint16_t p) { return p == 0xFFFF; }))
        << "at least the cursor";

    // The quotes keep the typed line apart from its result: the echoed command reads hel''lo, so
    // "hello" can come only from the command having run.
    t.send_text("echo hel''lo\n", false);
    ASSERT_TRUE(shows(t, view, "hello\n")) << screen_text(t);
    EXPECT_TRUE(t.needs_redraw());
    EXPECT_TRUE(t.draw(picture, 1404));
    EXPECT_FALSE(t.needs_redraw());
    EXPECT_FALSE(t.draw(picture, 1404)) << "nothing changed";

    t.send_text("seq 1 200\n", false);
    ASSERT_TRUE(shows(t, view, "\n199\n200\n")) << screen_text(t);
    // The 200 lines supply the history. One step back moves by scroll_step of the fitted rows, and
    // one step forward returns to 0, which clears the flag.
    t.scroll(1, view);
    EXPECT_TRUE(view.terminal_scrolled_back);
    EXPECT_EQ(t.shell()->screen().scrollback, ts::scroll_step(t.fit().rows));
    t.scroll(-1, view);
    EXPECT_FALSE(view.terminal_scrolled_back);
    EXPECT_EQ(t.shell()->screen().scrollback, 0u);

    testing::internal::CaptureStdout();
    t.send_text("exit\n", false);
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !t.has_shell(); },
        [&] {
            t.poll(view);
            std::this_thread::sleep_for(10ms);
        });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "slate-session: terminal: the shell exited\n");
    EXPECT_FALSE(t.has_shell());
    EXPECT_TRUE(view.terminal_open) << "the page offers another shell";
    EXPECT_FALSE(t.needs_redraw());
}

// Covers the two ways a shell goes away: ending by itself prints a line and sets terminal_open,
// while close() prints nothing and leaves it false.
TEST(Terminal, AShellThatEndsAtOnceAndAClose) {
    ts::Terminal t(1404, 1.0f, "/root");
    ts::TerminalView view;
    // The emulator starts the child before it runs the shell, so a shell
    // that is not there ends at once and the page offers another.
    testing::internal::CaptureStdout();
    t.start_command(view, "/nonexistent/shell", {"TERM=xterm"});
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !t.has_shell(); },
        [&] {
            t.poll(view);
            std::this_thread::sleep_for(10ms);
        });
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("slate-session: terminal: the shell exited\n"), std::string::npos) << said;
    EXPECT_FALSE(t.has_shell());
    EXPECT_TRUE(view.terminal_open);

    t.start(view, nullptr);
    ASSERT_TRUE(t.has_shell());
    EXPECT_FALSE(view.terminal_open);
    // Capturing begins after start, so the line that start prints is not counted against close.
    testing::internal::CaptureStdout();
    t.close(view);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(t.has_shell());
    EXPECT_FALSE(view.terminal_open);
    EXPECT_FALSE(view.terminal_scrolled_back);
}

}  // namespace
