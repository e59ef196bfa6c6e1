// The entry's two modes: which arguments choose the screenshot, what the
// screenshot mode says for each answer of the display owner, and how the way
// the session ended becomes the exit status.
#include <gtest/gtest.h>

#include "entry.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace display = velmar_ui::display;
using orvell_platform::Error;
using orvell_platform::ErrorKind;

// The match is on the whole string, case included, and on index 1 alone: a row with "--shot" at
// index 2 expects false, while anything after a leading "--shot" is ignored.
TEST(SessionEntry, OnlyAFirstArgumentOfExactlyDashDashShotTakesAPicture) {
    struct Case {
        std::vector<const char*> argv;
        bool shot;
    };
    const Case cases[] = {
        {{"slate-session"}, false},
        {{"slate-session", "--shot"}, true},
        {{"slate-session", "--shot", "--anything"}, true},
        {{"slate-session", "--shots"}, false},
        {{"slate-session", "-shot"}, false},
        {{"slate-session", "--SHOT"}, false},
        {{"slate-session", "", "--shot"}, false},
        {{"slate-session", "--dry", "--shot"}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.argv;
        // Ends the array with a null as main's argv does. The count passed below comes from the
        // unextended c.argv, so {"slate-session", "--shot"} gives a count of 2 and the null sits
        // at argv[2].
        argv.push_back(nullptr);
        EXPECT_EQ(ss::wants_shot(static_cast<int>(c.argv.size()), argv.data()), c.shot)
            << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }
}

TEST(SessionEntry, TheScreenshotModeReportsEachAnswer) {
    struct Case {
        orvell_platform::Result<display::Reply> reply;
        std::vector<std::string> out, err;
        int status;
    };
    const std::string path = display::kShotPath;
    // A shot ends with 0 and writes to out; every other answer ends with 1 and writes to err. The
    // last number of a Shot reply decides the second line: 0 gives the byte count alone, 1 adds
    // the torn-frame warning without changing the status. Busy's 42 does not appear in its
    // message.
    const Case cases[] = {
        {display::Reply::of(display::ReplyKind::Shot, 2628305, 0),
         {"slate-session: 2628305 bytes written to " + path},
         {},
         0},
        {display::Reply::of(display::ReplyKind::Shot, 17, 1),
         {"slate-session: 17 bytes written to " + path,
          "slate-session: taken outside the quiet window: a claim is held and this frame could be torn"},
         {},
         0},
        {display::Reply::of(display::ReplyKind::NotNow),
         {},
         {"slate-session: the panel is quiesced, so there is nothing on the glass to take a picture of. Wake the "
          "tablet and ask again."},
         1},
        {display::Reply::of(display::ReplyKind::Refused),
         {},
         {"slate-session: the display owner answered Some(Refused) rather than a shot"},
         1},
        {display::Reply::of(display::ReplyKind::Busy, 42),
         {},
         {"slate-session: the display owner answered Some(Busy) rather than a shot"},
         1},
        {std::unexpected(Error(ErrorKind::NotFound, "No such file or directory (os error 2)")),
         {},
         {"slate-session: --shot: No such file or directory (os error 2)"},
         1},
    };
    for (const auto& c : cases) {
        const ss::Ending e = ss::shot_ending(c.reply);
        // Whole vectors are compared, so an extra line, a missing one or a swapped order fails, as
        // does a line sent to the wrong stream.
        EXPECT_EQ(e.out, c.out);
        EXPECT_EQ(e.err, c.err);
        EXPECT_EQ(e.status, c.status);
    }
}

TEST(SessionEntry, APanelFaultOutranksEveryOtherEnding) {
    const std::string exit70 =
        "slate-session: this board drives its own panel and the drive failed; ending the session so stock can come "
        "back (exit 70)";
    const orvell_platform::Status ok;
    const orvell_platform::Status failed = std::unexpected(Error(ErrorKind::Other, "Display update failed"));
    // Holds a quote and a tab, so that the debug form has something to escape.
    const orvell_platform::Status odd = std::unexpected(Error(ErrorKind::Other, "say \"no\"\tthen stop"));

    auto e = ss::session_ending(ok, false);
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(e.out.empty() && e.err.empty());

    // The error in its debug form: the sentence quoted, with its escapes.
    e = ss::session_ending(odd, false);
    EXPECT_EQ(e.status, 1);
    // The literal is escaped twice: the text expected holds a backslash before each inner quote,
    // and a backslash and the letter t where the tab was.
    EXPECT_EQ(e.err, std::vector<std::string>{"Error: \"say \\\"no\\\"\\tthen stop\""});

    e = ss::session_ending(ok, true);
    EXPECT_EQ(e.status, 70);
    EXPECT_EQ(e.err, std::vector<std::string>{exit70});

    // Without the panel flag an error ends with 1; with it the status is 70, and the error's own
    // text comes before the exit line.
    e = ss::session_ending(failed, true);
    EXPECT_EQ(e.status, 70);
    // The outer parentheses keep the comma between the two strings from splitting the macro's
    // arguments.
    EXPECT_EQ(e.err, (std::vector<std::string>{"slate-session: the panel failed: Display update failed", exit70}));
}

}  // namespace
