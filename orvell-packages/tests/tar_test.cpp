#include "tar.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures.h"
#include "orvell_platform/fd.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::sh;
using orvell_testing::TempDir;

struct Read {
    std::vector<std::pair<std::string, std::string>> members;  // name, data
    std::string error;
};

Read read_all(const fs::path& file) {
    Read out;
    orvell_platform::UniqueFd fd(::open(file.c_str(), O_RDONLY));
    orvell_packages::tar::Reader reader(fd.get());
    for (;;) {
        auto m = reader.next();
        if (!m) {
            out.error = m.error().message;
            return out;
        }
        if (!*m) return out;
        std::string data;
        char buf[7];  // an odd piece size, to cross block edges
        for (;;) {
            auto n = reader.read(buf, sizeof buf);
            if (!n || *n == 0) break;
            data.append(buf, *n);
        }
        out.members.emplace_back((*m)->name, data);
    }
}

// Names past the 100 bytes of the ustar name field, in all three forms
// GNU tar writes and in bsdtar's, with data across block edges.
TEST(Tar, ReadsEveryFormWithLongNames) {
    if (!orvell_testing::have("tar") || !orvell_testing::have("bsdtar")) GTEST_SKIP() << "tar or bsdtar missing";
    TempDir d;
    const std::string deep =
        "apps/x/" + std::string(60, 'd') + "/" + std::string(70, 'e') + "/file-" + std::string(40, 'f') + ".txt";
    ASSERT_GT(deep.size(), 100u);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"small", "abc"}, {deep, std::string(1025, 'q')}, {"empty", ""}, {"block", std::string(512, 'b')}};
    for (const auto& [name, data] : files) put(d / "in" / name, data);
    std::string list;
    for (const auto& [name, data] : files) list += " " + sh(name);
    for (std::string tool : {"tar --format=ustar --no-recursion", "tar --format=pax --no-recursion",
                             "tar --format=gnu --no-recursion", "bsdtar -n", "bsdtar -n --format=ustar"}) {
        const fs::path out = d / "out.tar";
        fs::remove(out);
        ASSERT_TRUE(orvell_testing::run(tool + " -cf " + sh(out.string()) + " -C " + sh((d / "in").string()) + list))
            << tool;
        Read r = read_all(out);
        EXPECT_EQ(r.error, "") << tool;
        EXPECT_EQ(r.members, files) << tool;
    }
}

TEST(Tar, DamagedHeadersAreRefused) {
    TempDir d;
    put(d / "in/a", "hello");
    ASSERT_TRUE(orvell_testing::run("tar --format=ustar -cf " + sh((d / "a.tar").string()) + " -C " +
                                    sh((d / "in").string()) + " a"));
    std::string bytes = orvell_testing::slurp(d / "a.tar");
    std::string bad = bytes;
    bad[0] = 'b';  // the name changes, the checksum does not
    orvell_testing::spill(d / "bad.tar", bad);
    EXPECT_EQ(read_all(d / "bad.tar").error, "Invalid package archive");
    // Cut inside the first header.
    orvell_testing::spill(d / "short.tar", bytes.substr(0, 300));
    EXPECT_EQ(read_all(d / "short.tar").error, "Invalid package archive");
    // Cut inside the data: the header names more than the file holds.
    orvell_testing::spill(d / "cut.tar", bytes.substr(0, 515));
    Read cut = read_all(d / "cut.tar");
    EXPECT_EQ(cut.error, "Invalid package archive: a member runs past the end of the file");
    EXPECT_TRUE(cut.members.empty());
    // No end blocks at all is an end too.
    orvell_testing::spill(d / "noend.tar", bytes.substr(0, 1024));
    EXPECT_EQ(read_all(d / "noend.tar").members.size(), 1u);
}

// A ustar header block with the size field as given (12 bytes) and its
// checksum made right.
std::string header(const std::string& name, const std::string& size_field, char type) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    std::string size = size_field;
    size.resize(12, '\0');
    h.replace(124, 12, size);
    h[156] = type;
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    h.replace(148, 7, std::string(field, 7));
    return h;
}

// GNU base-256: the high bit set, then the number big-endian in the rest.
std::string base256(std::uint64_t hi, std::uint64_t lo) {
    std::string f(12, '\0');
    f[0] = static_cast<char>(0x80);
    for (int i = 0; i < 3; ++i) f[3 - i] = static_cast<char>((hi >> (8 * i)) & 0xff);
    for (int i = 0; i < 8; ++i) f[11 - i] = static_cast<char>((lo >> (8 * i)) & 0xff);
    return f;
}

// Sizes a crafted header may name: each is refused before the reader moves,
// and none sends it back over the same header. Run in a child with an
// alarm, since a reader that seeks backwards never comes back.
TEST(Tar, SizesBeyondTheFileAreRefusedBeforeAnySeek) {
    const std::string end(1024, '\0');
    const std::string past = "Invalid package archive: a member runs past the end of the file";
    // A pax extended header of one size record, padded to its block.
    const auto pax = [](const std::string& size) {
        std::string record = " size=" + size + "\n";
        std::size_t len = record.size() + 2;
        if (std::to_string(len).size() != 2) ++len;
        record = std::to_string(len) + record;
        char field[13];
        std::snprintf(field, sizeof field, "%011o", static_cast<unsigned>(record.size()));
        return header("x", std::string(field, 12), 'x') + record + std::string(512 - record.size(), '\0');
    };
    struct Case {
        std::string what, archive, error;
    } cases[] = {
        // 2^64 - 512: as a signed offset, one block back onto the header.
        {"regular member, base-256 size", header("a", base256(0, ~std::uint64_t{511}), '0') + end, past},
        {"global header, base-256 size", header("g", base256(0, ~std::uint64_t{511}), 'g') + end, past},
        {"long link name, base-256 size", header("k", base256(0, ~std::uint64_t{0}), 'K') + end, past},
        {"base-256 size beyond 64 bits", header("l", base256(0xffff, 0), 'L') + end, "Invalid package archive"},
        {"octal size past the end", header("o", "00000004000", '0') + end, past},
        {"pax size, huge", pax("18446744073709551104") + header("a", "00000000000", '0') + end, past},
        {"pax size past the end", pax("99999") + header("a", "00000000000", '0') + end, past},
    };
    TempDir d;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        orvell_testing::spill(d / "crafted.tar", c.archive);
        const auto run = orvell_testing::in_child([&] {
            ::alarm(5);
            Read r = read_all(d / "crafted.tar");
            if (r.error == c.error && r.members.empty()) return 0;
            std::fprintf(stderr, "error \"%s\", %zu member(s)\n", r.error.c_str(), r.members.size());
            return 1;
        });
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // The same headers with sizes the file does hold are read.
    orvell_testing::spill(d / "fits.tar", header("a", base256(0, 3), '0') + "abc" + std::string(509, '\0') + end);
    Read fits = read_all(d / "fits.tar");
    EXPECT_EQ(fits.error, "");
    EXPECT_EQ(fits.members, (std::vector<std::pair<std::string, std::string>>{{"a", "abc"}}));
    // The last member's padding may be missing; its data may not.
    orvell_testing::spill(d / "unpadded.tar", header("a", "00000000003", '0') + "abc");
    EXPECT_EQ(read_all(d / "unpadded.tar").members.size(), 1u);
}

TEST(Tar, OnlyARegularFileIsRead) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    orvell_platform::UniqueFd in(fds[0]), out(fds[1]);
    orvell_packages::tar::Reader reader(in.get());
    auto m = reader.next();
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, "Invalid package archive: not a regular file");
}

}  // namespace
