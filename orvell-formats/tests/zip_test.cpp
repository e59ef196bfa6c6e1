/*
 * Checks a zip reader and its inflater on input from zip, dictzip and Python, and on archives and
 * deflate streams put together here byte by byte or bit by bit. Crafted archives start as Member
 * values, pass through build_zip or build_zip64, may be patched at known offsets, and are written
 * to the test's temporary directory. They are then opened and their members read back, to compare
 * the contents or the wording of the error. Work that needs an outside tool is skipped when the
 * tool is missing.
 */
#include "orvell_formats/zip.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "codec_tools.h"
#include "orvell_platform/fd.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace zip = orvell_formats::zip;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

using orvell_testing::have;
using orvell_testing::kPython;

// The tests that call zlib_deflate check this first and skip, since without Python that helper
// records a failure and returns an empty string.
bool have_python() { return have(kPython); }

// Raw deflate of data by zlib, through Python (level, strategy and an
// optional sync flush at the end instead of a final block).
std::string zlib_deflate(const TempDir& dir, const std::string& data, int level = 6, bool sync_only = false,
                         int strategy = 0) {
    // The input and the script have fixed names in dir, so a test must not keep files of its own
    // under plain or deflate.py, and each call takes those names over from the last.
    spill(dir / "plain", data);
    // Negative window bits make zlib leave out its own header and checksum, so the output is the
    // bare deflate stream that a zip member holds. The 9 after them is the memory level.
    std::string script =
        "import sys,zlib\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "c=zlib.compressobj(" +
        std::to_string(level) + ",zlib.DEFLATED,-15,9," + std::to_string(strategy) +
        ")\n"
        "o=c.compress(d)+c.flush(" +
        (sync_only ? "zlib.Z_SYNC_FLUSH" : "zlib.Z_FINISH") +
        ")\n"
        "sys.stdout.buffer.write(o)\n";
    spill(dir / "deflate.py", script);
    auto out = run(std::string(kPython) + " " + sh((dir / "deflate.py").string()) + " " + sh((dir / "plain").string()));
    // An ASSERT cannot be used here because it returns without a value and this function returns a
    // string. A failed run is therefore recorded, and the caller goes on with an empty stream.
    EXPECT_TRUE(out.has_value());
    return out.value_or("");
}

// Text that compresses with a mix of literals and matches.
std::string prose(std::size_t n, unsigned seed) {
    // The list has 16 entries, the number the modulo below picks from; a change to one needs a
    // change to the other.
    static const char* words[] = {"the ",   "reader ", "turns ", "a ",        "page ", "of ",   "an ", "old ",
                                  "book, ", "and ",    "ink ",   "settles\n", "Zeta ", "1984 ", "é ",  "ß "};
    // The output of mt19937 is fixed by the C++ standard, so the same n and seed give the same
    // text again. Tests lean on this when they call prose a second time to get the expected
    // contents.
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += words[rng() % 16];
    // The loop stops at or past n, so this trims to exactly n bytes. The cut may fall inside a
    // word or inside a two-byte letter, so the result is to be treated as bytes and not as valid
    // UTF-8.
    s.resize(n);
    return s;
}

// Deflate bits, least significant first; Huffman codes go most significant
// bit first, as RFC 1951 packs them.
struct BitWriter {
    std::string out;
    // Holds the n bits not yet written out, the oldest in bit 0. Between calls n stays within 0 to
    // 7, because the eighth bit moves the byte to out.
    std::uint32_t acc = 0;
    int n = 0;
    // For header fields and extra bits, lowest bit first: put(1, 1) and then put(1, 2) send 1, 1,
    // 0, which leaves 3 in acc.
    void put(std::uint32_t v, int bits) {
        for (int i = 0; i < bits; ++i) bit((v >> i) & 1);
    }
    // For Huffman codes, highest bit first: code(0b1110, 4) sends 1, 1, 1, 0. Swapping put and
    // code still writes the right number of bits, but a different symbol.
    void code(std::uint32_t c, int len) {
        for (int i = len - 1; i >= 0; --i) bit((c >> i) & 1);
    }
    // b must be 0 or 1, as a larger value would spill into the places of later bits.
    void bit(int b) {
        acc |= std::uint32_t(b) << n;
        if (++n == 8) {
            out.push_back(static_cast<char>(acc));
            acc = 0;
            n = 0;
        }
    }
    // Fills the last byte up with zero bits, and adds no byte when the bits already end on a
    // boundary. Only the pending bits are cleared, not out, so anything put afterwards would
    // follow on from the next whole byte.
    std::string done() {
        if (n) out.push_back(static_cast<char>(acc));
        n = 0;
        acc = 0;
        return out;
    }
};

// A minimal archive writer for the malformed cases the real tools never make.
struct Member {
    std::string name;
    std::string data;  // as stored in the archive
    // 0 means stored and 8 deflated. The builders copy the number into the headers and never
    // compress, so data must already be in the form that method names.
    std::uint16_t method = 0;
    // Goes into the central directory, while the compressed size there is taken from data. Setting
    // it apart from the real length makes the catalogue disagree with the contents.
    std::uint32_t size = 0;  // declared uncompressed size
    // Taken over the uncompressed bytes, so for a deflated member it cannot be computed from data.
    std::uint32_t crc = 0;
    std::uint16_t flags = 0;
    std::uint32_t local_size = 0;  // what the local header claims
};

// Zip fields are little-endian. Bits above the sixteenth are dropped without a sign, so a length
// passed in must be at most 65535.
void le16(std::string& s, std::uint32_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char((v >> 8) & 0xFF));
}
void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}

// A member whose headers all agree with its contents; the tests that want a disagreement change
// one field afterwards.
Member stored(std::string name, std::string data) {
    Member m;
    m.name = std::move(name);
    m.size = static_cast<std::uint32_t>(data.size());
    // The size and the CRC have to be taken before data is moved into the member below, as the
    // string's contents cannot be relied on after the move.
    m.crc = zip::crc32(data);
    m.local_size = m.size;
    m.data = std::move(data);
    return m;
}

// Lays out the local headers with their data, then the central directory, then the end record and
// the comment. Nothing checks the members for consistency, which is what lets a test write a
// contradiction. An empty list gives the 22-byte end record alone.
std::string build_zip(const std::vector<Member>& members, const std::string& comment = "") {
    std::string body, dir;
    for (const Member& m : members) {
        // Where this member's local header will start, so it must be read before the header is
        // added to body. It goes into the directory entry further down.
        const auto offset = static_cast<std::uint32_t>(body.size());
        body += "PK\x03\x04";
        le16(body, 20);
        le16(body, m.flags);
        le16(body, m.method);
        // Time and date, left at zero.
        le32(body, 0);
        le32(body, m.crc);
        // Both sizes in the local header, compressed and uncompressed, come from local_size, so a
        // test can make this header contradict the directory without touching the directory.
        le32(body, m.local_size);
        le32(body, m.local_size);
        le16(body, static_cast<std::uint32_t>(m.name.size()));
        le16(body, 0);
        body += m.name;
        body += m.data;
        dir += "PK\x01\x02";
        le16(dir, 20);
        le16(dir, 20);
        le16(dir, m.flags);
        le16(dir, m.method);
        le32(dir, 0);
        le32(dir, m.crc);
        // The compressed size is the real length of the data. A test that needs a false one
        // patches it in the finished bytes, 20 bytes into the directory header.
        le32(dir, static_cast<std::uint32_t>(m.data.size()));
        le32(dir, m.size);
        le16(dir, static_cast<std::uint32_t>(m.name.size()));
        // Zeros from here to the offset: no extra field, no entry comment, first disk, no
        // attributes. The fixed part of the entry comes to 46 bytes and that of the local header
        // to 30, figures the tests use to work out positions.
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, offset);
        dir += m.name;
    }
    std::string out = body + dir;
    // The end record is 22 bytes before its comment, so in an archive without one it starts at
    // size() - 22. Counted from there, the tests patch the disk number at 4, the two counts at 8
    // and 10, and the directory's offset at 16.
    out += "PK\x05\x06";
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<std::uint32_t>(members.size()));
    le16(out, static_cast<std::uint32_t>(members.size()));
    le32(out, static_cast<std::uint32_t>(dir.size()));
    // The directory follows the bodies directly and nothing stands before them, so the length of
    // body is also the directory's offset.
    le32(out, static_cast<std::uint32_t>(body.size()));
    le16(out, static_cast<std::uint32_t>(comment.size()));
    return out + comment;
}

// The same members as a zip64 archive: every size and offset of the
// directory in its zip64 extra field, and an end record whose fields all
// defer to a zip64 end record. The parts of it that lead the way can be
// left out or told to claim more, for the damaged cases.
struct Zip64 {
    // Turning one of these off leaves out only that structure. The markers that point to it are
    // still written, and that is what makes the archive damaged.
    bool locator = true, record = true, extra = true;
    // Zero stands for the true value in both of these fields, so a claim of zero cannot be made
    // with them.
    std::uint64_t claimed_size = 0;    // of every member, when not its own
    std::uint64_t directory_size = 0;  // of the zip64 record, when not the directory's
};

void le64(std::string& s, std::uint64_t v) {
    le32(s, static_cast<std::uint32_t>(v));
    le32(s, static_cast<std::uint32_t>(v >> 32));
}

// Follows the order of build_zip, with a zip64 end record and its locator put between the
// directory and the ordinary end record.
std::string build_zip64(const std::vector<Member>& members, const Zip64& how = {}) {
    std::string body, dir;
    for (const Member& m : members) {
        const std::uint64_t offset = body.size();
        body += "PK\x03\x04";
        le16(body, 45);
        le16(body, m.flags);
        le16(body, m.method);
        le32(body, 0);
        le32(body, m.crc);
        // The local header keeps real 32-bit sizes and has no zip64 field of its own; only the
        // directory defers.
        le32(body, static_cast<std::uint32_t>(m.data.size()));
        le32(body, m.local_size);
        le16(body, static_cast<std::uint32_t>(m.name.size()));
        le16(body, 0);
        body += m.name + m.data;
        std::string extra;
        if (how.extra) {
            // Field id 1 with 24 bytes of content, three 64-bit values. The format fixes their
            // order as uncompressed size, compressed size, offset, and a value belongs here only
            // when its 32-bit field is filled with ones, as the three below are. With the four
            // bytes of id and length, the field takes 28.
            le16(extra, 1);
            le16(extra, 24);
            le64(extra, how.claimed_size ? how.claimed_size : m.size);
            le64(extra, m.data.size());
            le64(extra, offset);
        }
        dir += "PK\x01\x02";
        le16(dir, 45);
        le16(dir, 45);
        le16(dir, m.flags);
        le16(dir, m.method);
        le32(dir, 0);
        le32(dir, m.crc);
        // All ones sends a reader to the extra field for the value. This is written even when the
        // extra field was left out.
        le32(dir, 0xFFFFFFFF);
        le32(dir, 0xFFFFFFFF);
        le16(dir, static_cast<std::uint32_t>(m.name.size()));
        le16(dir, static_cast<std::uint32_t>(extra.size()));
        le16(dir, 0);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, 0xFFFFFFFF);
        dir += m.name + extra;
    }
    std::string out = body + dir;
    // Taken before the record is added, and used by the locator even if no record follows. In that
    // case it is the position of the locator itself, so there is no room for a record in front of
    // it.
    const std::uint64_t record_at = out.size();
    if (how.record) {
        out += "PK\x06\x06";
        // The record's size field does not count its signature or itself: 56 bytes in full less 12
        // is 44.
        le64(out, 44);
        le16(out, 45);
        le16(out, 45);
        le32(out, 0);
        le32(out, 0);
        le64(out, members.size());
        le64(out, members.size());
        le64(out, how.directory_size ? how.directory_size : dir.size());
        le64(out, body.size());
    }
    if (how.locator) {
        // The locator is 20 bytes long: signature, disk number, the 64-bit position of the record,
        // and the number of disks. A test below counts back over it to change the position.
        out += "PK\x06\x07";
        le32(out, 0);
        le64(out, record_at);
        le32(out, 1);
    }
    out += "PK\x05\x06";
    // The disk numbers, counts, size and offset are filled with ones, so nothing in this record
    // can be used without the zip64 one.
    le16(out, 0xFFFF);
    le16(out, 0xFFFF);
    le16(out, 0xFFFF);
    le16(out, 0xFFFF);
    le32(out, 0xFFFFFFFF);
    le32(out, 0xFFFFFFFF);
    le16(out, 0);
    return out;
}

// Opens path and reads every member, comparing with the expected contents.
void expect_members(const std::filesystem::path& path, const std::map<std::string, std::string>& expected) {
    auto archive = zip::Archive::open(path);
    ASSERT_TRUE(archive.has_value()) << archive.error().message;
    // Keyed by name, so if an archive held a name twice the later member would replace the earlier
    // one in the comparison.
    std::map<std::string, std::string> got;
    for (const zip::Entry& e : archive->entries()) {
        if (!e.name.empty() && e.name.back() == '/') continue;  // folders
        auto bytes = zip::Archive::read(path, e);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
        got[e.name] = *bytes;
    }
    // The count catches members that should not be there, which the loop below, going by the
    // expected names, would not notice.
    EXPECT_EQ(got.size(), expected.size()) << path;
    for (const auto& [name, data] : expected) {
        // Has to come before got[name], since indexing a map with a missing name would add an
        // empty member and could match an expected empty file.
        ASSERT_TRUE(got.count(name)) << name << " missing from " << path;
        // Comparing inside EXPECT_TRUE keeps the contents out of a failure message; EXPECT_EQ
        // would print both strings, and some of them are 200,000 bytes long.
        EXPECT_TRUE(got[name] == data) << name << " differs in " << path;
    }
}

// GoogleTest makes a new fixture object for each test, so the tests have a directory member of
// their own and can use file names without regard to one another.
class ZipFiles : public ::testing::Test {
protected:
    TempDir dir;
    // The path as text, both for command lines and as the start of the expected error sentences.
    std::string P(const std::string& name) { return (dir / name).string(); }
    std::filesystem::path put(const std::string& name, const std::string& bytes) {
        spill(dir / name, bytes);
        return dir / name;
    }
};

// ---- archives made by real tools ----------------------------------------

TEST_F(ZipFiles, ReadsWhatInfoZipWrites) {
    if (!have("zip")) GTEST_SKIP() << "zip is not installed";
    std::filesystem::create_directories(dir / "src" / "OEBPS");
    // One short text, one that compresses well, one of random bytes that hardly compresses, and
    // one that is empty, so the levels below meet quite different data.
    const std::map<std::string, std::string> files = {
        {"mimetype", "application/epub+zip"},
        {"OEBPS/chapter.xhtml", prose(200000, 1)},
        {"OEBPS/noise.bin", codec_tools::random_bytes(70000, 2)},
        {"empty.txt", ""},
    };
    for (const auto& [name, data] : files) spill(dir / "src" / name, data);
    const std::string src = sh((dir / "src").string());
    const std::string names = "mimetype OEBPS/chapter.xhtml OEBPS/noise.bin empty.txt";
    // Stored, fastest, best, and an archive comment.
    ASSERT_TRUE(run("cd " + src + " && zip -q -0 -X ../stored.zip " + names));
    ASSERT_TRUE(run("cd " + src + " && zip -q -1 -X ../fast.zip " + names));
    ASSERT_TRUE(run("cd " + src + " && zip -q -9 -X ../best.zip " + names));
    // Without -X, Info-ZIP may add extra fields for times and owners to the entries, which the
    // reader has to step over. The comment contains the letters PK, with which an end record's
    // signature begins.
    ASSERT_TRUE(run("cd " + src + " && zip -q -9 ../commented.zip " + names +
                    " && echo 'a comment PK' | zip -q -z ../commented.zip"));
    for (const char* z : {"stored.zip", "fast.zip", "best.zip", "commented.zip"}) expect_members(dir / z, files);

    // Streamed from a pipe: sizes and CRC come in a data descriptor after the
    // data (with and without the zip64 end records zip adds for pipes).
    const std::string piped = prose(50000, 3);
    spill(dir / "piped.txt", piped);
    ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q stream.zip - < piped.txt"));
    ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q -fz- stream32.zip - < piped.txt"));
    // Info-ZIP gives a member read from standard input the name "-".
    expect_members(dir / "stream.zip", {{"-", piped}});
    expect_members(dir / "stream32.zip", {{"-", piped}});
}

// zip64 as the tools write it: Info-ZIP's forced zip64 (the end record
// defers its offset, each entry its size), Python's zipfile past its limits
// (each entry defers every size and offset, with a zip64 end record the end
// record does not defer to), and an archive whose end record defers every
// field.
TEST_F(ZipFiles, ReadsZip64Archives) {
    const std::map<std::string, std::string> files = {
        {"mimetype", "application/epub+zip"},
        {"OEBPS/chapter.xhtml", prose(60000, 21)},
        {"OEBPS/noise.bin", codec_tools::random_bytes(9000, 22)},
    };
    std::filesystem::create_directories(dir / "src" / "OEBPS");
    for (const auto& [name, data] : files) spill(dir / "src" / name, data);
    if (have("zip")) {
        ASSERT_TRUE(run("cd " + sh((dir / "src").string()) +
                        " && zip -q -X -fz ../forced.zip mimetype OEBPS/chapter.xhtml OEBPS/noise.bin"));
        const std::string forced = slurp(dir / "forced.zip");
        // If zip wrote an ordinary archive instead, the comparison below would still pass and show
        // nothing about zip64.
        ASSERT_NE(forced.find("PK\x06\x06"), std::string::npos) << "zip wrote no zip64 end record";
        expect_members(dir / "forced.zip", files);
    }
    if (have_python()) {
        // With its limits set to zero, zipfile takes these small files for ones too large for the
        // 32-bit fields, so no multi-gigabyte file is needed.
        spill(dir / "mk64.py",
              "import sys,zipfile\n"
              "zipfile.ZIP64_LIMIT=0\n"
              "zipfile.ZIP_FILECOUNT_LIMIT=0\n"
              "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
              "  for n in sys.argv[2:]: z.write(n,n)\n");
        ASSERT_TRUE(run("cd " + sh((dir / "src").string()) + " && " + kPython + " ../mk64.py ../python64.zip " +
                        "mimetype OEBPS/chapter.xhtml OEBPS/noise.bin"));
        expect_members(dir / "python64.zip", files);
    }
    const std::string text = prose(3000, 23);
    auto path = put("deferred.zip", build_zip64({stored("a.txt", text), stored("b.txt", "bee")}));
    auto a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_EQ(a->entries().size(), 2u);
    // The second member starts after the first one's header, name and data: 30 + 5 + 3000 = 3035.
    // A reader that left the marker in place would report 4294967295.
    EXPECT_EQ(a->entries()[1].offset, 30 + 5 + text.size());
    expect_members(path, {{"a.txt", text}, {"b.txt", "bee"}});
    // A member that says it inflates to terabytes is refused by its size,
    // before anything of it is read or inflated.
    path = put("claims.zip", build_zip64({stored("a.txt", text)}, {.claimed_size = 5ull << 40}));
    a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value()) << a.error().message;
    EXPECT_EQ(a->entries()[0].size, 5ull << 40);
    auto bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message,
              P("claims.zip") + ": the member a.txt claims " + std::to_string(5ull << 40) +
                  " bytes when uncompressed, which is more than this device can hold in memory.");
}

// The archive with its zip64 end record's signature worn away.
std::string unsigned_record(std::string z) {
    // Changes the fourth byte, after "PK" and the first 6. The locator's signature differs from
    // the record's in that byte only, so the search must look for all four. z must contain a
    // record, or the search result is no position at all.
    z[z.find("PK\x06\x06") + 3] = 'X';
    return z;
}

// A zip64 marker that leads nowhere is a damaged archive, said as such.
TEST_F(ZipFiles, RefusesZip64RecordsThatLeadNowhere) {
    // This member gives 38 bytes of body (30 + 5 + 3) and 79 of directory (46 + 5 + 28 of extra
    // field), so the zip64 end record belongs at byte 117. The sums in the expected texts spell
    // this out.
    const std::vector<Member> one = {stored("a.txt", "abc")};
    struct Case {
        const char* what;
        // The second string is the expected sentence without the leading path. It may stop early,
        // as the comparison is only against the start of the message.
        std::string bytes, said;
    };
    const Case cases[] = {
        {"no locator", build_zip64(one, {.locator = false}),
         "its end of central directory record carries the zip64 marker, and no zip64 locator stands before it, so "
         "the archive is damaged."},
        {"no zip64 end record", build_zip64(one, {.record = false}),
         "its end of central directory record carries the zip64 marker, and its locator puts the zip64 end record "
         "at byte " +
             std::to_string(30 + 5 + 3 + 46 + 5 + 28) +
             ", where no such record fits before the locator, so the "
             "archive is damaged."},
        {"another record where the zip64 end record should be", unsigned_record(build_zip64(one)),
         "its end of central directory record carries the zip64 marker, and there is no zip64 end record at byte " +
             std::to_string(30 + 5 + 3 + 46 + 5 + 28) + ", so the archive is damaged."},
        {"no zip64 extra field", build_zip64(one, {.extra = false}),
         "the catalogue entry for a.txt carries the zip64 marker, and it has no zip64 extra field, so the archive "
         "is damaged."},
        {"a directory past the file", build_zip64(one, {.directory_size = 1ull << 40}),
         "it puts its central directory at byte 38 and says it runs to byte " + std::to_string(38 + (1ull << 40)) +
             ", which is past the end of a file of "},
    };
    for (const Case& c : cases) {
        auto r = zip::Archive::open(put("damaged.zip", c.bytes));
        ASSERT_FALSE(r.has_value()) << c.what;
        // rfind with position 0 can match only at the very beginning, so this tests for a prefix.
        // The directory case needs it, because its text ends before the file's length.
        EXPECT_EQ(r.error().message.rfind(P("damaged.zip") + ": " + c.said, 0), 0u)
            << c.what << ": " << r.error().message;
    }
    // An end record whose every field is marked, with a locator before it
    // whose record is not inside the file.
    std::string far = build_zip64(one);
    // Steps back over the 22-byte end record and the 20-byte locator, then 8 bytes in, to the
    // position field. The little-endian bytes make 9223372036854775807, the largest signed 64-bit
    // number, so adding a record's length to it in signed arithmetic would overflow. The explicit
    // length of 8 matches the field, and nothing else in the file moves.
    far.replace(far.size() - 22 - 20 + 8, 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));
    auto r = zip::Archive::open(put("far.zip", far));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find("its locator puts the zip64 end record at byte 9223372036854775807"),
              std::string::npos)
        << r.error().message;
}

TEST_F(ZipFiles, ReadsWhatPythonZipfileWrites) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    spill(
        dir / "mk.py",
        "import sys,zipfile\n"
        "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
        "  z.writestr(zipfile.ZipInfo('a.txt'), b'stored bytes', compress_type=zipfile.ZIP_STORED)\n"
        "  for lvl in range(0,10):\n"
        "    z.writestr('lvl%d.txt'%lvl, open(sys.argv[2],'rb').read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=lvl)\n"
        "  z.writestr('d\\u00e9j\\u00e0.txt', b'unicode name', compress_type=zipfile.ZIP_DEFLATED)\n"
        "  z.comment=b'python made this'\n");
    const std::string text = prose(30000, 4);
    spill(dir / "text", text);
    ASSERT_TRUE(run(std::string(kPython) + " " + sh(P("mk.py")) + " " + sh(P("py.zip")) + " " + sh(P("text"))));
    // zipfile stores a name that is not ASCII as UTF-8, and the entry has to hand back those same
    // bytes.
    std::map<std::string, std::string> expected = {{"a.txt", "stored bytes"}, {"déjà.txt", "unicode name"}};
    // Ten members share one text and differ in level only. At level 0 zlib compresses nothing, yet
    // the member is still a deflate stream, made of stored blocks.
    for (int lvl = 0; lvl < 10; ++lvl) expected["lvl" + std::to_string(lvl) + ".txt"] = text;
    expect_members(dir / "py.zip", expected);
}

// A dictzip file is gzip with a table of chunk lengths in its header; each
// chunk is raw deflate ending in a full flush, inflated on its own.
TEST_F(ZipFiles, InflatesDictzipChunksOneByOne) {
    if (!have("dictzip")) GTEST_SKIP() << "dictzip is not installed";
    const std::string text = prose(300000, 5);
    spill(dir / "dict", text);
    ASSERT_TRUE(run("dictzip " + sh(P("dict"))));
    const std::string dz = slurp(dir / "dict.dz");
    // The fixed gzip header is 10 bytes and the length of the extra field takes two more, so the
    // reads at 3, 10 and 11 stay inside the file.
    ASSERT_GT(dz.size(), 12u);
    ASSERT_EQ(std::uint8_t(dz[0]), 0x1f);
    ASSERT_TRUE(std::uint8_t(dz[3]) & 4) << "no extra field";
    // Reads a little-endian 16-bit number. The bytes go through uint8_t first, as a char may be
    // signed and would carry its sign into the upper half.
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(dz[at]) | std::uint8_t(dz[at + 1]) << 8); };
    const std::size_t xlen = u16(10);
    // The RA subfield: version, chunk length, count, then each chunk's size.
    ASSERT_EQ(dz.substr(12, 2), "RA");
    // The subfield starts at 12 with its two letters, then come its length at 14, the version at
    // 16, the chunk length at 18, the count at 20, and the sizes from 22 on. These positions hold
    // only if it is the first subfield, which the check above makes certain.
    const std::size_t chlen = u16(18), count = u16(20);
    std::vector<std::size_t> sizes;
    for (std::size_t i = 0; i < count; ++i) sizes.push_back(u16(22 + 2 * i));
    std::size_t pos = 12 + xlen;
    const std::uint8_t flags = std::uint8_t(dz[3]);
    // The optional parts come in the order gzip fixes: name, comment, header CRC. Name and comment
    // end in a zero byte; the CRC is two bytes. Skipping one wrongly would shift the start of the
    // first chunk and of those after it.
    if (flags & 8) pos = dz.find('\0', pos) + 1;   // file name
    if (flags & 16) pos = dz.find('\0', pos) + 1;  // comment
    if (flags & 2) pos += 2;
    // Kept because the loop moves pos on to the end of the last chunk, and the first one is needed
    // again below.
    const std::size_t first_chunk = pos;
    std::string whole;
    for (std::size_t i = 0; i < count; ++i) {
        // inflate_upto is needed as a chunk ends in a flush and need not contain a final block.
        // chlen is the most a chunk can give; the last may give less.
        auto chunk = zip::inflate_upto(std::string_view(dz).substr(pos, sizes[i]), chlen);
        ASSERT_TRUE(chunk.has_value()) << "chunk " << i << ": " << chunk.error().message;
        whole += *chunk;
        pos += sizes[i];
    }
    EXPECT_EQ(whole.size(), text.size());
    EXPECT_TRUE(whole == text);
    // A look-up that wants only the start of a chunk gets exactly that much.
    auto head = zip::inflate_upto(std::string_view(dz).substr(first_chunk, sizes[0]), 100);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(*head, text.substr(0, 100));
}

// Whatever zlib makes, at every level and strategy, inflates back.
TEST_F(ZipFiles, InflatesZlibOutputOfEveryKind) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const std::vector<std::string> inputs = {"", "a", prose(100000, 6), codec_tools::random_bytes(40000, 7),
                                             std::string(70000, 'x')};
    for (const std::string& in : inputs) {
        for (int level : {0, 1, 6, 9}) {
            for (int strategy : {0, 1, 2, 3, 4}) {  // default, filtered, huffman only, rle, fixed
                const std::string raw = zlib_deflate(dir, in, level, false, strategy);
                // The limit is exactly the true size, so output that just reaches it has to be
                // accepted. The false asks for the strict reading, in which the stream must also
                // come to its own end.
                auto out = zip::inflate_bounded(raw, in.size(), false);
                ASSERT_TRUE(out.has_value()) << out.error().message << " level " << level << " strategy " << strategy;
                EXPECT_TRUE(*out == in) << "size " << in.size() << " level " << level << " strategy " << strategy;
            }
        }
    }
}

TEST_F(ZipFiles, StopsExactlyAtTheLimitInsideMatchesAndLiterals) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    // Long matches and short overlapping ones, so limits fall inside both.
    const std::string in = prose(100000, 3) + std::string(5000, 'a') + "abcabcabcabc" + prose(3000, 4);
    const std::string raw = zlib_deflate(dir, in, 9, false, 0);
    // 258 is the longest match deflate has, hence the values on both sides of it. The last limit
    // is a single byte short, and as the others are smaller still, the strict call below must fail
    // for them too.
    for (std::uint64_t limit :
         std::vector<std::uint64_t>{1, 257, 258, 259, 4097, 65535, 100001, 104000, in.size() - 1}) {
        // Reaching the limit is no error here: the result is exactly the first limit bytes, even
        // when that cuts a match in two.
        auto upto = zip::inflate_upto(raw, limit);
        ASSERT_TRUE(upto.has_value()) << upto.error().message;
        EXPECT_TRUE(*upto == in.substr(0, limit)) << "limit " << limit;
        auto strict = zip::inflate_bounded(raw, limit, false);
        ASSERT_FALSE(strict.has_value()) << "limit " << limit;
        EXPECT_EQ(strict.error().message,
                  "the compressed data holds more than the " + std::to_string(limit) +
                      " bytes the archive declares for this member, so the catalogue and the data disagree.");
    }
}

// ---- the end record and the catalogue ------------------------------------

TEST_F(ZipFiles, FindsTheEndRecordOnlyWhereItEndsTheFile) {
    // 21 bytes cannot hold the record; 22 bytes of record alone is an empty archive.
    auto short_file = put("short.zip", std::string(21, 'x'));
    auto r = zip::Archive::open(short_file);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, P("short.zip") + ": it is 21 bytes long, which is too short to be a zip file at all.");

    // No members means no bodies and no directory, so the end record's size and offset are both
    // zero and the record starts at byte 0.
    auto empty = zip::Archive::open(put("empty.zip", build_zip({})));
    ASSERT_TRUE(empty.has_value()) << empty.error().message;
    EXPECT_TRUE(empty->entries().empty());

    // The longest comment puts the record 65,557 bytes before the end.
    const std::string longest(65535, 'c');
    auto big = zip::Archive::open(put("comment.zip", build_zip({stored("a", "1")}, longest)));
    ASSERT_TRUE(big.has_value()) << big.error().message;
    EXPECT_EQ(big->entries().size(), 1u);

    // A record-like signature inside the comment does not end the file exactly.
    std::string fake = "PK\x05\x06";
    fake += std::string(16, '\0') + "\x05\x00" + "tail of the comment";
    auto trick = zip::Archive::open(put("trick.zip", build_zip({stored("b", "22")}, fake)));
    ASSERT_TRUE(trick.has_value()) << trick.error().message;
    ASSERT_EQ(trick->entries().size(), 1u);
    // The signature inside the comment is followed by counts of zero, so a reader that took it for
    // the end record would report an empty archive. Finding b shows that the search went on to the
    // real one.
    EXPECT_EQ(trick->entries()[0].name, "b");

    // Bytes appended after the record hide it.
    const std::string appended = build_zip({stored("a", "1")}) + "SIG";
    auto trailing = zip::Archive::open(put("trailing.zip", appended));
    ASSERT_FALSE(trailing.has_value());
    EXPECT_EQ(trailing.error().message, P("trailing.zip") +
                                            ": there is no end of central directory record in its last " +
                                            std::to_string(appended.size()) +
                                            " bytes, so "
                                            "it is either not a zip file or it has been truncated.");
}

TEST_F(ZipFiles, RefusesSplitEncryptedAndOtherMethods) {
    std::string z = build_zip({stored("a.txt", "abc")});
    std::string split = z;
    // Disks are numbered from 0 in the record and from 1 in the message, so a stored 2 is reported
    // as disk 3.
    split[split.size() - 22 + 4] = 2;  // this disk
    auto r = zip::Archive::open(put("split.zip", split));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, P("split.zip") +
                                     ": it says it is disk 3 of an archive split across several, and a split "
                                     "archive cannot be read from one file.");

    std::string counts = z;
    // Raises the count for this disk to 2 and leaves the total, two bytes further on, at 1.
    counts[counts.size() - 22 + 8] = 2;
    r = zip::Archive::open(put("counts.zip", counts));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, P("counts.zip") +
                                     ": its end of central directory record says the catalogue holds 2 entries in "
                                     "one place and 1 in the other, so the two counts disagree.");

    if (have("zip")) {
        spill(dir / "secret.txt", prose(5000, 8));
        ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q -P pass enc.zip secret.txt"));
        r = zip::Archive::open(dir / "enc.zip");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message,
                  P("enc.zip") + ": the member secret.txt is encrypted, and this reader does not decrypt.");
        // Read with its encrypted members, the archive opens and only the
        // encrypted member is refused, when it is read.
        spill(dir / "plain.txt", prose(3000, 4));
        ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q mixed.zip plain.txt && zip -q -P pass mixed.zip secret.txt"));
        // The default mode refuses the whole archive for one encrypted member; AtRead, used below,
        // puts that off until the member is asked for.
        EXPECT_FALSE(zip::Archive::open(dir / "mixed.zip").has_value());
        const std::string mixed = slurp(dir / "mixed.zip");
        // Holds mixed by reference, so the string has to outlive the calls that use this reader.
        // The path passed along with it is still the one named in errors.
        const zip::ReadAt from_memory = [&](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
            return mixed.substr(std::size_t(at), n);
        };
        auto both = zip::Archive::open(mixed.size(), from_memory, dir / "mixed.zip", zip::Encrypted::AtRead);
        ASSERT_TRUE(both.has_value()) << both.error().message;
        ASSERT_EQ(both->entries().size(), 2u);
        auto plain = zip::Archive::read(mixed.size(), from_memory, dir / "mixed.zip", *both->find("plain.txt"));
        ASSERT_TRUE(plain.has_value()) << plain.error().message;
        EXPECT_EQ(*plain, prose(3000, 4));
        auto secret = zip::Archive::read(mixed.size(), from_memory, dir / "mixed.zip", *both->find("secret.txt"));
        ASSERT_FALSE(secret.has_value());
        EXPECT_EQ(secret.error().message,
                  P("mixed.zip") + ": the member secret.txt is encrypted, and this reader does not decrypt.");

        ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q -Z bzip2 bz.zip secret.txt"));
        auto bz = zip::Archive::open(dir / "bz.zip");
        // A method the reader does not know is no obstacle to opening, only to reading that
        // member. The check needs a zip program that was built with bzip2.
        ASSERT_TRUE(bz.has_value()) << bz.error().message;
        auto read = zip::Archive::read(dir / "bz.zip", bz->entries().at(0));
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message, P("bz.zip") +
                                            ": the member secret.txt is stored with compression method 12, and this "
                                            "reader understands only method 0 (stored) and method 8 (deflated).");

        // A real split archive: its last part names itself a later disk.
        spill(dir / "noise.bin", codec_tools::random_bytes(200000, 9));
        ASSERT_TRUE(run("cd " + sh(dir.path.string()) + " && zip -q -s 64k parts.zip noise.bin"));
        r = zip::Archive::open(dir / "parts.zip");
        ASSERT_FALSE(r.has_value());
        // How many parts there are depends on the tool, so the disk number is left out of the
        // comparison.
        EXPECT_NE(r.error().message.find("of an archive split across several"), std::string::npos) << r.error().message;
    }
}

TEST_F(ZipFiles, CatalogueDamage) {
    // 38 bytes of body, a directory of 51 (46 + 5) and the 22 of the end record make 111. The
    // patches below count from these parts and leave the length as it is.
    std::string z = build_zip({stored("a.txt", "abc")});
    // Directory offset moved past the end of the file.
    std::string past = z;
    // Changes the low byte of the directory's offset from 38 to 0x70, which is 112 and already
    // past the 111 bytes of the file.
    past[past.size() - 22 + 16] = '\x70';
    auto r = zip::Archive::open(put("past.zip", past));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().message.find(": it puts its central directory at byte 112 and says it runs to byte "),
              std::string::npos)
        << r.error().message;

    // The directory's first header overwritten.
    std::string broken = z;
    broken[z.find("PK\x01\x02") + 2] = 'X';
    r = zip::Archive::open(put("broken.zip", broken));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, P("broken.zip") +
                                     ": entry 1 of its central directory does not start with a central directory "
                                     "header, so the catalogue is damaged.");

    // A count of two with room for one.
    std::string truncated = z;
    // Both counts are changed together; if only one were, the archive would be refused because the
    // two disagree and the directory would not be the reason.
    truncated[truncated.size() - 22 + 8] = 2;
    truncated[truncated.size() - 22 + 10] = 2;
    r = zip::Archive::open(put("truncated.zip", truncated));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().message,
        P("truncated.zip") + ": its central directory ends in the middle of entry 2, so the catalogue is truncated.");

    // The first entry's comment length carries the second entry's start
    // past the end of the directory.
    std::string wrapped = build_zip({stored("a.txt", "abc"), stored("b.txt", "de")});
    const std::size_t first = wrapped.find("PK\x01\x02");
    // Bytes 32 and 33 of a directory header hold the length of the entry's comment, here made
    // 65535. The second entry would then start 51 + 65535 = 65586 bytes into a directory of 102.
    wrapped[first + 32] = '\xff';
    wrapped[first + 33] = '\xff';
    r = zip::Archive::open(put("wrapped.zip", wrapped));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(
        r.error().message,
        P("wrapped.zip") + ": its central directory ends in the middle of entry 2, so the catalogue is truncated.");
}

// ---- reading members ------------------------------------------------------

TEST_F(ZipFiles, MemberSizesComeFromTheCatalogue) {
    Member m = stored("m.txt", "catalogue wins");
    m.local_size = 3;  // the local header disagrees and is ignored
    auto path = put("sizes.zip", build_zip({m}));
    auto a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    auto bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    EXPECT_EQ(*bytes, "catalogue wins");

    // A stored member declared smaller than what it holds.
    Member small = stored("s.txt", "0123456789");
    // Only the directory's uncompressed size changes. The compressed size is still 10 and the CRC
    // still fits all ten bytes, so the comparison of sizes alone can find the fault.
    small.size = 4;
    path = put("small.zip", build_zip({small}));
    a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(
        bytes.error().message,
        P("small.zip") +
            ": the member s.txt was declared as 4 bytes and came to 10, so the archive and its contents disagree.");
}

TEST_F(ZipFiles, DeflatedMemberLongerThanDeclared) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const std::string text = prose(5000, 10);
    Member m;
    m.name = "long.txt";
    m.method = 8;
    m.data = zlib_deflate(dir, text);
    m.size = 1000;
    // The CRC fits the first 1000 bytes, so a reader that simply stopped at the declared size
    // would find its checksum correct. Only noticing that the stream has more to give leads to the
    // refusal.
    m.crc = zip::crc32(text.substr(0, 1000));
    m.local_size = 1000;
    auto path = put("long.zip", build_zip({m}));
    auto a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    auto bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message, P("long.zip") +
                                         ": the member long.txt will not inflate: the compressed data holds more than "
                                         "the 1000 bytes the archive declares for this member, so the catalogue and "
                                         "the data disagree.");
    // The same stream under the same limit is accepted by inflate_upto, which shows that the data
    // itself is sound and only the declared size is wrong.
    auto cut = zip::inflate_upto(m.data, 1000);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, text.substr(0, 1000));
}

TEST_F(ZipFiles, DamagedDataFailsItsChecksum) {
    Member m = stored("page.xhtml", "<p>The quick brown fox</p>");
    std::string z = build_zip({m});
    // One letter changes and the length does not, so the sizes still agree and the checksum is the
    // only thing left to notice it. The word occurs in the data and not in the name, so no header
    // is touched.
    z[z.find("quick")] = 'Q';
    auto path = put("crc.zip", z);
    auto a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    auto bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().kind, orvell_platform::ErrorKind::InvalidData);
    EXPECT_NE(bytes.error().message.find(P("crc.zip") + ": the member page.xhtml has CRC-32 "), std::string::npos)
        << bytes.error().message;
    EXPECT_NE(bytes.error().message.find("so the member is damaged."), std::string::npos);

    // A member that claims more data than the file holds is refused before
    // anything is read.
    Member huge = stored("huge.bin", "tiny");
    std::string hz = build_zip({huge});
    const std::size_t c = hz.find("PK\x01\x02") + 20;
    // The compressed size starts 20 bytes into the directory header, and c + 3 is its highest
    // byte. 0x40 there turns 4 into 1073741828.
    hz[c + 3] = 0x40;  // compressed size about a gigabyte
    path = put("huge.zip", hz);
    a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    bytes = zip::Archive::read(path, a->entries()[0]);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_NE(bytes.error().message.find("which runs past the end of a file of"), std::string::npos)
        << bytes.error().message;
}

TEST_F(ZipFiles, MissingFileAndBadLocalHeader) {
    auto r = zip::Archive::open(dir / "nope.zip");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message.rfind(P("nope.zip") + ": cannot be opened: No such file or directory", 0), 0u)
        << r.error().message;

    Member m = stored("a", "1");
    auto path = put("local.zip", build_zip({m}));
    auto a = zip::Archive::open(path);
    ASSERT_TRUE(a.has_value());
    // A copy, so the archive's own entry keeps its true offset.
    zip::Entry moved = a->entries()[0];
    // Byte 5 lies inside the only local header, and 30 more bytes do follow it in this 101-byte
    // file. The refusal thus comes from the missing signature and not from the end of the file.
    moved.offset = 5;
    auto bytes = zip::Archive::read(path, moved);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error().message, P("local.zip") +
                                         ": the member a should start at byte 5, and what is there is not a local file "
                                         "header, so the archive does not agree with its own catalogue.");
}

// A caller that holds the archive's file open (or its bytes) reads it
// through its own reader: the same entries, members and sentences as the
// road by path, and no byte asked for twice by the directory's reading, in
// an archive whose directory lies in the tail read for its end record and
// in one whose directory begins before it.
TEST_F(ZipFiles, ReadsThroughACallersReaderNoByteTwice) {
    std::vector<Member> many;
    // With names this long the directory takes 109,890 bytes, more than the 65,557 in which an end
    // record with the longest comment must lie. The small archive, of some 3,200 bytes, fits in
    // that space whole.
    for (int i = 0; i < 1500; ++i) many.push_back(stored("part-of-a-long-name-" + std::to_string(i) + ".txt", "x"));
    const std::string small = build_zip({stored("a.txt", "apple"), stored("b.txt", prose(3000, 4))});
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{{"small.zip", small},
                                                                                      {"many.zip", build_zip(many)}}) {
        SCOPED_TRACE(name);
        const auto path = put(name, bytes);
        // One pair for each request, its first byte and the one after its last.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
        const zip::ReadAt reader = [&](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
            asked.emplace_back(at, at + n);
            // The first test has to come first: with at beyond the end, the subtraction in the
            // second would wrap round to a huge number and let the request through.
            if (at > bytes.size() || n > bytes.size() - at)
                return orvell_platform::fail(orvell_platform::ErrorKind::UnexpectedEof, "past the end");
            return bytes.substr(at, n);
        };
        auto ours = zip::Archive::open(bytes.size(), reader, path);
        auto theirs = zip::Archive::open(path);
        ASSERT_TRUE(ours.has_value()) << ours.error().message;
        ASSERT_TRUE(theirs.has_value());
        ASSERT_EQ(ours->entries().size(), theirs->entries().size());
        // Done before any member is read, as those reads add to the same list and would count
        // against the directory's.
        std::sort(asked.begin(), asked.end());
        // In order of their starts, it is enough to compare neighbours to find any overlap. Ranges
        // that merely touch are allowed, hence LE.
        for (std::size_t i = 1; i < asked.size(); ++i)
            EXPECT_LE(asked[i - 1].second, asked[i].first) << "bytes from " << asked[i].first << " asked again";
        const orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        // Every 97th entry gives 16 of the 1500 members, and just the first of the small archive.
        for (std::size_t i = 0; i < ours->entries().size(); i += 97) {
            const zip::Entry& e = ours->entries()[i];
            EXPECT_EQ(e.offset, theirs->entries()[i].offset);
            auto by_path = zip::Archive::read(path, e);
            auto by_reader = zip::Archive::read(bytes.size(), reader, path, e);
            auto by_fd = zip::Archive::read(fd.get(), path, e);
            ASSERT_TRUE(by_path.has_value()) << by_path.error().message;
            // A failed read turns into "(none)", which is not the content of any member read here,
            // so it shows up as a difference instead of ending the test.
            EXPECT_EQ(by_reader.value_or("(none)"), *by_path);
            EXPECT_EQ(by_fd.value_or("(none)"), *by_path);
        }
        zip::Entry moved = ours->entries()[0];
        moved.offset = 5;
        auto by_path = zip::Archive::read(path, moved);
        auto by_reader = zip::Archive::read(bytes.size(), reader, path, moved);
        ASSERT_FALSE(by_path.has_value());
        ASSERT_FALSE(by_reader.has_value());
        EXPECT_EQ(by_reader.error().message, by_path.error().message);
    }
}

// ---- the inflater on crafted streams -------------------------------------

TEST(Inflate, SyncFlushedStreamWithoutFinalBlock) {
    TempDir dir;
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const std::string text = prose(20000, 11);
    const std::string raw = zlib_deflate(dir, text, 6, true);
    // The limit is far above the 20,000 bytes of text, so what ends the output is the input
    // running out and not the limit.
    auto out = zip::inflate_upto(raw, 1 << 20);
    ASSERT_TRUE(out.has_value()) << out.error().message;
    EXPECT_TRUE(*out == text);
    // Without upto the missing final block is a truncated stream.
    auto strict = zip::inflate_bounded(raw, 1 << 20, false);
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().message, "the compressed data ends after " + std::to_string(raw.size()) +
                                          " bytes, before the stream said it was finished.");
}

TEST(Inflate, TruncatedStream) {
    TempDir dir;
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    const std::string raw = zlib_deflate(dir, prose(20000, 12));
    const std::string half = raw.substr(0, raw.size() / 2);
    // The limit is the full length of the text, which half of the stream does not reach, so the
    // missing input is the first thing to go wrong.
    auto out = zip::inflate_bounded(half, 20000, false);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().message, "the compressed data ends after " + std::to_string(half.size()) +
                                       " bytes, before the stream said it was finished.");
}

TEST(Inflate, CraftedBlockErrors) {
    struct Case {
        const char* what;
        std::string stream;
        std::string error;
    };
    std::vector<Case> cases;
    {
        // In these streams the first bit marks the last block and the next two give its type. The
        // fixed code gives symbols 280 to 287 the eight-bit codes from 11000000 on, so 11000110 is
        // 280 + 6 = 286.
        BitWriter w;  // fixed block, literal symbol 286 (code 11000110)
        w.put(1, 1);
        w.put(1, 2);
        w.code(0b11000110, 8);
        cases.push_back(
            {"symbol 286", w.done(), "a block decodes to literal symbol 286, and deflate defines symbols up to 285."});
    }
    {
        BitWriter w;
        w.put(1, 1);
        w.put(3, 2);
        cases.push_back({"type 3", w.done(),
                         "a block says its type is 3, which deflate reserves and never uses, so this is not a deflate "
                         "stream or it has been damaged."});
    }
    {
        BitWriter w;  // stored block whose check field is wrong
        w.put(1, 1);
        w.put(0, 2);
        // done fills the three header bits up to a whole byte, which is where deflate puts the
        // length of a stored block. The proper check value for 5 would be 65530.
        std::string s = w.done();
        le16(s, 5);
        le16(s, 7);
        cases.push_back(
            {"nlen", s,
             "a stored block says it is 5 bytes long and its check field says 7, and the two must be complements of each other."});
    }
    {
        BitWriter w;  // fixed block whose first match reaches before the start
        w.put(1, 1);
        w.put(1, 2);
        w.code(0b0000001, 7);  // length symbol 257: 3 bytes
        // Distance symbol 0 means one byte back, and nothing has been written yet.
        w.code(0, 5);          // distance 1
        cases.push_back(
            {"distance", w.done(),
             "a match reaches 1 bytes back into output that is only 0 bytes long, so the stream is damaged."});
    }
    {
        BitWriter w;  // dynamic block declaring 287 literal codes
        w.put(1, 1);
        w.put(2, 2);
        // The three counts are stored less their minimum: 30 + 257 = 287 literal codes, 0 + 1
        // distance code, 0 + 4 code-length codes. The first is refused at once, so the stream
        // needs no code lengths after it.
        w.put(30, 5);
        w.put(0, 5);
        w.put(0, 4);
        cases.push_back(
            {"hlit", w.done(),
             "a dynamic block declares 287 literal codes and 1 distance codes, and deflate allows at most 286 and 30."});
    }
    for (const Case& c : cases) {
        auto out = zip::inflate_bounded(c.stream, 1000, false);
        ASSERT_FALSE(out.has_value()) << c.what;
        EXPECT_EQ(out.error().message, c.error) << c.what;
    }
}

// A dynamic block whose literal code is incomplete: 'a' is 0, the end of the
// block 10, and 11... is nothing.
std::string incomplete_block(bool use_undefined) {
    BitWriter w;
    w.put(1, 1);
    w.put(2, 2);
    w.put(0, 5);   // HLIT 257
    w.put(0, 5);   // HDIST 1
    w.put(14, 4);  // HCLEN 18: up to the length of symbol 1
    // Code-length code: symbols 0, 1, 2 and 18 with two bits each.
    const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int i = 0; i < 18; ++i) {
        int s = order[i];
        // Four codes of two bits use up every two-bit pattern, so this code is complete; only the
        // literal code it describes is not.
        w.put((s == 0 || s == 1 || s == 2 || s == 18) ? 2 : 0, 3);
    }
    // Canonical codes: 0 -> 00, 1 -> 01, 2 -> 10, 18 -> 11.
    w.code(3, 2);
    w.put(97 - 11, 7);  // 97 zeros
    w.code(1, 2);       // 'a' has length 1
    w.code(3, 2);
    w.put(127, 7);  // 138 zeros
    w.code(3, 2);
    w.put(9, 7);   // 20 zeros: up to 255
    w.code(2, 2);  // end of block has length 2
    // The lengths for literals and distances form one sequence of 258, and this is the last of
    // them. With no distance code at all, the block can hold literals only.
    w.code(0, 2);  // the one distance length: none
    w.code(0, 1);  // 'a'
    w.code(0, 1);  // 'a'
    if (use_undefined) {
        // Fifteen ones, the longest a deflate code may be. They begin with the unused 11, so no
        // length up to 15 yields a symbol and the decoder has to give up.
        w.code(0x7FFF, 15);
    } else {
        w.code(2, 2);  // end of block
    }
    return w.done();
}

TEST(Inflate, IncompleteDynamicCode) {
    auto ok = zip::inflate_bounded(incomplete_block(false), 100, false);
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    EXPECT_EQ(*ok, "aa");
    auto bad = zip::inflate_bounded(incomplete_block(true), 100, false);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "the stream holds 15 bits that are not any code in the literal code.");
}

TEST(Inflate, CodeBuilding) {
    // One bit can tell only two codes apart, and three are asked for.
    auto over = zip::Code::build({1, 1, 1}, "the test code");
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message,
              "the test code has more codes of 1 bits than 1 bits can hold, so it cannot be decoded.");
    auto code = zip::Code::build({3, 3, 3, 3, 3, 2, 4, 4}, "x");  // RFC 1951's example
    ASSERT_TRUE(code.has_value());
    // counts is indexed by code length, and symbols lists the symbols by length and then by
    // number. Symbol 5, the only one with two bits, therefore comes first, and 6 and 7 with four
    // bits last.
    EXPECT_EQ(code->counts[2], 1);
    EXPECT_EQ(code->counts[3], 5);
    EXPECT_EQ(code->counts[4], 2);
    EXPECT_EQ(code->symbols, (std::vector<std::uint16_t>{5, 0, 1, 2, 3, 4, 6, 7}));
    // F (symbol 5) is 00, G (6) is 1110.
    BitWriter w;
    w.code(0b00, 2);
    w.code(0b1110, 4);
    // The bits 0, 0, 1, 1, 1, 0 are packed from the lowest place up and make the single byte 0x1C.
    const std::string bits = w.done();
    zip::BitReader in(bits);
    EXPECT_EQ(code->decode(in, "x").value(), 5);
    // Finds its code only if the first call took exactly two bits and left the reader at the
    // third.
    EXPECT_EQ(code->decode(in, "x").value(), 6);
}

TEST(Inflate, Crc32MatchesTheCheckValue) {
    // The published check value of CRC-32 is its result for these nine digits.
    EXPECT_EQ(zip::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(zip::crc32(""), 0u);
    // The second argument is the CRC of the bytes before, so data can be summed in pieces. The
    // empty string's 0 fits with this as the value to start from.
    EXPECT_EQ(zip::crc32("56789", zip::crc32("1234")), 0xCBF43926u);
}

}  // namespace
