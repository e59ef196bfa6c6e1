/*
 * Checks the functions that turn offers, peers and folder entries into the text and rows shown to
 * the user. They are called with literal values and their results compared whole, so a change in
 * wording, order or line breaks fails here. Nothing is shared between the tests; the request tests
 * get their file maps from one helper.
 */
#include "game/summary.h"

#include <gtest/gtest.h>

using namespace velmar_dozuvurez;
using dozuvurez::model::FileDto;
using dozuvurez::model::IdMap;

namespace {
// Gives each name an id of its own, id0, id1 and so on, so equal names would stay separate
// entries. Every file has size 1; the total that a summary shows is the separate argument, which
// is why five such files can read 1.5 KB.
IdMap<FileDto> files_named(std::initializer_list<std::string> names) {
    IdMap<FileDto> m;
    int i = 0;
    for (const auto& n : names) {
        std::string id = "id" + std::to_string(i++);
        m[id] = FileDto{id, n, 1, "x", {}, {}, {}};
    }
    return m;
}
}  // namespace

// The unit is chosen before rounding: 1048575 is still below a megabyte, and its 1023.999 KB
// rounds to 1024.0 KB. MB is the largest unit, so 5 * 2^30 bytes read 5120.0 MB.
TEST(Summary, Sizes) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 B"},          {1023, "1023 B"},          {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"}, {5ull << 30, "5120.0 MB"},
    };
    for (auto [bytes, text] : cases) EXPECT_EQ(format_size(bytes), text) << bytes;
}

// The limit is 60 characters with the ellipsis counted in, so a name of 61 keeps its first 59.
TEST(Summary, ShortenCountsCharacters) {
    EXPECT_EQ(shorten_name(std::string(60, 'a')), std::string(60, 'a'));
    EXPECT_EQ(shorten_name(std::string(61, 'a')), std::string(59, 'a') + "\u2026");
    std::string sixty_accented;
    for (int i = 0; i < 60; ++i) sixty_accented += "\u00e9";
    EXPECT_EQ(shorten_name(sixty_accented), sixty_accented) << "120 bytes but 60 characters";
    // 59 characters of 2 bytes each are 118 bytes, so the cut falls between characters and not
    // inside one.
    EXPECT_EQ(shorten_name(sixty_accented + "\u00e9"), sixty_accented.substr(0, 118) + "\u2026");
}

TEST(Summary, RequestDetail) {
    EXPECT_EQ(request_summary(files_named({"a.epub"}), 1),
              "1 file \u00b7 1 B\na.epub\nSaved in Books / Inbox. Existing files are kept.");
    // Three names are shown and the other 5 - 3 = 2 are counted. Capitals sort before small
    // letters, which puts Zeta ahead of alpha whatever the order of the offer.
    EXPECT_EQ(request_summary(files_named({"e.txt", "alpha.epub", "Zeta.epub", "b.pdf", "c.cbz"}), 1536),
              "5 files \u00b7 1.5 KB\nZeta.epub\nalpha.epub\nb.pdf\nAnd 2 more\n"
              "Saved in Books / Inbox. Existing files are kept.");
    EXPECT_EQ(request_summary(files_named({"ab", "a"}), 2),
              "2 files \u00b7 2 B\na\nab\nSaved in Books / Inbox. Existing files are kept.")
        << "a prefix sorts first";
    // With no files the line for the names stays, empty.
    EXPECT_EQ(request_summary({}, 0), "0 files \u00b7 0 B\n\nSaved in Books / Inbox. Existing files are kept.");
    EXPECT_EQ(
        request_summary(files_named({std::string(61, 'n')}), 61),
        "1 file \u00b7 61 B\n" + std::string(59, 'n') + "\u2026\nSaved in Books / Inbox. Existing files are kept.");
}

TEST(Summary, PeersAndRows) {
    dozuvurez::discovery::store::StoredDevice d;
    d.info.alias = "Phone";
    d.info.fingerprint = "FP";
    d.info.ip = "fe80::1%3";
    d.info.port = 53318;
    d.info.protocol = dozuvurez::model::Protocol::Http;
    // The address keeps its zone, the part after the percent sign, and the protocol becomes 0 for
    // Http and 1 for Https.
    EXPECT_EQ(peer_row(d), (Peer{"Phone", "FP", "fe80::1%3", 53318, 0}));
    d.info.protocol = dozuvurez::model::Protocol::Https;
    EXPECT_EQ(peer_row(d).https, 1);

    std::vector<Peer> a{{"A", "1", "10.0.0.1", 53317, 1}, {"B", "2", "10.0.0.2", 53317, 1}};
    auto port = a;
    // One differing field in one peer is enough to make the lists unequal.
    port[1].port = 53318;
    auto swapped = std::vector<Peer>{a[1], a[0]};
    EXPECT_TRUE(same_peers(a, a));
    EXPECT_FALSE(same_peers(a, port));
    EXPECT_FALSE(same_peers(a, swapped)) << "order counts";

    std::vector<ChooserRow> rows;
    // The title is the last part of the path. The byte 0xFF can never occur in UTF-8 and is shown
    // as U+FFFD.
    chooser_rows({{"/b/Books", true}, {"/b/x.epub", false}, {std::string("/b/bad\xff.txt"), false}}, rows);
    EXPECT_EQ(rows, (std::vector<ChooserRow>{{"Folder", "Books"},
                                             {"Tap to choose a device", "x.epub"},
                                             {"Tap to choose a device", "bad\ufffd.txt"}}));
}

// A right-to-left override would show "rtl\u202Eetad.epub" as a name ending
// in "date.epub" read backwards; a zero-width space hides between letters.
TEST(Summary, HiddenCharactersAreShownAsTheirCodes) {
    EXPECT_EQ(request_summary(files_named({"rtl\u202Eetad.epub", "a\u200Bb.epub"}), 2),
              "2 files \u00b7 2 B\na<U+200B>b.epub\nrtl<U+202E>etad.epub\n"
              "Saved in Books / Inbox. Existing files are kept.");
    // The name is shortened by its own characters before the codes are
    // written, so no code is ever cut.
    EXPECT_EQ(request_summary(files_named({std::string(58, 'n') + "\u202E\u2066x"}), 1),
              "1 file \u00b7 1 B\n" + std::string(58, 'n') +
                  "<U+202E>\u2026\n"
                  "Saved in Books / Inbox. Existing files are kept.");
    // Folder rows and file rows are both treated.
    std::vector<ChooserRow> rows;
    chooser_rows({{"/b/rtl\u202Eetad.epub", false}, {"/b/Dir\u2067", true}}, rows);
    EXPECT_EQ(rows,
              (std::vector<ChooserRow>{{"Tap to choose a device", "rtl<U+202E>etad.epub"}, {"Folder", "Dir<U+2067>"}}));
}
