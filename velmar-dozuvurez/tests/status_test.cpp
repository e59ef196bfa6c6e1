/*
 * Drives the status record through its show calls and compares the fields of the snapshots taken
 * in between. Each test makes records of its own, so the counts start at 0 and nothing carries
 * over. The calls follow the order of a transfer where earlier state matters, since a call may
 * change some fields and leave others as they were.
 */
#include "network/status.h"

#include <gtest/gtest.h>

using namespace velmar_dozuvurez;

TEST(Status, NewRecord) {
    SharedStatus s;
    Status v = s.snapshot();
    EXPECT_EQ(v.title, "Getting DozuvUrez ready\u2026");
    // 23 ASCII bytes and the 3 bytes of the UTF-8 ellipsis.
    EXPECT_EQ(v.title.size(), 26u);
    EXPECT_EQ(v.change_count, 0u);
    EXPECT_TRUE(v.detail.empty());
    EXPECT_TRUE(v.peers.empty());
    EXPECT_EQ(v.ready + v.request_pending + v.transferring + v.progress, 0u);
}

// The percentage is done * 100 / size, held to 99 at most; 100 is left for the end of the
// transfer.
TEST(Status, ProgressNeverReachesAHundredWhileRunning) {
    EXPECT_EQ(progress_percent(0, 0), 0u);
    EXPECT_EQ(progress_percent(1, 0), 99u) << "a size of 0 counts as 1";
    EXPECT_EQ(progress_percent(5, 10), 50u);
    EXPECT_EQ(progress_percent(10, 10), 99u);
    // (2^63 - 1) * 100 is held at 2^64 - 1, which divided by the size gives 1. A product that
    // wrapped round would give an arbitrary figure.
    EXPECT_EQ(progress_percent(~0ull / 2, ~0ull), 1u) << "the product saturates before the division";
    SharedStatus s;
    s.show_send_progress(10, 10);
    s.show_receive_progress(3, 4, "a.epub");
    Status v = s.snapshot();
    // 3 * 100 / 4; the later call replaces the 99 of the send. Each progress call adds one to both
    // counts.
    EXPECT_EQ(v.progress, 75u);
    EXPECT_EQ(v.detail, "a.epub");
    EXPECT_EQ(v.progress_count, 2u);
    EXPECT_EQ(v.change_count, 2u);
}

// The numbers are the file's place and the total. The transfer runs until the two are equal,
// whether the files before succeeded or failed.
TEST(Status, ThreeFilesEndOnlyWithTheLast) {
    SharedStatus s;
    s.show_receiving();
    s.show_finished("Saved a in Books / Inbox", 1, 3, false);
    s.show_failed("The file checksum did not match", 2, 3);
    Status mid = s.snapshot();
    EXPECT_EQ(mid.title, "Transfer failed");
    EXPECT_EQ(mid.detail, "The file checksum did not match");
    EXPECT_EQ(mid.transferring, 1) << "two of three";
    // 3 of 3 ends the transfer, and the true flag picks the title for one in which some file
    // failed. The same end with false, at 2 of 2 below, reads "Transfer complete".
    s.show_finished("Saved c in Books / Inbox", 3, 3, true);
    Status end = s.snapshot();
    EXPECT_EQ(end.title, "Some files could not be transferred");
    EXPECT_EQ(end.detail, "Saved c in Books / Inbox");
    EXPECT_EQ(end.progress, 100u);
    EXPECT_EQ(end.transferring, 0);

    SharedStatus ok;
    ok.show_receiving();
    ok.show_finished("one", 1, 2, false);
    EXPECT_EQ(ok.snapshot().title, "Receiving files\u2026");
    ok.show_finished("two", 2, 2, false);
    EXPECT_EQ(ok.snapshot().title, "Transfer complete");
}

// Both records go through the same calls, so the differences come from the last one. Withdrawing
// clears the detail and leaves transferring alone; cancelling keeps the detail and ends the
// transfer.
TEST(Status, TheSenderCancelledTwoWays) {
    SharedStatus withdrew, cancelled;
    for (auto* s : {&withdrew, &cancelled}) {
        s->show_request("Phone", {}, 0);
        s->show_receiving();
        s->show_receive_progress(1, 2, "x");
    }
    withdrew.show_sender_withdrew();
    cancelled.show_sender_cancelled();
    auto w = withdrew.snapshot(), c = cancelled.snapshot();
    EXPECT_EQ(w.title, "The sender cancelled");
    EXPECT_EQ(c.title, "The sender cancelled");
    EXPECT_TRUE(w.detail.empty());
    EXPECT_EQ(c.detail, "x");
    EXPECT_EQ(w.transferring, 1);
    EXPECT_EQ(c.transferring, 0);
}

TEST(Status, UnavailableCarriesTheCauses) {
    SharedStatus s;
    s.show_ready();
    // The context is put before the cause, and the detail joins the two with a colon.
    dozuvurez::Error e = dozuvurez::Error("missing PRIVATE KEY block").context("Invalid identity file: /x");
    s.show_unavailable(e);
    auto v = s.snapshot();
    EXPECT_EQ(v.title, "DozuvUrez is unavailable");
    EXPECT_EQ(v.detail, "Invalid identity file: /x: missing PRIVATE KEY block");
    EXPECT_EQ(v.ready, 0);
    auto before = v.change_count;
    // The list was empty and stays empty, yet the count goes up, so a change of count does not
    // prove that the content differs.
    s.show_peers({});
    EXPECT_EQ(s.snapshot().change_count, before + 1) << "a peer list update counts as a change";
}

// Names from peers reach the notices with what they hide shown as codes.
TEST(Status, NamesShowTheirHiddenCharacters) {
    SharedStatus s;
    s.show_request("Ph\u202Eone", {}, 0);
    EXPECT_EQ(s.snapshot().title, "Receive from Ph<U+202E>one?");
    s.show_receive_progress(1, 2, "rtl\u202Eetad.epub");
    EXPECT_EQ(s.snapshot().detail, "rtl<U+202E>etad.epub");
    s.show_waiting_for_receiver("Tab\u200Blet");
    EXPECT_EQ(s.snapshot().title, "Waiting for Tab<U+200B>let\u2026");
    // Both names are treated: the device's in the title and the file's in the detail.
    s.show_sending("Tab\u200Blet", "a\u2066b.epub");
    EXPECT_EQ(s.snapshot().title, "Sending to Tab<U+200B>let\u2026");
    EXPECT_EQ(s.snapshot().detail, "a<U+2066>b.epub");
}
