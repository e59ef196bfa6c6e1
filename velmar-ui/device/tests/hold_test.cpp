/*
 * Checks how the reader shares the device with the power daemon and the launcher, mostly through
 * small files in temporary folders. A marker file holds sleep off, a panel file hands the screen
 * back, and an open file says which book to resume. Other tests cover the order of the steps
 * around the handover, the short time after a wake, and how a parent process is recognised as the
 * launcher. `captured` returns what its function logs, so both the words and the silence are
 * checked; environment variables are set or cleared in a scope so that the surroundings do not
 * decide a result.
 */
#include "velmar_ui/device/hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace hold = velmar_ui::hold;
namespace fs = std::filesystem;
using orvell_testing::captured;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;
using namespace std::chrono_literals;

namespace {

// A fake /proc with one process whose command line is given.
fs::path fake_proc(const TempDir& dir, pid_t pid, const std::string& cmdline) {
    // The root is what callers pass in place of /proc. A second call with the same folder adds
    // another process beside the first. `cmdline` is written as given, including any NUL bytes
    // between the arguments.
    auto root = dir.path / "proc";
    fs::create_directories(root / std::to_string(pid));
    spill(root / std::to_string(pid) / "cmdline", cmdline);
    return root;
}

}  // namespace

TEST(HoldHook, TakesOnceWritesTransparentIdleAndReleases) {
    TempDir dir;
    const auto marker = dir.path / "velmar-nosuspend";
    {
        // The inner block ends the hook's life early, so that the check after it can see whether
        // destruction removes the marker.
        hold::Hook hook(marker);
        std::string err = captured([&] {
            hook.take();
            hook.take();
        });
        // The marker names the process that holds it, and that number is what lets a later reader
        // tell a live holder from one that has gone.
        EXPECT_EQ(slurp(marker), std::to_string(::getpid()) + " transparent-idle\n");
        EXPECT_EQ(err.find("taken over"), std::string::npos);
        EXPECT_NE(err.find(" velmar-reader: holding velmar-powerd off for this book; the reader owns sleep and the "
                           "power key while it is in front, and the device may still sleep behind the page when "
                           "the reader is quiet (" +
                           marker.string() + ")\n"),
                  std::string::npos)
            << err;
        // Looks for a second "holding" beyond the first: two calls to `take` must produce one
        // message.
        EXPECT_EQ(err.find("holding", err.find("holding") + 1), std::string::npos) << "logged once";
        hook.release();
        EXPECT_FALSE(fs::exists(marker));
        // Releasing what is no longer held does nothing and says nothing.
        EXPECT_EQ(captured([&] { hook.release(); }), "");

        // A marker left by a process that is gone is taken over.
        spill(marker, "999999999\n");
        // The number in the marker is above the highest process id Linux hands out, so it cannot
        // belong to a running process.
        std::string over = captured([&] { hook.take(); });
        EXPECT_NE(over.find("), taken over from a holder that is no longer running\n"), std::string::npos) << over;
    }
    EXPECT_FALSE(fs::exists(marker)) << "dropping the hook releases it";

    // A live holder is left alone.
    spill(marker, "1\n");
    // Process 1 is always running, so this marker counts as held. The hook must not claim it, and
    // `taken` tells the caller so.
    hold::Hook other(marker);
    std::string err = captured([&] { other.take(); });
    EXPECT_FALSE(other.taken());
    EXPECT_NE(err.find(" velmar-reader: something else is already holding sleep off, so this leaves it alone (" +
                       marker.string() + " exists). velmar-powerd still owns the power key here.\n"),
              std::string::npos)
        << err;

    // A marker that cannot be created is a warning.
    hold::Hook nowhere(dir.path / "missing" / "marker");
    // The folder of this marker does not exist. The failure is logged and `take` returns normally,
    // so the reader can carry on without the hold.
    err = captured([&] { nowhere.take(); });
    EXPECT_NE(
        err.find(" velmar-reader: WARNING: could not create " + (dir.path / "missing" / "marker").string() + ": "),
        std::string::npos)
        << err;
    EXPECT_NE(err.find(", so velmar-powerd may sleep the device out from under the reader and the power key stays "
                       "the daemon's\n"),
              std::string::npos);
}

TEST(HoldHook, FollowsTheEnvironment) {
    TempDir dir;
    ScopedEnv inhibit("VELMAR_POWER_INHIBIT_FILE", (dir.path / "hook").c_str());
    // A hook made without a path takes it from the variable, so the variable has to be set before
    // this line.
    hold::Hook hook;
    EXPECT_EQ(hook.path(), dir.path / "hook");
    captured([&] { hook.take(); });
    EXPECT_TRUE(hook.taken());
}

TEST(HoldOrder, NamesAndTheRuleOfThePanel) {
    using S = hold::Step;
    hold::Order full{{S::Position, S::Session, S::Face, S::Panel, S::OffFace}};
    EXPECT_TRUE(full.panel_in_order().has_value());
    EXPECT_EQ(full.line(), "position, session, face, panel, off-face");
    EXPECT_EQ(hold::Order{}.line(), "");

    // The steps in the order they happened, with the complaint expected; an empty one means the
    // order is good. The last case shows what is allowed: repeated steps, no position at all, and
    // other steps after the panel.
    struct Case {
        std::vector<S> steps;
        std::string error;
    } cases[] = {
        {{S::Position, S::Face, S::Session, S::Panel},
         "the face was written before the sitting, so Home's record missed it"},
        {{S::Position, S::Session, S::Panel, S::Face},
         "the face was written after the panel went back, so a sleep showed the page before this one"},
        {{S::Panel, S::Session},
         "the sitting was written after the panel went back, so Home's card read the record without it"},
        {{}, "the panel was never handed back"},
        {{S::Session, S::Face, S::OffFace, S::Panel},
         "off-face happened before the panel went back, and the "
         "launcher was waiting for it"},
        {{S::Session, S::Session, S::Face, S::Panel, S::Panel, S::Push}, ""},
    };
    for (const auto& c : cases) {
        // A fresh record for each case, since `did` adds to what is already there.
        hold::Order order;
        for (S s : c.steps) order.did(s);
        auto r = order.panel_in_order();
        // Success and failure are folded into one string, so a wrong verdict and a wrong message
        // both fail this comparison.
        EXPECT_EQ(r ? std::string() : r.error().text(), c.error) << order.line();
    }
}

TEST(HoldWoke, TheWakeWindow) {
    // One instant is used for the whole test and passed in, so the time the test itself takes
    // cannot shift a result.
    const hold::Instant now = std::chrono::steady_clock::now();
    hold::Woke woke;
    EXPECT_EQ(woke.left_ms(now), 0u);
    EXPECT_FALSE(woke.swallows(now));
    // The window is 1000 ms long: 400 ms after the wake, 600 are left. At exactly 1000 ms it is
    // closed.
    woke.at = now - 400ms;
    EXPECT_TRUE(woke.swallows(now));
    EXPECT_EQ(woke.left_ms(now), 600u);
    woke.at = now - 1000ms;
    EXPECT_FALSE(woke.swallows(now));
    EXPECT_EQ(woke.left_ms(now), 0u);
    // 999.999 ms have passed and the window is still open, so the time left is 1 and not 0. A
    // caller that waits `left_ms` therefore never gets 0 while input is still swallowed.
    woke.at = now - 999ms - 999us;
    EXPECT_TRUE(woke.swallows(now));
    EXPECT_EQ(woke.left_ms(now), 1u);
    // A wake that lies ahead of `now` counts as just happened, and the time left is capped at the
    // full window.
    woke.at = now + 5s;
    EXPECT_TRUE(woke.swallows(now));
    EXPECT_EQ(woke.left_ms(now), 1000u);
}

TEST(HoldSupervisor, WhoCountsAsTheLauncher) {
    TempDir dir;
    // Clears the variable first, so a value in the environment of the test run cannot let the
    // session name through.
    ScopedEnv slate("ORVELL_SLATE_SESSION", nullptr);
    // The explicit length keeps the NUL bytes inside the string; without it the text would end at
    // the first one and the argument would be lost. The name compared is the last part of the
    // first argument's path.
    auto proc = fake_proc(dir, 4242, std::string("/mnt/onboard/.adds/velmar-launcher2\0--flag\0", 44));
    EXPECT_EQ(hold::launcher_pid_of(4242, proc, "slate-session"), 4242);
    EXPECT_EQ(hold::launcher_pid_of(4242, proc, "velmar-launcher2"), 4242);

    // One character more than the launcher's name: the whole name has to match, not just its
    // beginning.
    proc = fake_proc(dir, 4243, std::string("velmar-launcher22\0", 18));
    std::string err = captured([&] { EXPECT_EQ(hold::launcher_pid_of(4243, proc, "velmar-launcher2"), std::nullopt); });
    EXPECT_NE(err.find(" velmar-reader: this reader's parent is \"velmar-launcher22\" and not velmar-launcher2, so "
                       "it will close the book by exiting rather than parking\n"),
              std::string::npos)
        << err;

    // This command line has no closing NUL, so the name must also be read correctly when it ends
    // with the file.
    proc = fake_proc(dir, 77, std::string("/usr/bin/slate-session", 22));
    err = captured([&] { EXPECT_EQ(hold::launcher_pid_of(77, proc, "slate-session"), std::nullopt); });
    EXPECT_NE(err.find("parent is \"slate-session\" and not velmar-launcher2"), std::string::npos) << err;
    // Only the exact value "1" lets the session count as the launcher. Near misses, such as one
    // with a space after it, are refused.
    for (const char* value : {"0", "11", "1 ", "true"}) {
        ScopedEnv s("ORVELL_SLATE_SESSION", value);
        captured([&] { EXPECT_EQ(hold::launcher_pid_of(77, proc, "slate-session"), std::nullopt) << value; });
    }
    {
        ScopedEnv s("ORVELL_SLATE_SESSION", "1");
        EXPECT_EQ(hold::launcher_pid_of(77, proc, "slate-session"), 77);
        // On a Kobo the session's name is nobody's.
        captured([&] { EXPECT_EQ(hold::launcher_pid_of(77, proc, "velmar-launcher2"), std::nullopt); });
    }

    // A parent of 1 means that the real one has ended. That is an ordinary case and is decided
    // without a log line.
    err = captured([&] { EXPECT_EQ(hold::launcher_pid_of(1, proc, "velmar-launcher2"), std::nullopt); });
    EXPECT_EQ(err, "") << "adopted by init: silently on its own";
    // The fake folder has no process 5. An unreadable command line is treated as no launcher, but
    // unlike the case above it is logged.
    err = captured([&] { EXPECT_EQ(hold::launcher_pid_of(5, proc, "velmar-launcher2"), std::nullopt); });
    EXPECT_NE(err.find(" velmar-reader: cannot read " + (proc / "5" / "cmdline").string() +
                       ", so this reader is on its own\n"),
              std::string::npos)
        << err;

    // This test program's real parent is no launcher.
    captured([&] {
        EXPECT_EQ(hold::launcher_pid(), std::nullopt);
        EXPECT_FALSE(hold::tell_launcher());
    });
}

TEST(HoldPanel, PublishesTheWordWhole) {
    TempDir dir;
    const auto panel = dir.path / "run" / "child-panel";
    // The `run` folder does not exist yet, so this call has to make it before it can write the
    // word.
    hold::release_panel(panel, "sleep");
    EXPECT_EQ(slurp(panel), "sleep\n");
    // A crash's leftover at the temporary's plain name is neither read nor
    // written through: each write makes a temporary of its own.
    spill(dir.path / "run" / "child-panel.new", "left over from a crash, much longer than a word\n");
    // The second word is shorter than the first, and the exact comparison shows that nothing of
    // the old content stays behind it.
    hold::release_panel(panel, "back");
    EXPECT_EQ(slurp(panel), "back\n");
    EXPECT_EQ(slurp(dir.path / "run" / "child-panel.new"), "left over from a crash, much longer than a word\n");

    // An extension is replaced for the temporary, not added to.
    hold::release_panel(dir.path / "panel.txt", "sleep");
    EXPECT_EQ(slurp(dir.path / "panel.txt"), "sleep\n");

    {
        ScopedEnv env("VELMAR_PANEL_FILE", (dir.path / "p").c_str());
        EXPECT_EQ(hold::panel_file("/state"), dir.path / "p");
    }
    // With both variables cleared, the paths fall back to fixed names in the state folder that is
    // passed in.
    ScopedEnv unset("VELMAR_PANEL_FILE", nullptr);
    ScopedEnv unset_open("VELMAR_OPEN_FILE", nullptr);
    EXPECT_EQ(hold::panel_file("/state"), fs::path("/state/panel"));
    EXPECT_EQ(hold::open_file("/state"), fs::path("/state/open"));
}

TEST(HoldPanel, AFolderThatCannotBeWrittenIsLogged) {
    TempDir dir;
    // A folder that cannot be made (a file stands in its way) works as a
    // read-only folder would, whoever runs the test.
    spill(dir.path / "run", "a file, not a folder");
    const auto blocked = dir.path / "run" / "child-panel";
    std::string err = captured([&] { hold::release_panel(blocked, "sleep"); });
    // The message names the temporary file, since writing that is the step that fails here; the
    // failed rename further down names the panel file itself.
    EXPECT_NE(err.find(" velmar-reader: cannot write " + (dir.path / "run" / "child-panel.new").string() + ": "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(". The launcher will not know the panel is free until this process exits.\n"),
              std::string::npos);
    EXPECT_EQ(slurp(dir.path / "run"), "a file, not a folder");

    // The rename fails when the panel path is a folder: the temporary goes.
    fs::create_directories(dir.path / "taken" / "child-panel" / "x");
    // Writing the temporary works this time and only the last step fails, because a file cannot be
    // renamed over a folder.
    err = captured([&] { hold::release_panel(dir.path / "taken" / "child-panel", "sleep"); });
    EXPECT_NE(err.find(" velmar-reader: cannot put " + (dir.path / "taken" / "child-panel").string() + " in place: "),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(dir.path / "taken" / "child-panel.new"));
}

TEST(HoldRequest, ReadsWhatTheSupervisorAsks) {
    TempDir dir;
    const auto open = dir.path / "child-open";
    // No file at all means that nothing was asked for, which is different from a file that cannot
    // be read; that case is logged at the end of this test.
    EXPECT_EQ(captured([&] { EXPECT_EQ(hold::requested(open), std::nullopt); }), "") << "a plain resume is silent";

    spill(open,
          "# written by the session\n"
          "open=/mnt/onboard/a.epub\n"
          "no equals sign\n"
          "open = \"/mnt/onboard/b.epub\" \n"
          "open-from=library\n"
          "open-to= /body/DocFragment[3]\n"
          "colour=blue\n"
          "wake=deep\n");
    hold::Request r;
    std::string err = captured([&] { r = hold::requested(open).value(); });
    // The second `open` line replaces the first, and spaces and quotes around a value are dropped.
    // The fourth field stays empty because no line of the file sets it, and "wake=deep" becomes
    // the final true.
    EXPECT_EQ(r, (hold::Request{"/mnt/onboard/b.epub", "library", "/body/DocFragment[3]", "", true}));
    // A line without an equals sign is passed over in silence, while an unknown key is logged, and
    // neither stops the rest from being read.
    EXPECT_EQ(err.find("no equals sign"), std::string::npos);
    EXPECT_NE(err.find(" velmar-reader: " + open.string() + ": colour= is not a key this build knows - ignored\n"),
              std::string::npos)
        << err;
    EXPECT_TRUE(fs::exists(open)) << "the file is left for the supervisor";

    spill(open, "open=/a.epub\nwake=Deep\n");
    err = captured([&] { r = hold::requested(open).value(); });
    // The word is matched by its exact case, so "Deep" does not count. The book is still opened,
    // as an ordinary resume.
    EXPECT_FALSE(r.deep);
    EXPECT_NE(err.find(" velmar-reader: " + open.string() +
                       ": wake=Deep is not a word this build knows, so this resume is being treated as an ordinary "
                       "one\n"),
              std::string::npos)
        << err;

    spill(open, "open=\nwake=deep\n");
    // Without a book there is no request at all, so the "wake=deep" in the same file has no effect
    // either.
    err = captured([&] { EXPECT_EQ(hold::requested(open), std::nullopt); });
    EXPECT_NE(err.find(" velmar-reader: " + open.string() +
                       " names no book, so the book that is already open is the one that comes back\n"),
              std::string::npos)
        << err;

    fs::remove(open);
    // A folder in place of the file exists but cannot be read as one, whichever user runs the
    // test. The result is the same as for no request, with the reason logged.
    fs::create_directories(open);
    err = captured([&] { EXPECT_EQ(hold::requested(open), std::nullopt); });
    EXPECT_NE(err.find(" velmar-reader: cannot read " + open.string() + ": "), std::string::npos) << err;
    EXPECT_NE(err.find(". Resuming the book that is already open.\n"), std::string::npos) << err;
}

TEST(HoldClock, SleptSinceBoot) {
    auto a = hold::slept_since_boot_ms();
    ASSERT_TRUE(a.has_value());
    // Two readings taken one after the other may differ by 1 ms through rounding. The check below
    // takes the smaller from the larger, so it does not matter which of them came out higher.
    auto b = hold::slept_since_boot_ms();
    ASSERT_TRUE(b.has_value());
    // Nothing suspends the machine between the two readings.
    EXPECT_LE(*b >= *a ? *b - *a : *a - *b, 1u);
}
