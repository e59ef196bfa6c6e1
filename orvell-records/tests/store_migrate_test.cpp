/*
 * Runs the two one-time moves between folders on real files: migrate copies reading state to the
 * card and leaves the originals, while migrate_cache moves covers and thumbnails off the card and
 * deletes its copies. Each returns its report as sentences, empty when there is nothing to tell,
 * and leaves a marker file that makes later calls do nothing. The tests check the sentences, the
 * files on both sides and the marker together.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_records/store.h"

namespace store = orvell_records::store;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

TEST(Migrate, CarriesDurableStateOnceAndNeverOverwrites) {
    TempDir d;
    auto p1 = d / "p1";
    auto card = d / "card";
    put(p1 / "b.pos", "old position");
    put(p1 / "a.notes", "notes");
    put(p1 / "reader.conf", "dark=on\n");
    put(p1 / "x.thumb.pgm", "P5");
    put(p1 / "readme.txt", "t");
    fs::create_directories(p1 / "dir.pos");
    // A link with a durable name is followed: its target's text arrives under the link's name. The
    // folder dir.pos is passed over despite its ending.
    fs::create_symlink(p1 / "reader.conf", p1 / "linked.read");
    ::chmod((p1 / "a.notes").c_str(), 0600);
    put(card / "b.pos", "newer position");

    auto said = store::migrate(p1, card);
    // The three are a.notes, reader.conf and linked.read; b.pos is not counted because the card
    // already has one.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "carried 3 file(s) of reading state from " + p1.string() + " to " + card.string(),
                        "the originals were left at " + p1.string() + " on purpose; nothing was deleted"}));
    EXPECT_EQ(slurp(card / "b.pos"), "newer position");
    EXPECT_EQ(slurp(card / "a.notes"), "notes");
    EXPECT_EQ(slurp(card / "linked.read"), "dark=on\n");
    EXPECT_TRUE(fs::exists(card / "reader.conf"));
    EXPECT_FALSE(fs::exists(card / "x.thumb.pgm"));
    EXPECT_FALSE(fs::exists(card / "dir.pos"));
    // The copy keeps the original's 0600, so private notes do not become readable to others on the
    // way.
    EXPECT_EQ(fs::status(card / "a.notes").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fs::exists(p1 / "b.pos"));
    // The length of the marker's text is pinned; rewording it means changing this number.
    EXPECT_EQ(slurp(card / ".velmar-migrated").size(), 129u);

    // A file removed after the move must stay gone. Without the marker, the next call would bring
    // it back from the originals.
    fs::remove(card / "a.notes");
    EXPECT_TRUE(store::migrate(p1, card).empty());
    EXPECT_FALSE(fs::exists(card / "a.notes"));
}

TEST(Migrate, NothingDurableStillMarksAndTheSameFolderIsLeftAlone) {
    TempDir d;
    put(d / "p1/x.thumb.pgm", "P5");
    put(d / "p1/notes.txt", "t");
    EXPECT_TRUE(store::migrate(d / "p1", d / "card").empty());
    EXPECT_TRUE(fs::exists(d / "card/.velmar-migrated"));

    EXPECT_TRUE(store::migrate(d / "gone", d / "card2").empty());
    // A source folder that does not exist still gets the destination made and marked.
    EXPECT_TRUE(fs::exists(d / "card2/.velmar-migrated"));

    put(d / "same/a.pos", "p");
    // The same folder is recognised through different spellings, here trailing slashes and a dot.
    // Since migrate_cache deletes the card's copies, taking one folder for two could cost the only
    // copy.
    EXPECT_TRUE(store::migrate(d / "same", (d / "same").string() + "//").empty());
    EXPECT_TRUE(store::migrate_cache(d / "same", (d / "./same/").string()).empty());
    EXPECT_FALSE(fs::exists(d / "same/.velmar-migrated"));
    EXPECT_FALSE(fs::exists(d / "same/.velmar-cached"));
}

TEST(Migrate, FailuresAreSentencesInNameOrder) {
    TempDir d;
    put(d / "p1/b.pos", "b");
    put(d / "p1/a.pos", "a");
    put(d / "file", "x");
    // A regular file stands where the parent folder should be, so the destination cannot be made.
    // No marker is left, and a later call can try again.
    auto said = store::migrate(d / "p1", d / "file/sub");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("cannot make " + (d / "file/sub").string() + ": ")) << said[0];
    EXPECT_TRUE(said[0].ends_with(", so nothing was carried across"));
    EXPECT_FALSE(fs::exists(d / "file/sub/.velmar-migrated"));

    // Copies that fail (here: files too big to carry) are told in name
    // order, the rest is carried, and the marker is still written.
    for (const char* name : {"z.read", "c.notes"}) {
        put(d / "p1" / name, "");
        // resize_file extends the empty file to 3 GiB without writing the data. The shift is done
        // in uintmax_t because the result does not fit an int.
        fs::resize_file(d / "p1" / name, std::uintmax_t{3} << 30);
    }
    said = store::migrate(d / "p1", d / "card");
    // Two failures, the count carried and the note about the originals. z.read was created first
    // but is told second.
    ASSERT_EQ(said.size(), 4u);
    EXPECT_TRUE(said[0].starts_with("could not carry c.notes across: ")) << said[0];
    EXPECT_TRUE(said[0].ends_with(". It stays at " + (d / "p1").string())) << said[0];
    EXPECT_TRUE(said[1].starts_with("could not carry z.read across: ")) << said[1];
    EXPECT_EQ(said[2],
              "carried 2 file(s) of reading state from " + (d / "p1").string() + " to " + (d / "card").string());
    // A failed copy leaves no partial file under the final name.
    EXPECT_FALSE(fs::exists(d / "card/c.notes"));
    EXPECT_EQ(slurp(d / "card/a.pos"), "a");
    EXPECT_TRUE(fs::exists(d / "card/.velmar-migrated"));
}

TEST(MigrateCache, MovesCoversAndThumbnailsAndDeletesTheCardCopies) {
    TempDir d;
    auto card = d / "card";
    auto cache = d / "p1/cache";
    put(card / "cover.pgm", "cover");
    put(card / "abc.thumb.pgm", "thumb");
    put(card / "other.pgm", "other");
    put(card / "def.thumb.pgm", "card copy");
    put(cache / "def.thumb.pgm", "cache copy");

    auto said = store::migrate_cache(card, cache);
    // def.thumb.pgm counts as moved although the cache's own copy is kept; the card's copy is
    // deleted all the same. other.pgm is neither a cover nor a thumbnail and stays.
    EXPECT_EQ(said, std::vector<std::string>{"moved 3 cover(s) and thumbnail(s) from " + card.string() +
                                             " into the cache at " + cache.string()});
    EXPECT_EQ(slurp(cache / "cover.pgm"), "cover");
    EXPECT_EQ(slurp(cache / "abc.thumb.pgm"), "thumb");
    EXPECT_EQ(slurp(cache / "def.thumb.pgm"), "cache copy");
    EXPECT_FALSE(fs::exists(card / "cover.pgm"));
    EXPECT_FALSE(fs::exists(card / "def.thumb.pgm"));
    EXPECT_TRUE(fs::exists(card / "other.pgm"));
    EXPECT_EQ(slurp(card / ".velmar-cached").size(), 207u);
    EXPECT_TRUE(store::migrate_cache(card, cache).empty());

    // A card folder that is not there is looked at again next time.
    EXPECT_TRUE(store::migrate_cache(d / "no-card", cache).empty());
    // Unlike migrate with a missing source, this makes no folder and so no marker.
    EXPECT_FALSE(fs::exists(d / "no-card"));
}
