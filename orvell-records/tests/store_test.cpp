/*
 * Exercises the per-book records on disk: position, typography, reading speed and notes, each in a
 * file named by the digest of the book's path plus an ending. Most tests plant or save a file in a
 * temporary folder, load it back through the store, and compare the value, the bytes and the
 * logged messages. Two rules run through them: a new version goes to a .new file and is renamed
 * into place, and a file that cannot be read is set aside under another name before a save could
 * replace it. The crash test kills real writer processes to check the first rule.
 */
#include "orvell_records/store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "orvell_testing/env.h"
#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_records/openkind.h"

namespace store = orvell_records::store;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::TempDir;

namespace {

// Only the text of this path matters, since records are keyed by its digest; no test here creates
// the book.
const std::string book = "/mnt/onboard/Books/Dune.epub";
// sha256 of the path text above, as sha256sum prints it.
const std::string digest = store::digest_of(book);

// Works out the record's path apart from the store's own load and save, so that a test can plant
// or inspect the file directly.
fs::path pos_of(const TempDir& d) { return d / (digest + ".pos"); }

}  // namespace

TEST(StoreIdentity, DigestIsTheHexSha256OfThePathBytes) {
    // This is the well-known SHA-256 test value for "abc", so the expected digest does not depend
    // on the code under test.
    EXPECT_EQ(store::digest_of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Paths are not normalised before hashing. Two spellings of one location give two digests, and
    // so two separate sets of records.
    EXPECT_NE(store::digest_of("/a/b.epub"), store::digest_of("/a//b.epub"));
    EXPECT_EQ(digest.size(), 64u);
}

TEST(StoreIdentity, FoldersComeFromTheEnvironment) {
    {
        ScopedEnv data("VELMAR_DATA_DIR", nullptr);
        ScopedEnv state("VELMAR_READER_STATE_DIR", nullptr);
        EXPECT_EQ(store::state_dir(), "/var/lib/velmar/reader");
        // With no data folder named, the book's records share the state folder, and this fallback
        // is what the warnings below are about.
        EXPECT_EQ(store::data_dir(), store::state_dir());
        EXPECT_EQ(store::fallback_warnings(),
                  (std::vector<std::string>{
                      "WARNING: VELMAR_DATA_DIR is not set, so this book's position, notes and settings fall back to "
                      "/var/lib/velmar/reader on p1",
                      "WARNING: positions, highlights, notes and settings kept there are LOST on the next p1 flash"}));
    }
    ScopedEnv data("VELMAR_DATA_DIR", "/mnt/onboard/.velmar");
    ScopedEnv state("VELMAR_READER_STATE_DIR", "/p1/reader");
    EXPECT_EQ(store::state_dir(), "/p1/reader");
    EXPECT_EQ(store::data_dir(), "/mnt/onboard/.velmar");
    // Naming the data folder is enough to silence both warnings.
    EXPECT_TRUE(store::fallback_warnings().empty());
    EXPECT_EQ(store::doc_cache_dir("/p1/reader"), "/p1/reader/doccache");
}

TEST(StoreIdentity, DurableNames) {
    // A name is durable by its ending, even with nothing before the dot as in ".pos", or by being
    // one of the two .conf names in full.
    for (const char* yes : {"x.home", "x.pos", "x.type", "x.read", "sessions.read", "k.sync", "x.notes", "face.conf",
                            "reader.conf", ".pos"}) {
        EXPECT_TRUE(store::is_durable_name(yes)) << yes;
    }
    // Near misses: the ending has to come last, so the temporary "x.pos.new" and the set-aside
    // "x.pos.unreadable" do not count, and "home" lacks the dot.
    for (const char* no :
         {"x.thumb.pgm", "cover.pgm", "x.pos.new", "home", "notes.txt", "other.conf", "x.pos.unreadable"}) {
        EXPECT_FALSE(store::is_durable_name(no)) << no;
    }
}

TEST(StorePosition, SaveAndLoadPositionAndSwitches) {
    TempDir d;
    // A book never saved is an ordinary case: no position, and 0 as the time of change.
    EXPECT_EQ(store::load_in(d.path, book), std::nullopt);
    EXPECT_EQ(store::modified_in(d.path, book), 0u);
    // 2 to the power 100 does not fit in 64 bits, so a narrower type anywhere between save and
    // load would change the digits checked below.
    store::u128 big = static_cast<store::u128>(1) << 100;
    // Neither "new" nor "folder" exists yet; the save makes both.
    store::save_in(d / "new/folder", book, "/body/DocFragment[3]/p[2].0", true, big);
    EXPECT_EQ(slurp(d / ("new/folder/" + digest + ".pos")),
              "/body/DocFragment[3]/p[2].0\nbars=on\nrelayout=1267650600228229401496703205376\n");
    EXPECT_EQ(store::load_in(d / "new/folder", book), "/body/DocFragment[3]/p[2].0");
    EXPECT_EQ(store::load_bars_in(d / "new/folder", book), true);
    EXPECT_EQ(store::load_relayout_in(d / "new/folder", book), big);
    // The real clock sets this time, so only a floor can be checked.
    EXPECT_GT(store::modified_in(d / "new/folder", book), 1600000000u);

    // Saving without a time drops the stored one.
    store::save_in(d.path, book, "p", false, std::nullopt);
    EXPECT_EQ(slurp(pos_of(d)), "p\nbars=off\n");
    EXPECT_EQ(store::load_bars_in(d.path, book), false);
    EXPECT_EQ(store::load_relayout_in(d.path, book), std::nullopt);
    EXPECT_FALSE(fs::exists(pos_of(d).string() + ".new"));
}

TEST(StorePosition, HandEditedLinesAreReadTolerantly) {
    TempDir d;
    // The first line belongs to the position even when it is blank, which reads as no position
    // while the keys below still count. Blanks around a key and its value are dropped, a # line is
    // skipped, and a leading plus sign is accepted.
    put(pos_of(d), "   \r\n# note\n  bars = on \nrelayout=+120\n");
    EXPECT_EQ(store::load_in(d.path, book), std::nullopt);
    EXPECT_EQ(store::load_bars_in(d.path, book), true);
    EXPECT_EQ(store::load_relayout_in(d.path, book), 120u);

    // Each case is the text after a "pos" first line, with the values expected from the two
    // loaders and the tail of each message they log; an empty list demands silence. The last line
    // for a key wins even when it is bad: "relayout=5" followed by "relayout=x" gives no value
    // rather than 5.
    struct Case {
        std::string rest;
        std::optional<bool> bars;
        std::optional<store::u128> relayout;
        std::vector<std::string> bars_said;
        std::vector<std::string> relayout_said;
    } cases[] = {
        {"bars=On\n",
         std::nullopt,
         std::nullopt,
         {": bars=\"On\" is not on or off, so this book opens with the bars where the device left them"},
         {}},
        {"bars=off\nbars=maybe\n",
         std::nullopt,
         std::nullopt,
         {": bars=\"maybe\" is not on or off, so this book opens with the bars where the device left them"},
         {}},
        {"relayout=5\nrelayout=x\n",
         std::nullopt,
         std::nullopt,
         {},
         {": relayout=\"x\" is not a number of milliseconds, so the next turn of this book measures it again"}},
        {"relayout=-1\n",
         std::nullopt,
         std::nullopt,
         {},
         {": relayout=\"-1\" is not a number of milliseconds, so the next turn of this book measures it again"}},
        {"relayout=\n",
         std::nullopt,
         std::nullopt,
         {},
         {": relayout=\"\" is not a number of milliseconds, so the next turn of this book measures it again"}},
        {"bars=off\ncolour=red\n", false, std::nullopt, {": colour= is not a key this build knows - ignored"}, {}},
    };
    for (auto& k : cases) {
        put(pos_of(d), "pos\n" + k.rest);
        std::optional<bool> bars;
        std::optional<store::u128> relayout;
        // The loaders are run and heard separately because each complains only of its own key. An
        // unknown key is reported by the bars loader alone, so loading both says it once.
        auto bars_said = said([&] { bars = store::load_bars_in(d.path, book); });
        auto relayout_said = said([&] { relayout = store::load_relayout_in(d.path, book); });
        EXPECT_EQ(bars, k.bars) << k.rest;
        EXPECT_EQ(relayout, k.relayout) << k.rest;
        // The table holds only the tails, because the path in front of them depends on the
        // temporary folder.
        for (auto& s : k.bars_said) s = "velmar-reader: " + pos_of(d).string() + s;
        for (auto& s : k.relayout_said) s = "velmar-reader: " + pos_of(d).string() + s;
        EXPECT_EQ(bars_said, k.bars_said) << k.rest;
        EXPECT_EQ(relayout_said, k.relayout_said) << k.rest;
    }
}

TEST(StorePosition, SizeLimitAndBadBytesAreSetAsideNotOverwritten) {
    TempDir d;
    // With its line end this file is exactly 4096 bytes, the largest accepted here; the 4097 bytes
    // planted next are refused.
    put(pos_of(d), std::string(4095, 'x') + "\n");
    EXPECT_EQ(store::load_in(d.path, book), std::string(4095, 'x'));

    const std::string too_long(4097, 'y');
    put(pos_of(d), too_long);
    // Loading has a side effect: the refused file is renamed at once, before any save is asked
    // for.
    auto lines = said([&] { EXPECT_EQ(store::load_in(d.path, book), std::nullopt); });
    const std::string aside = pos_of(d).string() + ".unreadable";
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-reader: the saved position at " + pos_of(d).string() +
                                                   " is 4097 bytes, which is not a position. Opening at the beginning.",
                                               "velmar-reader: " + pos_of(d).string() + " was set aside as " + aside +
                                                   ", so that the next save does not write over it"}));
    // The position's own name is free by now, so the save creates a new file and the set-aside
    // text survives unchanged.
    store::save_in(d.path, book, "fresh", false, std::nullopt);
    EXPECT_EQ(slurp(aside), too_long);
    EXPECT_EQ(store::load_in(d.path, book), "fresh");

    // The byte e9 followed by a line end is not valid UTF-8. Asking only for the bars runs the
    // same check on the whole file, and sets it aside in the same way.
    put(pos_of(d), "caf\xe9\n");
    lines = said([&] { EXPECT_EQ(store::load_bars_in(d.path, book), std::nullopt); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: the saved position at " + pos_of(d).string() +
                            " is not UTF-8. Opening at the beginning.");
    // Kept beside the first one, which stays as it was.
    EXPECT_EQ(lines[1], "velmar-reader: " + pos_of(d).string() + " was set aside as " + aside +
                            ".2, so that the next save does not write over it");
    EXPECT_EQ(slurp(aside + ".2"), "caf\xe9\n");
    EXPECT_EQ(slurp(aside), too_long);

    // Something that cannot be read at all (here a folder in its place).
    fs::remove(aside);
    // The load above moved the bad file away, so a folder can now take its name.
    fs::create_directories(pos_of(d));
    lines = said([&] { EXPECT_EQ(store::read_pos(pos_of(d)), std::nullopt); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot read the saved position at " + pos_of(d).string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(". Opening at the beginning.")) << lines[0];
}

TEST(StorePosition, WriteFailuresKeepTheOldFileAndSaySo) {
    TempDir d;
    // A plain file used as a parent folder makes the first step, creating the folder, fail.
    put(d / "plain-file", "x");
    auto lines = said([&] { store::save_in(d / "plain-file/sub", book, "p", true, std::nullopt); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot make " + (d / "plain-file/sub").string() + ": "));
    EXPECT_TRUE(lines[0].ends_with(". This page will not be remembered."));

    // A folder full of something where the file belongs: the rename fails.
    fs::create_directories(pos_of(d) / "inside");
    lines = said([&] { store::save_in(d.path, book, "p", true, std::nullopt); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot put " + pos_of(d).string() + " in place: "));
    EXPECT_TRUE(lines[0].ends_with(". This page will not be remembered."));
    // A failed rename must not leave its temporary behind.
    EXPECT_FALSE(fs::exists(pos_of(d).string() + ".new"));

    // Writing the temporary fails.
    fs::remove_all(pos_of(d));
    put(pos_of(d), "old\nbars=on\n");
    // From here until the reset to 0, writing a temporary fails with an input/output error.
    orvell_platform::files::testing::fail_temporaries(EIO);
    lines = said([&] { store::save_in(d.path, book, "p", true, std::nullopt); });
    // The reset comes before the assertion, because ASSERT_EQ leaves the test at once when it
    // fails and the forced error would carry over into later tests.
    orvell_platform::files::testing::fail_temporaries(0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: cannot write " + pos_of(d).string() + ".new: "));
    // The failure hit the temporary, so the previous position still stands whole.
    EXPECT_EQ(slurp(pos_of(d)), "old\nbars=on\n");
}

TEST(StoreTypography, SavesOverridesAndDeletesAnEmptyRecord) {
    TempDir d;
    auto path = d / (digest + ".type");
    orvell_records::typography::Typography t;
    // Nothing is set, so there is nothing to write and the folder is not made either.
    store::save_typography_in(d / "never-made", book, t);
    EXPECT_FALSE(fs::exists(d / "never-made"));

    t.size = 9;
    t.face = orvell_records::typography::Face::publisher();
    store::save_typography_in(d.path, book, t);
    // The size was set first, yet the face is written first: the order of lines is fixed. Controls
    // that were not moved get no line.
    EXPECT_EQ(slurp(path),
              "# velmar-linux reader: this book's own typography.\n"
              "# One line per control the reader has moved in this book; a control\n"
              "# with no line here follows reader.conf, and a control with no line\n"
              "# there follows the book itself.\n"
              "font-face=publisher\n"
              "font-size=9\n");
    EXPECT_EQ(store::load_typography_in(d.path, book), t);

    // Step 30 is out of range, so it is reported and left unset, while the margins line beside it
    // still counts. The bars key means nothing in this file and is passed over without a message.
    put(path, "font-size=30\nmargins=2\nbars=on\n");
    orvell_records::typography::Typography back;
    auto lines = said([&] { back = store::load_typography_in(d.path, book); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + path.string() +
                                              ": font-size=\"30\" is not a font size step, 0 to 23 - ignoring it"});
    EXPECT_EQ(back.margins, 2u);
    EXPECT_FALSE(back.size);

    // Saving an empty record removes the file, so the book goes back to following the defaults.
    store::save_typography_in(d.path, book, {});
    EXPECT_FALSE(fs::exists(path));
}

TEST(StoreSpeed, RecordRoundTripsAndTheEmptyRecordIsDeleted) {
    TempDir d;
    auto path = d / (digest + ".read");
    EXPECT_EQ(store::load_speed_in(d.path, book), orvell_records::speed::Speed{});
    // In order: pages, seconds, sittings and whether the book was finished.
    orvell_records::speed::Speed s{120, 3600, 4, true};
    store::save_speed_in(d / "sub", book, s);
    EXPECT_EQ(slurp(d / "sub" / (digest + ".read")),
              "# velmar-linux reader: this book's own reading record.\n"
              "# pages and seconds are what Time remaining divides; a gap between two\n"
              "# turns longer than five minutes counts as five, because a book left\n"
              "# open is not being read. Delete this file to start it again.\n"
              "pages=120\nseconds=3600\nsessions=4\nfinished=yes\n");
    EXPECT_EQ(store::load_speed_in(d / "sub", book), s);

    // Bad values here fall back quietly: "abc" gives 0 pages, and "Yes" is not "yes", so the book
    // is unfinished. "+30" is read as 30, the second sessions line wins, and only the unknown key
    // is reported.
    put(path, "pages=abc\nseconds=+30\nsessions=2\nsessions=3\nfinished=Yes\nspeed=9\n");
    orvell_records::speed::Speed back;
    auto lines = said([&] { back = store::load_speed_in(d.path, book); });
    EXPECT_EQ(back, (orvell_records::speed::Speed{0, 30, 3, false}));
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: " + path.string() +
                                              ": speed= is not a key this build knows - ignored"});

    // Three sittings alone do not make a record worth keeping: with no pages, no seconds and the
    // book unfinished, the file is deleted.
    store::save_speed_in(d.path, book, {0, 0, 3, false});
    EXPECT_FALSE(fs::exists(path));
}

TEST(StoreSpeed, AnUnreadableRecordIsKeptAsideWhenANewOneIsSaved) {
    TempDir d;
    auto path = d / (digest + ".read");
    // A folder with something in it cannot be read as a record, nor can a file be renamed over it.
    fs::create_directories(path / "x");
    auto lines = said([&] { EXPECT_EQ(store::load_speed_in(d.path, book), orvell_records::speed::Speed{}); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].ends_with(". This book opens with no reading record of its own.")) << lines[0];
    store::save_speed_in(d.path, book, {1, 10, 1, false});
    // The folder was moved aside with its contents, which left the name free for the new record.
    EXPECT_TRUE(fs::is_directory(path.string() + ".unreadable/x"));
    EXPECT_EQ(store::load_speed_in(d.path, book), (orvell_records::speed::Speed{1, 10, 1, false}));
}

// A writer killed at any moment leaves the previous file or the new one,
// whole: never a mix, never an empty file.
TEST(StoreCrash, KilledWritersLeaveAWholeFile) {
    TempDir d;
    // The two versions differ greatly in length, so a file cut short or mixed from both would
    // match neither. At 3022 bytes the long one stays within the size limit on positions.
    const std::string long_pos(3000, 'a');
    orvell_records::typography::Typography t1, t2;
    t1.size = 3;
    t2.size = 20;
    t2.face = orvell_records::typography::Face::named(std::string(2000, 'F'));
    const orvell_records::speed::Speed s1{1, 1, 1, false}, s2{123456789, 987654321, 55, true};

    auto pos_texts = [&] {
        return std::vector<std::string>{"short\nbars=on\n", long_pos + "\nbars=off\nrelayout=99\n"};
    };
    // The records exist before the first fork, because a child killed with no delay may not have
    // written anything yet.
    store::save_in(d.path, book, "short", true, std::nullopt);
    store::save_typography_in(d.path, book, t1);
    store::save_speed_in(d.path, book, s1);
    const std::string type1 = slurp(d / (digest + ".type"));
    const std::string read1 = slurp(d / (digest + ".read"));

    // The delays spread the kill from about the child's start to many rounds into its writing, so
    // it can land in different steps of a save.
    for (int delay_us : {0, 20, 100, 300, 700, 1500, 3000, 6000}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child has no way out of this loop, so it never returns into the test runner;
            // only the signal ends it.
            for (int i = 0;; ++i) {
                bool odd = i % 2;
                // Even rounds write the long position with bars off and 99, odd rounds the short
                // one with bars on, which are exactly the two texts in pos_texts.
                store::save_in(d.path, book, odd ? "short" : long_pos, odd,
                               odd ? std::nullopt : std::optional<store::u128>(99));
                store::save_typography_in(d.path, book, odd ? t1 : t2);
                store::save_speed_in(d.path, book, odd ? s1 : s2);
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us));
        ::kill(pid, SIGKILL);
        // Waiting makes sure the child is gone before its files are read, and leaves no dead
        // process behind.
        int status = 0;
        ::waitpid(pid, &status, 0);

        // Either version is right in any round, since the files carry over from the round before.
        // A killed writer can also leave a temporary, which the next child then has to cope with.
        auto pos = slurp(pos_of(d));
        EXPECT_TRUE(pos == pos_texts()[0] || pos == pos_texts()[1]) << "pos of " << pos.size() << " bytes";
        auto ty = store::load_typography_in(d.path, book);
        EXPECT_TRUE(ty == t1 || ty == t2);
        auto sp = store::load_speed_in(d.path, book);
        EXPECT_TRUE(sp == s1 || sp == s2);
        auto type_text = slurp(d / (digest + ".type"));
        // In the second version the size is the last line written, after a face name of 2000
        // letters, so this ending shows that the file was not cut short.
        EXPECT_TRUE(type_text == type1 || type_text.ends_with("font-size=20\n"));
        auto read_text = slurp(d / (digest + ".read"));
        // Likewise, finished=yes is the last line of the second record and does not occur in the
        // first.
        EXPECT_TRUE(read_text == read1 || read_text.ends_with("finished=yes\n"));
    }
}

TEST(OpenKind, BookUnlessItSaysDocument) {
    using orvell_records::openkind::Kind;
    // Blanks around the word are dropped but capitals matter, and whatever is not exactly
    // "document" opens as a book.
    EXPECT_EQ(Kind::parse(" document\n"), Kind::Document);
    EXPECT_EQ(Kind::parse("Document"), Kind::Book);
    EXPECT_EQ(Kind::parse(""), Kind::Book);
    EXPECT_FALSE(orvell_records::openkind::unknown("  "));
    EXPECT_FALSE(orvell_records::openkind::unknown("book"));
    EXPECT_FALSE(orvell_records::openkind::unknown(" document "));
    // "Document" also opens as a book, but it is flagged as unknown, so a mistyped word can be
    // told apart from a blank or a plain "book".
    EXPECT_TRUE(orvell_records::openkind::unknown("Document"));
    EXPECT_EQ(orvell_records::openkind::said(Kind::Book, "Dune.epub"),
              "Dune.epub is a book, so this run keeps the shell's own records");
    EXPECT_EQ(orvell_records::openkind::said(Kind::Document, "notes.md"),
              "notes.md is a document and not a book, so this run writes no Home record, no thumbnail and no "
              "sleeping face");
}

TEST(StoreNotes, SaveLoadAndFailuresAreReturned) {
    TempDir d;
    auto path = store::notes_file_for_in(d.path, book);
    EXPECT_EQ(path, d / (digest + ".notes"));
    EXPECT_TRUE(store::load_notes_in(d.path, book).empty());
    orvell_records::notes::Annotation a;
    a.kind = orvell_records::notes::Kind::Note;
    a.start = "/body/p[1].0";
    a.end = "/body/p[1].9";
    a.created = 1700000000;
    // Tabs separate the fields in this file and line ends separate the annotations, so both must
    // be encoded on saving to come back unchanged.
    a.passage = "tab\there";
    a.note = "line\nbreak";
    ASSERT_TRUE(store::save_notes_in(d / "sub", book, {a}));
    EXPECT_EQ(store::load_notes_in(d / "sub", book), std::vector<orvell_records::notes::Annotation>{a});

    put(d / "file", "x");
    // Unlike the position, a failed save of notes hands its error back to the caller, and the
    // message has no program name in front.
    auto r = store::save_notes_in(d / "file", book, {a});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("cannot make " + (d / "file").string() + ": ")) << r.error().message;
    fs::create_directories(path / "x");
    r = store::save_notes_in(d.path, book, {a});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("cannot put " + path.string() + " in place: ")) << r.error().message;
}

// A file that holds one bookmark twice (as a build that matched a page's
// bookmark by its page number could write it) reads as one bookmark, and
// says so; the next save writes the one.
TEST(StoreNotes, AMarkWrittenTwiceReadsAsOne) {
    TempDir d;
    auto path = store::notes_file_for_in(d.path, book);
    // Saving an empty list first gives the file its usual opening, so the lines added below need
    // only be the annotations.
    ASSERT_TRUE(store::save_notes_in(d.path, book, {}));
    // Fields are kind, start, end, time created, passage and note. The two bookmarks differ only
    // in their times, 5 and 7, and still count as one mark; the first, with 5, is kept.
    put(path, slurp(path) + "bookmark\t/a\t/a\t5\t\t\nhighlight\t/b\t/c\t6\tbe\t\nbookmark\t/a\t/a\t7\t\t\n");
    std::vector<orvell_records::notes::Annotation> list;
    auto lines = said([&] { list = store::load_notes_in(d.path, book); });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].created, 5);
    EXPECT_EQ(list[1].passage, "be");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "velmar-reader: " + path.string() + " holds 1 annotation(s) a second time; the first of each is kept");
    // A repeated mark is not damage, so no copy is set aside.
    EXPECT_FALSE(fs::exists(path.string() + ".unreadable"));
    ASSERT_TRUE(store::save_notes_in(d.path, book, list));
    EXPECT_EQ(store::load_notes_in(d.path, book), list);
}

TEST(StoreNotes, ABadLineIsLeftOutButTheFileIsKept) {
    TempDir d;
    auto path = store::notes_file_for_in(d.path, book);
    ASSERT_TRUE(store::save_notes_in(d.path, book, {}));
    const std::string text = slurp(path) + "bookmark\t/a\t/a\t5\t\t\nthis is not an annotation\n";
    put(path, text);
    std::vector<orvell_records::notes::Annotation> list;
    auto lines = said([&] { list = store::load_notes_in(d.path, book); });
    // One unreadable line does not cost the reader the good ones.
    EXPECT_EQ(list.size(), 1u);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "velmar-reader: " + path.string() +
                                " has lines this build cannot read; the file as it was is kept as " + path.string() +
                                ".unreadable");
    // This save rewrites the file from the list in memory, which lacks the bad line; the copy made
    // while loading is then the only place that still holds it.
    ASSERT_TRUE(store::save_notes_in(d.path, book, list));
    EXPECT_EQ(slurp(path.string() + ".unreadable"), text);
}
