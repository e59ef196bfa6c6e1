/*
 * Checks what is settled before a file is sent: which paths check_send_path accepts, and that
 * send_file turns down an unencrypted peer without touching the session slot or the status. The
 * path test builds real files and links, since the answer depends on where a path resolves and not
 * on its text.
 */
#include "network/send.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "runtime.h"

using namespace velmar_dozuvurez;
using namespace velmar_dozuvurez::network;
namespace fs = std::filesystem;

TEST(Send, OnlyRegularFilesInsideBooks) {
    orvell_testing::TempDir dir;
    auto books = dir / "Books";
    auto book = dir.file("Books/Novels/a.epub", "a");
    auto outside = dir.file("secret.txt", "s");
    fs::create_symlink(outside, books / "link.txt");
    fs::create_symlink(book, books / "inner-link.epub");
    // This link leads to the parent of Books, so "up/secret.txt" looks inside but resolves
    // outside.
    fs::create_directory_symlink(dir.path, books / "up");

    auto ok = check_send_path(books, books / "Novels" / ".." / "Novels" / "a.epub");
    ASSERT_TRUE(ok);
    // The result is the canonical path, with ".." and links already resolved.
    EXPECT_EQ(*ok, fs::canonical(book));
    auto via_link = check_send_path(books, books / "inner-link.epub");
    ASSERT_TRUE(via_link) << "a link that stays inside is followed to its file";
    EXPECT_EQ(*via_link, fs::canonical(book));
    // The last two entries are folders, refused although they are not outside.
    for (const auto& p :
         {books / "link.txt", books / ".." / "secret.txt", books / "up" / "secret.txt", books / "Novels", books}) {
        auto r = check_send_path(books, p);
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error().message, "Choose a file on your Orvell.") << p;
    }
    // A sibling folder whose name begins like Books is still outside.
    auto sibling = dir.file("Books2/x.epub", "x");
    EXPECT_FALSE(check_send_path(books, sibling));
    auto missing = check_send_path(books, books / "none.epub");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

TEST(Send, PlainHttpPeersAreRefusedBeforeAnything) {
    dozuvurez::test::Runtime run;
    auto status = std::make_shared<SharedStatus>();
    auto slot = std::make_shared<OutgoingSession>();
    // The path does not exist: the refusal comes first.
    auto r = run.block_on(
        send_file(Peer{"Phone", "FP", "10.0.0.9", 53317, 0}, Identity{}, {}, status, slot, "/nonexistent/a.epub"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Enable encryption in DozuvUrez on the other device, then refresh.");
    // An empty slot and a change count of 0 show that the refusal left no trace.
    EXPECT_FALSE(slot->get());
    EXPECT_EQ(status->snapshot().change_count, 0u);
}
