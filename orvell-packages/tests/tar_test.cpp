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
    const std::string deep = "apps/x/" + std::string(60, 'd') + "/" + std::string(70, 'e') + "/file-" +
                             std::string(40, 'f') + ".txt";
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
    // Cut inside the data: the member ends early, then the archive ends.
    orvell_testing::spill(d / "cut.tar", bytes.substr(0, 515));
    Read cut = read_all(d / "cut.tar");
    EXPECT_EQ(cut.error, "");
    ASSERT_EQ(cut.members.size(), 1u);
    EXPECT_EQ(cut.members[0].second, "hel");
    // No end blocks at all is an end too.
    orvell_testing::spill(d / "noend.tar", bytes.substr(0, 1024));
    EXPECT_EQ(read_all(d / "noend.tar").members.size(), 1u);
}

}  // namespace
