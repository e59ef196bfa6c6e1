// StarDict dictionaries: entry texts, headers, indexes, dictzip bodies, the
// shelf, and real dictionaries converted from Debian's dictd databases,
// answered the same as sdcv answers them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dict/dictionary.h"
#include "dict/entry.h"
#include "dict/shelf.h"
#include "view/view.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

namespace fs = std::filesystem;
using namespace velmar_reader::dict;
using orvell_testing::said;

namespace {

// A dictionary folder made from its records, as StarDict's tools lay it out.
struct Builder {
    std::vector<std::pair<std::string, std::string>> entries;  // written in this order
    // Goes in after the keys write() makes itself, so a key named here that write() also makes
    // stands twice in the header, the one from here last.
    std::string ifo_extra = "sametypesequence=m\n";
    std::string version = "2.4.2";
    // Width of the offset field in every index record. Only 64 makes write() add an idxoffsetbits
    // line; with 32 the header says nothing of it.
    unsigned offset_bits = 32;
    // Left empty, the header gets the true number of entries. A value here changes the header's
    // count alone, and the records stay as they are.
    std::optional<std::uint64_t> wordcount;
    std::int64_t idx_size_delta = 0;  // idxfilesize written as the real size plus this
    // Shared by the .ifo, .idx and .dict, because the reader finds the last two by the name of the
    // first.
    std::string base = "test";

    // Builds the index and the body in one pass, so each record's offset is simply the body's
    // length so far. Nothing is sorted or checked: the entries keep their given order, which lets
    // a test write an index that is out of order. The folder is returned so that the call can
    // stand inside open().
    fs::path write(const fs::path& folder) const {
        fs::create_directories(folder);
        std::string dict, idx;
        for (const auto& [word, text] : entries) {
            // A record is the headword, a NUL, the offset and the size. The entry {"a", "x"} with
            // 32-bit offsets takes 1 + 1 + 4 + 4 = 10 bytes, the figure the index size tests below
            // count on.
            idx += word;
            idx += '\0';
            auto put = [&](std::uint64_t v, int bytes) {
                // The highest byte goes first, as StarDict stores its numbers: 258 in four bytes
                // is 00 00 01 02.
                for (int i = bytes - 1; i >= 0; --i) idx += static_cast<char>((v >> (8 * i)) & 0xff);
            };
            // Has to run before the text is appended below, or the offset would point at the end
            // of the entry instead of its start.
            put(dict.size(), offset_bits / 8);
            put(text.size(), 4);
            dict += text;
        }
        std::string ifo = "StarDict's dict ifo file\nversion=" + version + "\n";
        ifo += "wordcount=" + std::to_string(wordcount.value_or(entries.size())) + "\n";
        // The sum is made in signed numbers so that a negative delta works: two 10-byte records
        // with a delta of -10 are declared as 10 bytes.
        ifo += "idxfilesize=" + std::to_string(static_cast<std::int64_t>(idx.size()) + idx_size_delta) + "\n";
        if (offset_bits == 64) ifo += "idxoffsetbits=64\n";
        ifo += ifo_extra;
        orvell_testing::put(folder / (base + ".ifo"), ifo);
        orvell_testing::put(folder / (base + ".idx"), idx);
        orvell_testing::put(folder / (base + ".dict"), dict);
        return folder;
    }
};

// A refusal is recorded as a test failure and an empty Dictionary is handed back, so the test goes
// on. Success here says nothing about the index or the body: both are read later, and the tests of
// broken ones pass through here without a failure.
Dictionary open(const fs::path& folder) {
    auto d = Dictionary::open_reporting(folder);
    EXPECT_TRUE(d) << (d ? "" : d.error().text());
    return d ? std::move(*d) : Dictionary{};
}

// Gives success a text of its own, so that one string comparison covers both outcomes and a
// dictionary that opens by mistake shows up as "(opened)" in the failure.
std::string open_error(const fs::path& folder) {
    auto d = Dictionary::open_reporting(folder);
    return d ? std::string("(opened)") : d.error().text();
}

}  // namespace

// ---- entry text -------------------------------------------------------------

TEST(DictEntry, SensesFromTheCommonLayouts) {
    using S = std::vector<Sense>;
    // The three parts of an expected sense are its label, its definition and its quoted examples.
    // A line is a label only when a numbered line comes right after it: in "stray, adjective, 1.
    // big" the word "stray" becomes a sense of its own and "adjective" labels "big". With no
    // numbered line at all, the lines are joined into one sense by single spaces, while a double
    // space inside a line stays. An empty body still gives one empty sense.
    struct Case {
        std::string body;
        S senses;
    } cases[] = {
        {"one line\r\ntwo  line\n  three\n", S{{"", "one line two  line three", {}}}},
        {"", S{{"", "", {}}}},
        {"noun\n1. a fruit\n2) a tree\nverb\n1. to pick",
         S{{"noun", "a fruit", {}}, {"noun", "a tree", {}}, {"verb", "to pick", {}}}},
        {"1. happy; \"a glad smile\", \"glad tidings\"", S{{"", "happy", {"a glad smile", "glad tidings"}}}},
        {"1. bright\n\"a bright day\"  \"x\" tail", S{{"", "bright", {"a bright day", "x"}}}},
        {"\"quoted first\"\n1. sense", S{{"\"quoted first\"", "sense", {}}}},
        {"stray\nadjective\n1. big\n2. large\nfootnote",
         S{{"", "stray", {}}, {"adjective", "big", {}}, {"adjective", "large", {}}, {"", "footnote", {}}}},
        {"1.\n2 apples\n12x\n42", S{{"", "", {}}, {"", "2 apples", {}}, {"", "12x", {}}, {"", "42", {}}}},
        {"3) said \"never closed", S{{"", "said", {"never closed"}}}},
    };
    for (const auto& c : cases) {
        // The headword comes back as it was passed in, since none of these bodies carries one.
        const auto [headword, senses] = parse_body("word", c.body);
        EXPECT_EQ(headword, "word");
        EXPECT_EQ(senses, c.senses) << c.body;
    }
}

TEST(DictEntry, SenseNumbersAndStems) {
    // The number and its mark go, and so do the spaces on both sides of what is left.
    EXPECT_EQ(strip_sense_number("12) rest "), "rest");
    // A bare "1." is a sense number with nothing after it, so the answer is present but empty.
    // That differs from the refusals below, where no sense number was found at all.
    EXPECT_EQ(strip_sense_number("1."), "");
    // Digits alone do not make a sense number: a full stop or a closing bracket must come directly
    // after them, and at least one digit before it.
    EXPECT_FALSE(strip_sense_number("12"));
    EXPECT_FALSE(strip_sense_number("1a. x"));
    EXPECT_FALSE(strip_sense_number(". x"));

    using V = std::vector<std::string>;
    // Each ending that fits gives its own candidate: without "s" it is "studie", without "es" it
    // is "studi", and with "ies" turned into "y" it is "study". The order is compared too.
    EXPECT_EQ(stems("studies"), (V{"studie", "studi", "study"}));
    EXPECT_EQ(stems("tried"), (V{"tri", "trie", "try"}));
    // Taking off "ing" gives "runn", and adding an "e" gives "runne". The doubled letter is not
    // undone, so "run" is not among the candidates.
    EXPECT_EQ(stems("running"), (V{"runn", "runne"}));
    // Taking the "s" off would leave an empty word, so no candidate is made.
    EXPECT_EQ(stems("s"), V{});
    EXPECT_EQ(stems("bigger"), (V{"bigg", "bigge"}));
}

// ---- headers ----------------------------------------------------------------

TEST(DictHeader, RefusalsSayWhatIsWrong) {
    orvell_testing::TempDir dir;
    // The refusals quote the header's full path, so the expected texts are built from it.
    const std::string ifo = (dir.path / "d" / "test.ifo").string();
    struct Case {
        std::string name;
        // Spoils one thing in a Builder that would otherwise write a good dictionary. The count,
        // exp, empty and size cases add their key a second time, after the good line from write(),
        // and the expected error quotes the added value.
        std::function<void(Builder&)> change;
        std::string error;
    } cases[] = {
        {"version", [](Builder& b) { b.version = "2.4.8"; },
         ifo +
             " has version=2.4.8, and this reader knows 2.4.2 and 3.0.0. The record layout differs between versions, so a "
             "version it has not been told about is refused rather than guessed at."},
        {"no type", [](Builder& b) { b.ifo_extra = ""; },
         ifo +
             " has sametypesequence=(absent), and this reader handles m only, which is one plain UTF-8 body per entry with "
             "no type byte. Anything else needs a per-field parser this reader does not have."},
        {"typed", [](Builder& b) { b.ifo_extra = "sametypesequence=tm\n"; },
         ifo +
             " has sametypesequence=tm, and this reader handles m only, which is one plain UTF-8 body per entry with no "
             "type byte. Anything else needs a per-field parser this reader does not have."},
        {"bits", [](Builder& b) { b.ifo_extra += "idxoffsetbits=48\n"; },
         ifo + " has idxoffsetbits=48. StarDict allows 32 or 64 and nothing else."},
        {"count", [](Builder& b) { b.ifo_extra += "wordcount=-3\n"; },
         ifo + " has wordcount=-3, which is not a number."},
        {"exp", [](Builder& b) { b.ifo_extra += "wordcount=1e3\n"; },
         ifo + " has wordcount=1e3, which is not a number."},
        {"empty", [](Builder& b) { b.ifo_extra += "wordcount=\n"; }, ifo + " has wordcount=, which is not a number."},
        {"size", [](Builder& b) { b.ifo_extra += "idxfilesize=ten\n"; },
         ifo +
             " has idxfilesize=ten, which is not a number, so there is no way to know how much of the index to read."},
    };
    for (const auto& c : cases) {
        // The folder is cleared so that each case is judged on the files it wrote itself.
        fs::remove_all(dir.path / "d");
        Builder b;
        b.entries = {{"a", "x"}};
        c.change(b);
        b.write(dir.path / "d");
        EXPECT_EQ(open_error(dir.path / "d"), c.error) << c.name;
    }

    // The first line: a carriage return is fine, a byte-order mark is not.
    fs::remove_all(dir.path / "d");
    Builder plain;
    plain.entries = {{"a", "x"}};
    plain.write(dir.path / "d");
    // Kept as the good header: the checks below change its first line, put bytes before it, and
    // later write it back.
    const std::string body = orvell_testing::slurp(ifo);
    // Only the first line is replaced, and the remaining lines keep their plain line feeds, so the
    // carriage return is the one difference from the good header.
    orvell_testing::spill(ifo, "StarDict's dict ifo file\r\n" + body.substr(body.find('\n') + 1));
    EXPECT_EQ(open_error(dir.path / "d"), "(opened)");
    orvell_testing::spill(ifo, "\xEF\xBB\xBF" + body);
    EXPECT_EQ(open_error(dir.path / "d"),
              ifo +
                  " does not begin with the line \"StarDict's dict ifo file\", so it is not "
                  "a StarDict header and this dictionary is not opened.");

    // No header, two headers, and a macOS shadow file beside the real one.
    fs::create_directories(dir.path / "none");
    // The folder exists but is empty, so the message is about the missing header and not about a
    // missing folder.
    EXPECT_EQ(open_error(dir.path / "none"),
              (dir.path / "none").string() + " holds no .ifo file, so there is no StarDict dictionary in it.");
    // Puts the good header back over the one with the byte-order mark. Without this the next check
    // would fail on the first line whatever the shadow file did.
    orvell_testing::spill(ifo, body);
    orvell_testing::put(dir.path / "d" / "._test.ifo", "junk");
    EXPECT_EQ(open_error(dir.path / "d"), "(opened)");
    // The shadow file is still in the folder at this point, and the message says 2 rather than 3,
    // so it is left out of the count as well.
    orvell_testing::put(dir.path / "d" / "other.ifo", body);
    EXPECT_EQ(open_error(dir.path / "d"),
              (dir.path / "d").string() +
                  " holds 2 .ifo files and this reader opens a directory with exactly one, because "
                  "the .idx and .dict are found by the .ifo's own name.");
}

// ---- look-ups ---------------------------------------------------------------

TEST(DictLookUp, FormsCaseAndRuns) {
    orvell_testing::TempDir dir;
    Builder b;
    // Only the last extension may be exchanged when the index and body are looked for. Cutting at
    // the first dot would look for "en.idx" instead of "en.words.v2.idx".
    b.base = "en.words.v2";  // dots inside the base name
    b.entries = {
        {"apple", "a fruit"}, {"Apple", "a company"}, {"study", "1. to learn\n2. a room"}, {"étude", "a study"}};
    // A leading plus sign is accepted in a count, unlike the minus sign and the exponent that the
    // header test shows refused.
    b.ifo_extra += "wordcount=+4\n";
    auto d = open(b.write(dir.path / "d"));
    ASSERT_EQ(*d.wordcount, 4u);

    // Capitals find the lower-case headword; only the first of a run answers.
    auto hit = d.look_up("APPLE");
    // Stops the test when nothing was found, since the lines below reach into the result.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->headword, "apple");
    // The form is the spelling that led to the hit, and the headword is the spelling in the index.
    // Here they differ only by case.
    EXPECT_EQ(hit->form, "APPLE");
    EXPECT_EQ(hit->senses.front().definition, "a fruit");

    // A plural in capitals finds the singular through a stem.
    hit = d.look_up("STUDIES");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->asked, "STUDIES");
    // Neither "studie" nor "studi" is in this index, so the third stem, "study", is the one that
    // answers. What the caller typed stays in asked.
    EXPECT_EQ(hit->form, "study");
    ASSERT_EQ(hit->senses.size(), 2u);
    EXPECT_EQ(hit->senses[1].definition, "a room");

    // Non-ASCII capitals are not folded.
    EXPECT_TRUE(d.look_up("étude"));
    // In UTF-8 "é" is C3 A9 and "É" is C3 89. Folding only the ASCII letters leaves these bytes
    // different, so the two words do not match.
    EXPECT_FALSE(d.look_up("Étude"));
    EXPECT_FALSE(d.look_up("pear"));
}

TEST(DictLookUp, IndexNotesAndFailuresAreLoggedOnce) {
    orvell_testing::TempDir dir;
    Builder b;
    // "word" then "Word" is backwards (raw bytes put the capital first);
    // "Word" then "word", and a repeat, are not.
    b.entries = {{"apple", "x"}, {"word", "w"}, {"Word", "W"}, {"Word", "W2"}, {"zero", ""}};
    // There are five entries, so the header and the index disagree by two.
    b.wordcount = 7;
    auto d = open(b.write(dir.path / "d"));
    const std::string idx = (dir.path / "d" / "test.idx").string();
    const std::string dict = (dir.path / "d" / "test.dict").string();
    // The index is read at the first look-up and not when the dictionary is opened, so both notes
    // about it come out inside this call. The word is still found in spite of them.
    const auto lines = said([&] { EXPECT_TRUE(d.look_up("apple")); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "velmar-reader: " + idx +
                            " is not sorted: \"word\" comes before \"Word\", which the index's own "
                            "order (g_ascii_strcasecmp, then raw bytes) says is backwards. Lookups may "
                            "miss words that are present.");
    EXPECT_EQ(lines[1], "velmar-reader: " + (dir.path / "d" / "test.ifo").string() + " says wordcount=7 but " + idx +
                            " holds 5 records. The records are what is searched, so the dictionary still opens and the "
                            "header is what is wrong.");
    // One line in all: the entry's own failure, with neither of the notes about the index said
    // again.
    EXPECT_EQ(said([&] { EXPECT_FALSE(d.look_up("zero")); }),
              std::vector<std::string>{"velmar-reader: the index says the entry for \"zero\" in " + dict +
                                       " is zero bytes long, so there is nothing to show."});

    // A short index stops the dictionary; the reason is logged once.
    Builder shorter;
    // This one record is 10 bytes long, so with the delta of 5 below the header declares 15.
    shorter.entries = {{"a", "x"}};
    shorter.idx_size_delta = 5;
    // Opens without complaint, because the size of the index is compared with the header only when
    // a look-up needs it.
    auto broken = open(shorter.write(dir.path / "short"));
    const std::string sidx = (dir.path / "short" / "test.idx").string();
    EXPECT_EQ(said([&] { EXPECT_FALSE(broken.look_up("a")); }),
              std::vector<std::string>{"velmar-reader: " + sidx + " is 10 bytes but " +
                                       (dir.path / "short" / "test.ifo").string() +
                                       " says idxfilesize=15, so the index is short by 5 bytes."});
    // The failure is remembered by the Dictionary, so asking again finds nothing and says nothing.
    EXPECT_TRUE(said([&] { EXPECT_FALSE(broken.look_up("a")); }).empty());

    // A longer index: the bytes past idxfilesize are ignored.
    Builder longer;
    longer.entries = {{"a", "x"}, {"b", "y"}};
    longer.idx_size_delta = -10;  // the second record lies beyond the size
    auto cut = open(longer.write(dir.path / "long"));
    EXPECT_TRUE(cut.look_up("a"));
    ASSERT_TRUE(cut.index());
    // Two records of 10 bytes are in the file, but the header declares 10 bytes, so one record is
    // read and "b" is unknown rather than an error.
    EXPECT_EQ(cut.index()->records(), 1u);
    EXPECT_FALSE(cut.look_up("b"));
}

TEST(DictLookUp, MismatchedIndexAndOversizedEntryAreRefused) {
    orvell_testing::TempDir dir;
    Builder b;
    b.entries = {{"a", "short"}, {"b", "text"}};
    auto folder = b.write(dir.path / "d");
    // Cut the body so that b's entry runs past its end.
    const fs::path dict = folder / "test.dict";
    // The index still gives "b" 4 bytes at offset 5, which would need a body of 9 bytes, and 5 are
    // left.
    orvell_testing::spill(dict, "short");
    auto d = open(folder);
    // The entry for "a" covers bytes 0 to 4 and still fits exactly. The mismatch is found entry by
    // entry, so it does not take the whole dictionary down.
    EXPECT_TRUE(d.look_up("a"));
    EXPECT_EQ(said([&] { EXPECT_FALSE(d.look_up("b")); }),
              std::vector<std::string>{"velmar-reader: the index says the entry for \"b\" is 4 bytes at offset 5 in " +
                                       dict.string() +
                                       ", which is only 5 bytes long. The index and the dictionary do not match."});

    // An entry that is not UTF-8.
    Builder bad;
    // The bad byte follows "o", "k" and a space, so it is byte 3 counted from zero, as the message
    // says.
    bad.entries = {{"a", "ok \xff"}};
    auto latin = open(bad.write(dir.path / "latin"));
    const auto lines = said([&] { EXPECT_FALSE(latin.look_up("a")); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("is not UTF-8 (invalid UTF-8 at byte 3), and sametypesequence=m says it should be."))
        << lines[0];
}

// An index is read whole at the first look-up, so its size is checked
// first: one past the bound (a sparse file of 2 GiB, or one byte over
// 64 MiB) is refused with the reason, logged once, without being read; one
// of exactly the bound is read (and refused here for what it holds).
TEST(DictLookUp, AnIndexPastTheBoundIsRefusedBeforeItIsRead) {
    orvell_testing::TempDir dir;
    struct Case {
        // Used both as the real length of the index file and as the idxfilesize in the header, so
        // the check for a short index has nothing to report.
        std::uint64_t size;
        // Whether the size is within the bound, so that the reader gets as far as the contents.
        bool read;
    };
    // The last size is written with ull because 2 shifted left by 30 does not fit in a 32-bit int.
    for (const Case c : {Case{kMaxIndexBytes, true}, Case{kMaxIndexBytes + 1, false}, Case{2ull << 30, false}}) {
        const fs::path folder = dir.path / std::to_string(c.size);
        fs::create_directories(folder);
        orvell_testing::put(folder / "big.ifo", "StarDict's dict ifo file\nversion=2.4.2\nwordcount=1\nidxfilesize=" +
                                                    std::to_string(c.size) + "\nsametypesequence=m\n");
        orvell_testing::put(folder / "big.dict", "text");
        {
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before it is resized.
            std::ofstream(folder / "big.idx", std::ios::binary).put('\0');
        }
        // The added part reads as zeros, so the index begins with a NUL. That is the empty
        // headword which the case of exactly the bound is refused for.
        fs::resize_file(folder / "big.idx", c.size);  // sparse: made at once
        auto d = open(folder);
        // Taken after the files are made and the dictionary opened, so that the difference covers
        // the look-up alone. ru_maxrss is the process's peak, which never goes down, and Linux
        // counts it in KB.
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const auto lines = said([&] { EXPECT_FALSE(d.look_up("word")); });
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const std::string idx = (folder / "big.idx").string();
        ASSERT_EQ(lines.size(), 1u) << c.size;
        if (c.read) {
            EXPECT_EQ(lines[0], "velmar-reader: " + idx +
                                    " has an empty headword at byte 0. An empty key cannot be found and would put the "
                                    "whole sorted order in doubt.");
        } else {
            EXPECT_EQ(lines[0], "velmar-reader: " + (folder / "big.ifo").string() + " says idxfilesize=" +
                                    std::to_string(c.size) + ", more than the 67108864 bytes (64 MiB) an index may " +
                                    "have here, so " + idx + " is not read and the dictionary answers nothing.");
            // Nothing of it was held (the peak grew by less than 16 MiB).
            EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << c.size;
        }
        // A second look-up must stay silent in all three cases, whether the index was read or not.
        EXPECT_TRUE(said([&] { EXPECT_FALSE(d.look_up("word")); }).empty()) << "logged once";
    }
}

TEST(DictLookUp, SixtyFourBitOffsets) {
    orvell_testing::TempDir dir;
    Builder b;
    b.offset_bits = 64;
    b.entries = {{"alpha", "first"}, {"beta", "second"}};
    auto d = open(b.write(dir.path / "d"));
    // The second entry is asked for because its offset is not zero: "first" is 5 bytes, so "beta"
    // starts at 5. Its number fields take 12 bytes instead of 8, and a reader that took the offset
    // for 32 bits would see 0.
    auto hit = d.look_up("beta");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->senses.front().definition, "second");
}

TEST(DictZipBody, EntriesAcrossChunksAndTheShortLastChunk) {
    if (!orvell_testing::have("dictzip")) GTEST_SKIP() << "dictzip is not installed";
    orvell_testing::TempDir dir;
    // Entries long enough that some straddle dictzip's chunk borders.
    Builder b;
    for (int i = 0; i < 400; ++i) {
        char word[16];
        // The zeros in front keep the words in byte order: without them "w10" would sort before
        // "w9" and the index would be out of order.
        std::snprintf(word, sizeof word, "w%04d", i);
        // Each text is 906 + i bytes long, about 442,000 in all, and neighbours are filled with
        // different letters. An offset that is wrong by an entry or a few bytes therefore gives a
        // different text.
        b.entries.push_back({word, std::string(word) + " " + std::string(900 + i, static_cast<char>('a' + i % 26))});
    }
    auto folder = b.write(dir.path / "d");
    // dictzip puts test.dict.dz in the place of test.dict, so no plain body is left to answer
    // from.
    ASSERT_TRUE(orvell_testing::run("dictzip " + orvell_testing::sh((folder / "test.dict").string())));
    ASSERT_TRUE(fs::exists(folder / "test.dict.dz"));
    auto d = open(folder);
    ASSERT_TRUE(d.index());
    // Throws when the body was opened as anything but a DictZip, so the test cannot pass by way of
    // a plain file.
    const auto& zip = std::get<DictZip>(d.index()->body);
    ASSERT_GT(zip.offsets.size(), 2u);
    // Asking for every entry covers those that cross a chunk border as well as the last one, which
    // ends in the final, shorter chunk.
    for (const auto& [word, text] : b.entries) {
        auto hit = d.look_up(word);
        ASSERT_TRUE(hit) << word;
        EXPECT_EQ(hit->senses.front().definition, text) << word;
    }
}

TEST(DictZipBody, HeaderRefusals) {
    orvell_testing::TempDir dir;
    Builder b;
    b.entries = {{"a", "x"}};
    auto folder = b.write(dir.path / "d");
    // The plain test.dict from write() stays beside this file, yet the expected errors are all
    // about the .dz, so the compressed body is the one taken when both are there.
    const fs::path dz = folder / "test.dict.dz";
    const std::string p = dz.string();
    // Makes the ten fixed bytes of a gzip header, then the length of the extra field with its low
    // byte first, then the field itself. Flag 0x04 says that an extra field is present.
    auto gzip = [](std::string extra, unsigned char flags = 0x04) {
        std::string h = {'\x1f', '\x8b', '\x08', static_cast<char>(flags), 0, 0, 0, 0, 0, 3};
        h += static_cast<char>(extra.size() & 0xff);
        h += static_cast<char>(extra.size() >> 8);
        return h + extra;
    };
    // Makes dictzip's RA subfield: two letters, a length, the version, the chunk length and the
    // chunk count, each number with its low byte first. The length is given apart from the count
    // so that the two can contradict each other.
    auto ra = [](std::uint16_t ver, std::uint16_t chlen, std::uint16_t count, std::uint16_t len) {
        std::string s = {'R',
                         'A',
                         static_cast<char>(len & 0xff),
                         static_cast<char>(len >> 8),
                         static_cast<char>(ver & 0xff),
                         static_cast<char>(ver >> 8),
                         static_cast<char>(chlen & 0xff),
                         static_cast<char>(chlen >> 8),
                         static_cast<char>(count & 0xff),
                         static_cast<char>(count >> 8)};
        // Fills the table with zeros up to the declared length. With a length of 8, the three
        // numbers take 6 bytes and 2 are left, room for one chunk size, which is why a count of 5
        // is refused.
        s.resize(4 + len, '\0');
        return s;
    };
    struct Case {
        // The XY subfields are given with a length of 4 because they hold a zero byte, which would
        // otherwise end the string early. In the last case 0x0c is 0x04 and 0x08 together, an
        // extra field and a file name, and the name has no closing NUL.
        std::string bytes, error;
    } cases[] = {
        {"PK\x03\x04 not gzip at all",
         p + " does not begin with gzip's own two bytes, so it is not the compressed body its name says it is."},
        {gzip("", 0x00),
         p + " is gzip but carries no extra field, so it is not dictzip: there is no table of chunks to seek "
             "by. Decompress it beside the .ifo as a plain .dict."},
        {gzip(std::string("XY\x10\x00", 4)),
         p + " has a gzip subfield claiming 16 bytes with only 0 left in the extra field."},
        {gzip(std::string("XY\x00\x00", 4)),
         p + " is gzip with an extra field but no RA subfield, which is the chunk table dictzip is. "
             "Without it the body cannot be seeked."},
        {gzip(ra(2, 100, 1, 8)), p + "'s chunk table says version 2, and dictzip has defined 1 only."},
        {gzip(ra(1, 0, 1, 8)),
         p + "'s chunk table says 1 chunks of 0 bytes, and neither can be zero in a file that holds anything."},
        {gzip(ra(1, 100, 5, 8)), p + "'s chunk table declares 5 chunks and carries room for 1."},
        {gzip(ra(1, 100, 1, 8), 0x0c) + "name-without-end",
         p + " ends inside the original file name in its gzip header: the file ends early"},
    };
    for (const auto& c : cases) {
        orvell_testing::spill(dz, c.bytes);
        // A new Dictionary is opened for each case, since a failed index is remembered. Opening
        // works every time, and the refusal comes from index().
        auto d = open(folder);
        ASSERT_FALSE(d.index());
        EXPECT_EQ(d.index().error().text(), c.error);
    }
}

// ---- the shelf ----------------------------------------------------------------

TEST(DictShelf, LanguagesFromHeaders) {
    // Sets the header's fields directly, so no files are needed to try how they are weighed
    // against each other.
    auto of = [](std::string lang, std::string bookname = "", std::string from = "", std::string to = "") {
        Dictionary d;
        d.lang = lang;
        d.bookname = bookname;
        d.langfrom = from;
        d.langto = to;
        return Languages::of(d).label();
    };
    EXPECT_EQ(of("en-GB"), "English");
    // The second part counts as a target language here, while in "en-GB" above and "ru_RU" below
    // it is a region and adds nothing to the label.
    EXPECT_EQ(of("en-fr"), "English to French");
    // "Deutsch" is not recognised, and a pair with one unknown side gives no label at all, not
    // even the side that is known.
    EXPECT_EQ(of("", "", "English", "Deutsch"), "");
    // With no language keys the title is searched for a pair, split here at an en dash and further
    // down at an arrow. A title that names no languages gives an empty label.
    EXPECT_EQ(of("", "English \u2013 German dictionary"), "English to German");
    EXPECT_EQ(of("", "Jargon File"), "");
    EXPECT_EQ(of("Eng."), "");
    EXPECT_EQ(of("", "", "fr", "english"), "French to English");
    EXPECT_EQ(of("ru_RU"), "Russian");
    EXPECT_EQ(of("", "de->en"), "German to English");
    EXPECT_EQ(language_code(" French. "), "fr");
    // A code without a known name stands for itself, so something can still be shown.
    EXPECT_EQ(language_name("xx"), "xx");
    // Spaces are trimmed, the part before the underscore is kept, and it is put in lower case.
    EXPECT_EQ(primary_subtag(" PT_br "), "pt");
}

TEST(DictShelf, OrderSwitchesAndProblems) {
    orvell_testing::TempDir dir;
    Builder sys;
    sys.entries = {{"word", "system sense"}};
    sys.ifo_extra += "bookname=WordNet\nlang=en\n";
    sys.write(dir.path / "system");
    Builder fr;
    fr.entries = {{"word", "mot"}};
    fr.ifo_extra += "bookname= \nlang=fr-en\n";
    fr.write(dir.path / "card" / "b");
    Builder en;
    en.entries = {{"word", "card sense"}};
    en.ifo_extra += "bookname=Card English\nlang=en\n";
    // Written after "b" but expected before it below, so the shelf does not depend on the order in
    // which the folders were made.
    en.write(dir.path / "card" / "a");
    fs::create_directories(dir.path / "card" / "c-empty");
    orvell_testing::put(dir.path / "card" / "stray.txt", "not a folder");

    // The list in the last argument names the folders that are switched off. They are still opened
    // and listed, only not enabled.
    auto [installed, problems] = Shelf::open_reporting(dir.path / "system", dir.path / "card", {"a"});
    // The empty folder becomes a problem and the stray file is passed over in silence, which
    // leaves the system dictionary and two from the card.
    ASSERT_EQ(installed.size(), 3u);
    EXPECT_EQ(installed[0].name, "WordNet");
    EXPECT_TRUE(installed[0].system);
    EXPECT_EQ(installed[1].folder, "a");
    EXPECT_FALSE(installed[1].enabled);
    EXPECT_EQ(installed[2].name, "b");  // an empty bookname gives the folder
    EXPECT_EQ(installed[2].languages.label(), "French to English");
    EXPECT_EQ(problems, std::vector<std::string>{(dir.path / "card" / "c-empty").string() +
                                                 " holds no .ifo file, so there is no StarDict dictionary in it."});

    Shelf shelf;
    // From here the checks go through the shelf, since installed has been moved from. The numbers
    // that order() gives are positions in this list.
    shelf.installed = std::move(installed);
    // Only the language part of "fr-CA" counts, so the French dictionary moves ahead of the system
    // one. Position 1 is missing because "a" is switched off.
    EXPECT_EQ(shelf.order("fr-CA"), (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(shelf.order(""), (std::vector<std::size_t>{0, 2}));
    auto answers = shelf.look_up("Word", "fr");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].name, "b");
    EXPECT_EQ(answers[1].hit.senses.front().definition, "system sense");
    // The switched-off dictionary was never asked, so never indexed.
    EXPECT_EQ(shelf.toggle("a"), true);
    // The answer is the state after the switch: "a" was off and is now on, "b" was on and is now
    // off.
    EXPECT_EQ(shelf.toggle("b"), false);
    EXPECT_FALSE(shelf.toggle("nowhere"));
    EXPECT_EQ(shelf.switched_off(), std::vector<std::string>{"b"});
    // The settings page's rows follow the shelf and its switches.
    using velmar_reader::view::Shelved;
    EXPECT_EQ(Shelved::of(shelf.installed), (std::vector<Shelved>{{"system", "WordNet", "English", true},
                                                                  {"a", "Card English", "English", true},
                                                                  {"b", "b", "French to English", false}}));
    // The system dictionary and "a" both answer now, and "b" holds the word too but is switched
    // off.
    EXPECT_EQ(shelf.look_up("word", "en").size(), 2u);
}

// ---- real dictionaries ------------------------------------------------------------

namespace {

// sdcv's text of an exact look-up, or nothing when it found nothing.
std::optional<std::string> sdcv(const fs::path& data, const std::string& word) {
    // -n keeps sdcv from asking questions, and -e stops it from offering similar words, which
    // would look like a hit where ours finds none.
    auto out = orvell_testing::run("sdcv --data-dir " + orvell_testing::sh(data.string()) + " -n -e --utf8-output " +
                                   orvell_testing::sh(word) + " 2>/dev/null");
    if (!out) return std::nullopt;
    // "Found 1 items, similar to W.\n-->book\n-->headword\n\n" then the text.
    std::size_t at = out->find("Found ");
    if (at == std::string::npos) return std::nullopt;
    // Steps over the four line ends of the heading, the empty line included, so that the entry's
    // own text is what is left.
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = out->find('\n', at) + 1;
    return out->substr(at);
}

// A dictd database as the tab file StarDict's converter reads: headword, a
// tab, and the text with its line ends written as \n.
constexpr const char* kDictdToTab = R"(
import sys
B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
def num(s):
    n = 0
    for c in s: n = n * 64 + B64.index(c)
    return n
index, body, out = sys.argv[1:4]
data = open(body, 'rb').read()
with open(out, 'w', encoding='utf-8') as f:
    for line in open(index, encoding='utf-8'):
        word, off, size = line.rstrip('\n').split('\t')[:3]
        if word.startswith('00database'): continue
        text = data[num(off):num(off) + num(size)].decode('utf-8', 'replace').strip('\n')
        f.write(word + '\t' + text.replace('\\', '\\\\').replace('\n', '\\n') + '\n')
)";

}  // namespace

TEST(DictReal, DebianDictdDatabasesAnswerAsSdcvDoes) {
    const fs::path tool = "/usr/lib/stardict-tools/tabfile";
    if (!fs::exists(tool) || !orvell_testing::have("sdcv") || !fs::exists("/usr/share/dictd/jargon.index") ||
        !fs::exists("/usr/share/dictd/devil.index")) {
        GTEST_SKIP() << "stardict-tools, sdcv, dict-jargon or dict-devil is not installed";
    }
    orvell_testing::TempDir dir;
    const fs::path script = dir.file("dictd2tab.py", kDictdToTab);
    for (const std::string db : {"jargon", "devil"}) {
        // The same converted dictionary is tried twice, once with its compressed body and once
        // unpacked, with work holding what the tools leave behind.
        const fs::path work = dir.path / (db + "-work"), zipped = dir.path / (db + "-dz"),
                       plain = dir.path / (db + "-plain");
        fs::create_directories(work);
        const std::string w = orvell_testing::sh(work.string());
        // The database is unpacked first because the offsets in its index count bytes of the plain
        // text. The script then writes the tab file, and tabfile turns that into the three files
        // copied below.
        ASSERT_TRUE(orvell_testing::run("cd " + w + " && dictzip -dc /usr/share/dictd/" + db + ".dict.dz > body && " +
                                        orvell_testing::kPython + " " + orvell_testing::sh(script.string()) +
                                        " /usr/share/dictd/" + db + ".index body " + db + ".txt && " + tool.string() +
                                        " " + db + ".txt >/dev/null 2>&1"));
        fs::create_directories(zipped);
        fs::create_directories(plain);
        for (const std::string ext : {".ifo", ".idx", ".dict.dz"}) {
            fs::copy_file(work / (db + ext), zipped / (db + ext));
            fs::copy_file(work / (db + ext), plain / (db + ext));
        }
        // Leaves a plain .dict in place of the .dz, so the second pass goes through the other kind
        // of body.
        ASSERT_TRUE(orvell_testing::run("dictzip -d " + orvell_testing::sh((plain / (db + ".dict.dz")).string())));

        for (const fs::path& folder : {zipped, plain}) {
            auto d = open(folder);
            ASSERT_TRUE(d.index()) << (d.index() ? "" : d.index().error().text());
            // Every 37th headword of the index, asked as written.
            const auto& idx = *d.index();
            int compared = 0;
            // Each word compared starts an sdcv process of its own, so a sample is taken across
            // the whole index instead of every record.
            for (std::size_t r = 0; r < idx.records(); r += 37) {
                // The headword ends at its NUL in the index, so the string stops there without
                // needing a length.
                const std::string word(idx.bytes.data() + idx.starts[r]);
                if (word.starts_with('-')) continue;  // sdcv would take it for an option
                const auto theirs = sdcv(folder, word);
                const auto ours = d.look_up(word);
                // Missing a word is allowed only when sdcv misses it too.
                ASSERT_EQ(theirs.has_value(), ours.has_value()) << db << " " << word;
                if (!ours) continue;
                // The same entry text gives the same senses (sdcv adds a
                // line end, which the senses do not show).
                EXPECT_EQ(parse_body(word, *theirs).second, ours->senses) << db << " " << word;
                ++compared;
            }
            // Guards against a loop that passes because nearly every word was skipped or found by
            // neither side.
            EXPECT_GT(compared, 10) << db;
        }
    }
}
