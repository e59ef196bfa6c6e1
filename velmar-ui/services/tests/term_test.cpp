/*
 * Runs the terminal with real shells and scripts as its child, and checks the screen comparison
 * and the key encoding without one. Output reaches the screen model only through pump(), so the
 * tests wait on master_fd(), pump, and look at the screen again until a condition holds or a
 * deadline passes. Most of them print a marker word after the bytes of interest: once it is on the
 * screen, everything before it has been processed. Since the shell echoes what is typed, a marker
 * is written so that the typed command line does not match it.
 */
#include "velmar_ui/services/term.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/must.h"

namespace term = velmar_ui::term;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;
using term::Cell;
using term::Region;
using term::Screen;
using term::Term;

namespace {

// The whole environment of the child, with a fixed prompt and locale so that the screen does not
// depend on the machine's own settings.
std::vector<std::string> shell_env(const std::string& home) {
    return {"PATH=/usr/bin:/bin", "TERM=xterm", "HOME=" + home, "PS1=$ ", "LANG=C.UTF-8"};
}

// Pumps until `done` holds for the screen, or ten seconds pass.
bool pump_until(Term& t, const std::function<bool(const Screen&)>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (done(t.screen())) return true;
        // The condition is looked at once more after the end, because the last pump may have
        // brought both the awaited text and the exit.
        if (t.exited()) return done(t.screen());
        // The wait is cut into 50 ms pieces so that the deadline is checked even when the shell is
        // silent.
        pollfd p{t.master_fd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        t.pump();
    }
    return done(t.screen());
}

bool shows(const Screen& s, std::string_view text) {
    for (std::uint16_t r = 0; r < s.rows; ++r) {
        // Rows are searched one at a time, so text that wraps onto the next row is not found.
        if (s.row_text(r).find(text) != std::string::npos) return true;
    }
    return false;
}

std::string all_text(const Screen& s) {
    std::string out;
    for (std::uint16_t r = 0; r < s.rows; ++r) out += s.row_text(r) + "\n";
    return out;
}

Term spawn_ok(const std::string& shell, const std::vector<std::string>& env, std::uint16_t rows = 24,
              std::uint16_t cols = 80) {
    return orvell_testing::must(Term::spawn(shell, env, rows, cols), "the terminal starts");
}

// A shell whose output is `bytes` written by cat, then the word "after".
Term writing(const TempDir& dir, std::string_view bytes, std::uint16_t rows = 24, std::uint16_t cols = 80) {
    // Both names use the same number, which moves on after the second, so calls within one process
    // do not overwrite each other's files.
    static int n = 0;
    const auto data = dir / ("bytes" + std::to_string(n));
    const auto script = dir / ("write" + std::to_string(n++));
    put(data, std::string(bytes));
    // With -opost the kernel passes the bytes on unchanged; otherwise a line feed would gain a
    // carriage return. "after" goes to row 24, or to the last row of a shorter screen, away from
    // the row under test. The sleep keeps the child alive while the screen is read.
    put(script, "#!/bin/sh\nstty -opost\ncat " + data.string() + "\nprintf '\\033[24;1Hafter'\nsleep 30\n");
    ::chmod(script.c_str(), 0755);
    return spawn_ok(script.string(), shell_env(dir.path.string()), rows, cols);
}

}  // namespace

// Output that once kept the screen model from ever returning, or made it
// write past a row: a repeat of the previous character when none was
// printed, none is known after a reset, or the last one is zero, minus one
// or two cells wide. Each is fed in a child that a stuck model cannot hold
// past ten seconds; the terminal goes on to show what follows, and a
// repeat after a character that has width still repeats it.
TEST(TermGuard, NoOutputHoldsTheScreenModel) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string row0;  // the first row afterwards, trailing blanks cut
    };
    // Some literals are split because a hex escape takes every hex digit that follows: "\x1bc"
    // would be read as one number, not as ESC and "c".
    const std::vector<Case> cases = {
        {"a repeat on a fresh terminal", "\x1b[b", ""},
        {"a repeat of five", "\x1b[5b", ""},
        {"a repeat of the most", "\x1b[2147483647b", ""},
        {"a repeat after a reset",
         "\x1b"
         "c\x1b[3b",
         ""},
        {"a repeat after a soft reset", "\x1b[!p\x1b[3b", ""},
        {"a combining mark alone, repeated", "\xcc\x81\x1b[4b", "\xcc\x81"},
        {"a combining mark moved to, repeated", "a\x1b[1;5H\xcc\x81\x1b[4b", "a   \xcc\x81"},
        {"a zero-width space repeated", "\xe2\x80\x8b\x1b[4b", "\xe2\x80\x8b"},
        {"a C1 control in UTF-8 repeated", "\xc2\x80\x1b[4b", ""},
        {"a C1 control between two letters", "x\xc2\x9by", "xy"},
        {"a C1 control in UTF-8, then an erase of the line", "\xc2\x80\x1b[K", ""},
        {"a C1 control in UTF-8 in insert mode",
         "\x1b[4h\xc2\x9b"
         "b",
         "b"},
        // Application, privacy-message and start-of-string strings are
        // swallowed whole, as terminals do, however they end; what was
        // printed before them is what a repeat repeats.
        {"an application string, then a repeat", "\x1b_x\x1b\\\x1b[4b", ""},
        {"an application string between two words", "\x1b_hidden\x1b\\shown", "shown"},
        {"a privacy message between two words", "\x1b^hidden\x1b\\shown", "shown"},
        {"a start-of-string string between two words", "\x1bXhidden\x1b\\shown", "shown"},
        {"an application string with controls and UTF-8 in it", "\x1b_a\r\nb\x07\xc3\xa9\x1b\\shown", "shown"},
        {"an application string cut by CAN", "\x1b_hidden\x18shown", "shown"},
        {"an application string cut by an escape sequence", "\x1b_hidden\x1b[1mshown", "shown"},
        {"a letter, an application string, a repeat", "x\x1b_y\x1b\\\x1b[2b", "xxx"},
        {"a control string, then an application string", "\x1bPq\x1b\\\x1b_hidden\x1b\\shown", "shown"},
        {"a repeat cut by a broken character", "\xe4\xb8\x1b[2b", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a letter repeated", "x\x1b[3b", "xxxx"},
        {"a letter repeated past the edge", "x\x1b[999b", std::string(80, 'x')},
        {"an accented letter repeated", "\xc3\xa9\x1b[2b", "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"a wide character repeated", "\xe4\xb8\x80\x1b[1b", "\xe4\xb8\x80 \xe4\xb8\x80"},
        // The model would write its second cell past the row; the copy wraps.
        {"a wide character repeated from the last column", "\xe4\xb8\x80\x1b[;80H\x1b[b", "\xe4\xb8\x80"},
        {"a letter repeated after colours", "x\x1b[7m\x1b[1b\x1b[0m", "xx"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // A stuck model never gets back to pump_until's deadline, so the alarm ends the child by
        // signal, which does not count as exit code 0. Code 3 stands for a wrong row or a missing
        // "after". The inner block destroys the Term before _Exit, which runs no destructors and
        // so leaves the temporary folder to the parent.
        EXPECT_EXIT(
            {
                ::alarm(10);
                int code = 3;
                {
                    Term t = writing(dir, c.bytes);
                    const bool after =
                        pump_until(t, [](const Screen& s) { return s.row_text(23).starts_with("after"); });
                    std::string row = t.screen().row_text(0);
                    row.erase(row.find_last_not_of(' ') + 1);
                    if (row != c.row0) std::fprintf(stderr, "row 0 is \"%s\"\n", row.c_str());
                    if (after && row == c.row0) code = 0;
                }
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(0), "")
            << c.what;
    }
}

// A flood of output that costs the model a whole screen a byte or so (the
// screen alignment test, line feeds at the foot) is fed over many pumps,
// each within the same bound, and all of it arrives.
TEST(TermGuard, OnePumpFeedsABoundedShareOfAFlood) {
    TempDir dir;
    constexpr int kAligns = 100000;
    std::string flood;
    // ESC # 8 fills the whole screen with "E", so three bytes of input cost 21 x 75 cells of work.
    for (int i = 0; i < kAligns; ++i) flood += "\x1b#8";
    Term t = writing(dir, flood, 21, 75);
    int fed = 0;
    bool backlog_seen = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!t.screen().row_text(20).starts_with("after") && std::chrono::steady_clock::now() < until) {
        pollfd p{t.master_fd(), POLLIN, 0};
        // With a backlog there is work left already, so the loop pumps at once and does not sleep
        // in poll.
        if (!t.backlog()) ::poll(&p, 1, 50);
        // Only pumps that report progress are counted. At 1,024 fills each, 100,000 fills take at
        // least 97 of them.
        if (t.pump()) ++fed;
        backlog_seen = backlog_seen || t.backlog();
    }
    ASSERT_TRUE(t.screen().row_text(20).starts_with("after")) << all_text(t.screen());
    EXPECT_EQ(t.screen().row_text(0), std::string(75, 'E'));
    // At most 1,024 screens' work a pump.
    EXPECT_GE(fed, kAligns / 1024);
    // Shows that the limit was really reached: a pump came back with work still waiting.
    EXPECT_TRUE(backlog_seen);
}

TEST(TermShell, StartsALoginShellWithExactlyTheGivenEnvironment) {
    TempDir home;
    // Set in the test's own process; the child would see it if the environment were inherited and
    // not replaced.
    ScopedEnv leak("VELMAR_TERM_LEAK", "leaked");
    auto env = shell_env(home.path.string());
    env.push_back("GREETING=hello there");
    Term t = spawn_ok("/bin/sh", env);
    EXPECT_GT(t.pid(), 0);
    // The echoed command still holds "$0" and the other names unexpanded, so only its output can
    // match. The dash in "-sh" marks a login shell, 0 means no arguments, and the empty last pair
    // shows that the leaked variable is absent.
    t.send("echo \"<$0><$#><$GREETING><$VELMAR_TERM_LEAK>\"\r");
    EXPECT_TRUE(pump_until(t, [](const Screen& s) { return shows(s, "<-sh><0><hello there><>"); }))
        << all_text(t.screen());
}

TEST(TermShell, BashShowsWhatPrintfAndTputWrote) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
    if (::access("/usr/bin/tput", X_OK) != 0) GTEST_SKIP() << "no tput";
    TempDir home;
    Term t = spawn_ok("/bin/bash", shell_env(home.path.string()));
    t.send("echo \"<$0>\"; tput clear; tput cup 5 10; printf 'X\\tY\\033[7mI\\033[27m\\033[4mU\\033[0m'\r");
    // U is written last, so once it is there the cells before it are there too.
    ASSERT_TRUE(pump_until(t, [](const Screen& s) { return s.at(5, 10).ch == U'X' && s.at(5, 18).ch == U'U'; }))
        << all_text(t.screen());
    Screen s = t.screen();
    EXPECT_EQ(s.at(5, 16).ch, U'Y');  // the tab stop after column 10
    EXPECT_EQ(s.at(5, 17), (Cell{U'I', true, false}));
    EXPECT_EQ(s.at(5, 18), (Cell{U'U', false, true}));
    EXPECT_FALSE(shows(s, "<-bash>"));  // cleared away by tput
}

TEST(TermShell, AnswersDeviceAttributesAndCursorPositionOnly) {
    TempDir dir;
    const auto script = dir / "ask";
    // Raw mode, so the answers reach the script byte for byte; the queries
    // that get no answer come first, so a stray answer would show up first.
    put(script,
        "#!/bin/sh\n"
        "stty raw -echo\n"
        "printf 'ab\\033[>c\\033[5n\\033[?6n\\033[1c\\033[6n\\033[c'\n"
        "head -c 13 | od -An -tx1\n"
        "sleep 5\n");
    ::chmod(script.c_str(), 0755);
    Term t = spawn_ok(script.string(), shell_env(dir.path.string()));
    // "ab" leaves the cursor in column 3, so the position answer is ESC [ 1 ; 3 R, six bytes. The
    // attributes answer ESC [ ? 1 ; 2 c has seven, and together they are the 13 bytes head waits
    // for.
    EXPECT_TRUE(pump_until(t, [](const Screen& s) { return shows(s, "1b 5b 31 3b 33 52 1b 5b 3f 31 3b 32 63"); }))
        << all_text(t.screen());
}

TEST(TermShell, AShellThatEndsIsNoticed) {
    TempDir home;
    Term t = spawn_ok("/bin/sh", shell_env(home.path.string()));
    t.send("exit\r");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.exited() && std::chrono::steady_clock::now() < until) {
        ::usleep(10000);
        // This loop never pumps, so the end has to be noticed from the child process and not from
        // the closed terminal.
        t.reap();
    }
    EXPECT_TRUE(t.exited());
    EXPECT_EQ(t.pid(), -1);
    EXPECT_FALSE(t.pump());
    t.send("ignored");  // nothing happens after the end

    // The same seen through the master: end of file or a read error.
    Term u = spawn_ok("/bin/sh", shell_env(home.path.string()));
    u.send("exit\r");
    // The other way round: pump_until never calls reap(), so pump() itself has to find the end.
    said([&] { pump_until(u, [&](const Screen&) { return u.exited(); }); });
    EXPECT_TRUE(u.exited());
}

TEST(TermShell, ExecFailureShowsOnTheTerminal) {
    // spawn() succeeds even though the program does not exist; the failure arrives later, as text
    // on the terminal.
    Term t = spawn_ok("/nonexistent/shell", {});
    EXPECT_TRUE(pump_until(t, [](const Screen& s) { return s.row_text(0).starts_with("cannot start the shell "); }))
        << all_text(t.screen());
}

TEST(TermShell, RefusesNulBytesWithoutStarting) {
    // The length is given because a plain literal would end at the NUL: 7 + 1 + 2 bytes. The
    // system takes these strings NUL-terminated, so without the refusal the rest would be cut off
    // silently.
    auto t = Term::spawn(std::string("/bin/sh\0-x", 10), {}, 24, 80);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().kind, orvell_platform::ErrorKind::InvalidInput);
    t = Term::spawn("/bin/sh", {std::string("A=1\0B=2", 7)}, 24, 80);
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().kind, orvell_platform::ErrorKind::InvalidInput);
}

TEST(TermShell, ModesAndCursor) {
    TempDir home;
    Term t = spawn_ok("/bin/sh", shell_env(home.path.string()), 10, 40);
    EXPECT_FALSE(t.application_cursor());
    // The typed line shows o""ne, so "one" can only come from the output. It is printed after the
    // mode sequence, which has therefore taken effect by then.
    t.send("printf '\\033[?1h'; echo o\"\"ne\r");
    ASSERT_TRUE(pump_until(t, [](const Screen& s) { return shows(s, "one"); }));
    EXPECT_TRUE(t.application_cursor()) << all_text(t.screen());
    auto inverse_cells = [](const Screen& s) {
        int n = 0;
        // A bool adds 0 or 1, so this counts the inverse cells.
        for (const Cell& c : s.cells) n += c.inverse;
        return n;
    };
    EXPECT_EQ(inverse_cells(t.screen()), 1);  // the cursor
    // Turns application cursor keys off again and hides the cursor, so the one inverse cell has to
    // disappear.
    t.send("printf '\\033[?1l\\033[?25l'; echo t\"\"wo\r");
    ASSERT_TRUE(pump_until(t, [](const Screen& s) { return shows(s, "two"); }));
    EXPECT_FALSE(t.application_cursor());
    pump_until(t, [&](const Screen& s) { return inverse_cells(s) == 0; });
    EXPECT_EQ(inverse_cells(t.screen()), 0);
    t.send("printf '\\033[?1049h'; echo th\"\"ree\r");
    ASSERT_TRUE(pump_until(t, [](const Screen& s) { return s.alternate && shows(s, "three"); }));
    // The alternate screen has its own contents, so the text of the main screen is not on it.
    EXPECT_FALSE(shows(t.screen(), "one"));
}

TEST(TermShell, ScrollBack) {
    TempDir home;
    Term t = spawn_ok("/bin/sh", shell_env(home.path.string()), 5, 40);
    // 40 numbers on a five-row screen push most of them into the scrollback, and each row can be
    // read back as a number.
    t.send("seq 101 140; echo d\"\"one\r");
    ASSERT_TRUE(pump_until(t, [](const Screen& s) { return shows(s, "done"); }));
    // Let the prompt arrive too, so that nothing scrolls any more.
    for (int quiet = 0; quiet < 4;) {
        pollfd p{t.master_fd(), POLLIN, 0};
        // Output sets the count back to 0, so the loop ends after four silent waits in a row,
        // about 200 ms. A prompt arriving later would scroll the screen between the two snapshots
        // and shift the numbers.
        quiet = ::poll(&p, 1, 50) > 0 && t.pump() ? 0 : quiet + 1;
    }
    Screen live = t.screen();
    t.scroll_by(3);
    Screen back = t.screen();
    EXPECT_EQ(back.scrollback, 3u);
    // The three lines above the live screen's top come first.
    const int top = std::stoi(live.row_text(0));
    // With 138, 139, 140, "done" and the prompt on the live screen, scrolling back by 3 starts at
    // 135 and puts 138 in row 3.
    EXPECT_EQ(std::stoi(back.row_text(0)), top - 3);
    EXPECT_EQ(back.row_text(3), live.row_text(0));
    for (const Cell& c : back.cells) EXPECT_FALSE(c.inverse);  // no cursor while scrolled back
    EXPECT_EQ(Screen::diff(live, back), (std::vector<Region>{{0, 0, 5, 40}}));
    // Going down 5 from 3 stops at 0, the live screen.
    t.scroll_by(-5);
    EXPECT_EQ(t.screen().scrollback, 0u);
    t.scroll_by(100000);
    EXPECT_LE(t.screen().scrollback, term::kScrollbackLines);
    // 40 numbers, "done" and the prompt are 42 lines, of which 5 are visible, so at least 37 have
    // scrolled off.
    EXPECT_GE(t.screen().scrollback, 36u);
}

TEST(TermScreen, Differences) {
    Screen a = Screen::blank(20, 10);
    EXPECT_TRUE(Screen::diff(a, a).empty());
    auto touch = [](Screen& s, std::uint16_t r, std::uint16_t c) { s.cells[std::size_t{r} * s.cols + c].ch = U'x'; };
    Screen b = a;
    touch(b, 1, 1);
    // A region is top, left, bottom, right, with the last two exclusive: the single cell (1, 1)
    // gives {1, 1, 2, 2}.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{1, 1, 2, 2}}));
    b = a;
    touch(b, 1, 3);
    touch(b, 2, 0);
    // Changed rows that touch share one box around all their cells: columns 3 and 0 give left 0
    // and right 4.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{1, 0, 3, 4}}));
    b = a;
    touch(b, 3, 2);
    touch(b, 5, 7);
    // The unchanged row 4 between them keeps the two changes apart.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{3, 2, 4, 3}, {5, 7, 6, 8}}));
    b = a;
    b.cells[0].underline = true;
    // The character is the same, but a changed attribute counts as a difference.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{0, 0, 1, 1}}));

    b = a;
    for (std::uint16_t r = 2; r < 15; ++r) touch(b, r, 4);
    // 13 changed rows out of 20 still get their own narrow box; the 14th below turns the result
    // into the whole screen.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{2, 4, 15, 5}}));
    touch(b, 15, 4);
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{0, 0, 20, 10}}));

    b = a;
    b.scrollback = 1;
    // Not one cell differs here: a changed scroll position, or a switch of screens below, is
    // enough to report everything.
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{0, 0, 20, 10}}));
    b = a;
    b.alternate = true;
    EXPECT_EQ(Screen::diff(a, b), (std::vector<Region>{{0, 0, 20, 10}}));
    // Cells of different sizes cannot be compared, so the whole of the second screen is returned.
    EXPECT_EQ(Screen::diff(a, Screen::blank(5, 6)), (std::vector<Region>{{0, 0, 5, 6}}));
}

TEST(TermInput, Encoding) {
    struct Case {
        std::string text;
        bool ctrl, app;
        std::string bytes;
    };
    // Characters from U+F700 on carry the arrow and paging keys; application mode turns the
    // arrows' ESC [ into ESC O, and Ctrl does not alter them. Ctrl maps letters of either case to
    // 1 to 26, so "Z" gives 0x1a, and space and "@" give NUL. Characters without a control code,
    // such as "1-~" and "é", pass unchanged. Strings holding NUL are built with a length, since
    // they would otherwise be empty.
    const std::vector<Case> cases = {
        {"ab", true, false, "\x01\x02"},
        {"AZ", true, false, "\x01\x1a"},
        {"ab", false, false, "ab"},
        {"\uF700", false, true, "\x1bOA"},
        {"\uF700\uF701\uF703\uF702", false, false, "\x1b[A\x1b[B\x1b[C\x1b[D"},
        {"\uF701\uF703\uF702", true, true, "\x1bOB\x1bOC\x1bOD"},
        {"\uF729\uF72B\uF72C\uF72D", false, false, "\x1b[H\x1b[F\x1b[5~\x1b[6~"},
        {"\uF704\uF8FF", false, false, ""},
        {"é", false, false, "\xC3\xA9"},
        {"é", true, false, "\xC3\xA9"},
        {"\n", false, false, "\r"},
        {"\b", true, false, "\x7f"},
        {"\x7f", false, false, "\x1b[3~"},
        {"\t\x1b", false, false, "\t\x1b"},
        {"\x11\x10\x18", true, false, ""},
        {"\x01\x19", false, false, ""},
        {"\x01\x19", true, false, "\x01\x19"},
        {std::string(" @", 2), true, false, std::string("\0\0", 2)},
        {"[\\]^_?", true, false, "\x1b\x1c\x1d\x1e\x1f\x7f"},
        {"1-~", true, false, "1-~"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(term::encode_input(c.text, c.ctrl, c.app), c.bytes) << c.text;
    }
}
