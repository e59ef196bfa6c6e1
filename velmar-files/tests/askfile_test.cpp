/*
 * Runs hand_over against temporary folders that stand in for the card, and checks how a request to
 * open a book reaches the launcher through an ask file. A successful call returns 0, leaves
 * "open=" plus the path in that file and logs one line; a refused call returns 1. The steps share
 * one ask file, so later checks rely on what the first call wrote.
 */
#include "game/askfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace vf = velmar_files;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

TEST(AskFile, HandsOverThePathAlone) {
    TempDir run, outside;
    const fs::path card = run / "mnt/onboard";
    put(card / "Books/a.epub", "a");
    // An older request is already in place, so the exact comparison below also proves that a new
    // one replaces it instead of being appended, with no line break after the path.
    put(run / "app-ask", "open=/older/request");
    const fs::path ask = run / "app-ask";
    std::vector<std::string> lines;
    int status = -1;
    lines = orvell_testing::said([&] { status = vf::hand_over(ask.c_str(), card, card / "Books/a.epub"); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(ask), "open=" + (card / "Books/a.epub").native());
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: asking the launcher to open " +
                                               (card / "Books/a.epub").native()}));

    lines = orvell_testing::said([&] { status = vf::hand_over(nullptr, card, card / "Books/a.epub"); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: VELMAR_ASK_FILE is not set, so there is nowhere to ask "
                                               "for " +
                                               (card / "Books/a.epub").native() +
                                               " to be opened. Tap it in My Library instead."}));
    EXPECT_EQ(vf::hand_over("", card, card / "Books/a.epub"), 1);

    // A name with a line break, or a link leading off the card, is not handed over.
    put(card / "Books/two\nlines.epub", "x");
    put(outside / "far.epub", "x");
    ::symlink((outside / "far.epub").c_str(), (card / "Books/far.epub").c_str());
    for (const fs::path& refused : {card / "Books/two\nlines.epub", card / "Books/far.epub"}) {
        lines = orvell_testing::said([&] { status = vf::hand_over(ask.c_str(), card, refused); });
        EXPECT_EQ(status, 1) << refused;
        // A refusal must leave the earlier request whole, neither emptied nor half overwritten.
        EXPECT_EQ(slurp(ask), "open=" + (card / "Books/a.epub").native()) << refused;
        ASSERT_EQ(lines.size(), 1u);
        // Only the start of the message is pinned; the reason after the colon may differ between
        // the two cases.
        EXPECT_TRUE(lines[0].starts_with("velmar-files: cannot write " + ask.native() + ": ")) << lines[0];
    }
    // A folder that cannot take the file.
    EXPECT_EQ(vf::hand_over((run / "no/such/dir/ask").c_str(), card, card / "Books/a.epub"), 1);
}
