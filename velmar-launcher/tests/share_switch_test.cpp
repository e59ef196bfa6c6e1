/*
 * Checks the path from a helper program's text output to what the sharing and calibre pages show.
 * Tab-separated status lines are parsed into a status struct, error output is turned into a
 * sentence, and the switch objects combine both into a state, a message and an error. A switch
 * reads a reply according to the request it has pending, so the tests call set_pending before
 * on_helper_finished. Log lines are captured with said, because odd input is reported and then
 * given a fallback value.
 */
#include "velmar_launcher/share_switch.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

namespace {

using namespace velmar_launcher;
using orvell_testing::said;

TEST(ShareStatus, StatusLines) {
    ShareStatus s;
    auto lines = said([&] {
        // One reply mixes the edge cases: a carriage return before the newline is dropped, "-"
        // stands for an empty value, a blank line is skipped silently, and the value runs from the
        // first tab on, so dir keeps its second tab. Values are case-sensitive, so UP is not up
        // and falls back to down.
        s = parse_share_status(
            "ip\t10.0.0.2\r\nurl\t-\nnonsense line\n\nwifi\tUP\nserver\tpaused\ncolour\tblue\ndir\ta\tb\n");
    });
    EXPECT_EQ(s.ip, "10.0.0.2");
    EXPECT_EQ(s.url, "");
    EXPECT_EQ(s.dir, "a\tb");
    EXPECT_TRUE(s.wifi_down);
    EXPECT_EQ(s.server, ServerState::Stopped);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "velmar-launcher2: share: status line has no tab in it: nonsense line",
                         "velmar-launcher2: share: wifi says UP, which is not up or down - reading it as down",
                         "velmar-launcher2: share: server says paused, which is not one of running, stopped, absent - "
                         "reading it as stopped",
                         "velmar-launcher2: share: status says colour, which is not a key"}));
    // A reply with no usable line equals a default status, so callers need no separate failure
    // result.
    EXPECT_EQ(parse_share_status("garbage"), ShareStatus{});
    CalibreStatus c;
    // A later line for the same key wins: "gone" is logged and replaced by a fallback, then
    // "running" overrides it.
    lines = said([&] { c = parse_calibre_status("note\tListening\nwifi\tup\ndaemon\tgone\ndaemon\trunning\n"); });
    EXPECT_EQ(c.note, "Listening");
    EXPECT_FALSE(c.wifi_down);
    EXPECT_EQ(c.daemon, ServerState::Running);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-launcher2: calibre: daemon says gone"));
}

TEST(ShareStatus, Sentences) {
    EXPECT_EQ(sentence_of("  éclair served "), "Éclair served.");
    EXPECT_EQ(sentence_of("straße"), "Straße.");
    // Capitalising can lengthen the text, since one ß becomes two letters, so the first letter
    // cannot be overwritten in place.
    EXPECT_EQ(sentence_of("ßa"), "SSa.");
    EXPECT_EQ(sentence_of("done!"), "Done!");
    EXPECT_EQ(sentence_of("   "), "");
    // The last line that isn't blank is the one used. The program prefix is stripped before the
    // rest becomes a sentence.
    EXPECT_EQ(helper_error_text("starting\nvelmar-share-wifi: port 80 is taken\n \n", share_prefix, share_fallback),
              "Port 80 is taken.");
    EXPECT_EQ(helper_error_text(" \n\t", share_prefix, share_fallback), share_fallback);
    // Nothing is left once the prefix is gone, so the fallback is used instead of an empty
    // message.
    EXPECT_EQ(helper_error_text("velmar-share-wifi: ", share_prefix, share_fallback), share_fallback);
}

TEST(ShareSwitch, FollowsTheHelpersReplies) {
    ShareSwitch s;
    EXPECT_TRUE(s.can_start());
    EXPECT_FALSE(s.can_stop());
    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\tabsent\n", "");
    EXPECT_EQ(s.state, HelperState::Absent);
    EXPECT_FALSE(s.can_start());
    EXPECT_FALSE(s.can_stop());
    s.set_pending(HelperRequest::Status);
    // The reply has no wifi line, and the default counts Wi-Fi as down, hence StoppedWifiOff.
    s.on_helper_finished(true, "server\tstopped\n", "");
    EXPECT_EQ(s.state, HelperState::StoppedWifiOff);

    s.set_pending(HelperRequest::Start);
    // A pending request blocks another start, even though the state itself would allow one.
    EXPECT_FALSE(s.can_start());
    s.on_helper_finished(true, "\n  sharing started on port 80\n", "");
    EXPECT_EQ(s.message, "Sharing started on port 80.");
    EXPECT_EQ(s.state, HelperState::StoppedWifiOff);  // only a status reply moves the state
    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\tstopped\nwifi\tdown\n", "");
    EXPECT_EQ(s.message, "Sharing started on port 80.");  // same state: message kept
    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\trunning\nwifi\tup\nurl\thttp://10.0.0.2/\n", "");
    EXPECT_EQ(s.state, HelperState::Running);
    // Moving from stopped to running clears the message, which described the previous state.
    EXPECT_EQ(s.message, "");
    EXPECT_EQ(s.address(), "http://10.0.0.2/");
    EXPECT_TRUE(s.can_stop());

    s.set_pending(HelperRequest::Stop);
    s.on_helper_finished(false, "", "velmar-share-wifi: cannot stop the server\n");
    EXPECT_EQ(s.shown_message(), "Cannot stop the server.");
    s.set_pending(HelperRequest::Status);
    // A failed status request discards the old status as well, so the earlier address cannot stay
    // on show. With no error output, the fallback text is used.
    s.on_helper_finished(false, "", "");
    EXPECT_EQ(s.state, HelperState::StoppedWifiOff);
    EXPECT_EQ(s.error, std::string(share_fallback));
    EXPECT_EQ(s.status, ShareStatus{});
    EXPECT_EQ(s.address(), "");
    // Making a new request clears the error left by the last one.
    s.set_pending(HelperRequest::Start);
    EXPECT_EQ(s.error, "");

    auto lines = said([&] {
        // Setting the field directly leaves no request to match the reply to. The reply is logged
        // and dropped, so "running" does not change the state.
        s.pending = HelperRequest::None;
        s.on_helper_finished(true, "server\trunning\n", "");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-launcher2: share: a helper finished that nothing had started"}));
    EXPECT_NE(s.state, HelperState::Running);
}

TEST(CalibreSwitch, StatusLine) {
    CalibreSwitch c;
    c.set_pending(HelperRequest::Status);
    c.on_helper_finished(true, "daemon\trunning\nnote\tWaiting for calibre\n", "");
    EXPECT_EQ(c.status_text(), "Waiting for calibre");
    c.message = "Started.";
    // The helper's note comes before the message, so the message shows once the note is empty.
    c.status.note.clear();
    EXPECT_EQ(c.status_text(), "Started.");
    c.set_pending(HelperRequest::Status);
    c.on_helper_finished(true, "daemon\tabsent\n", "");
    EXPECT_EQ(c.status_text(),
              "This device cannot connect to calibre wirelessly. Books can still arrive over the cable, from Connect "
              "to computer.");
    c.set_pending(HelperRequest::Start);
    c.on_helper_finished(false, "", "velmar-calibre: no wireless device support\n");
    // The error from the failed start takes precedence over the text about a device without
    // support.
    EXPECT_EQ(c.status_text(), "No wireless device support.");
}

TEST(ShowSharing, WindowFollowsTheSwitch) {
    ShareSwitch s;
    SharingWindow w;
    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\tstopped\nwifi\tdown\n", "");
    // The same window is used for all three states, so show_sharing must also empty what an
    // earlier state filled in. The notes go from one to two to none, and the Open action
    // disappears once Wi-Fi is up.
    show_sharing(w, s);
    EXPECT_FALSE(w.sharing_running);
    EXPECT_EQ(w.sharing_wifi_action, "Open");
    ASSERT_EQ(w.sharing_notes.size(), 1u);

    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\trunning\nwifi\tup\nurl\thttp://192.168.1.20:8080/\n", "");
    show_sharing(w, s);
    EXPECT_TRUE(w.sharing_running);
    EXPECT_EQ(w.sharing_address, "http://192.168.1.20:8080/");
    EXPECT_EQ(w.sharing_notes.size(), 2u);
    EXPECT_EQ(w.sharing_wifi_action, "");

    s.set_pending(HelperRequest::Status);
    s.on_helper_finished(true, "server\tstopped\nwifi\tup\n", "");
    show_sharing(w, s);
    EXPECT_TRUE(w.sharing_notes.empty());
}

}  // namespace
