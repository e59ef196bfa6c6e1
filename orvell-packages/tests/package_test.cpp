/*
 * Runs read_package and peek_manifest on real tar archives signed with freshly made minisign keys.
 * The fixture keeps a manifest and the files it describes; a test takes a copy of that good
 * package, changes one thing, packs it and reads it into a new directory. The outcome is compared
 * as a message, and after a success the extracted tree is inspected. A test that changes the
 * fixture's files must make the manifest again before packing, or the digests no longer match.
 */
#include "orvell_packages/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace op = orvell_packages;
namespace fs = std::filesystem;
using fixtures::Archiver;
using fixtures::Build;
using orvell_testing::slurp;
using orvell_testing::TempDir;

const fs::path kMinisign = "/usr/bin/minisign";

class Package : public testing::Test {
protected:
    // A skip here also skips the test body. Primary and reserve are the keys read() trusts by
    // default; stranger is a valid key outside that set.
    void SetUp() override {
        if (!fixtures::have_tools()) GTEST_SKIP() << "minisign, tar, bsdtar or sha256sum missing";
        primary = fixtures::make_key(d / "keys", "primary");
        reserve = fixtures::make_key(d / "keys", "reserve");
        stranger = fixtures::make_key(d / "keys", "stranger");
        files = fixtures::app_files("x", "one");
        // Must follow files, since the sizes and digests are taken from them.
        manifest = fixtures::manifest("x", 12, files);
    }

    // Returns a copy, so changes to the payload in a test leave the manifest describing the
    // original files.
    Build build() const {
        Build b;
        b.manifest = manifest;
        b.files = files;
        b.key = primary;
        return b;
    }

    // Reads the package into a fresh directory: the failure's message, or
    // "ok"; a failure must leave no directory.
    std::string read(const fs::path& file, std::vector<fs::path> keys = {}) {
        // An empty list means the default pair, so this helper cannot try a package against no
        // keys at all.
        if (keys.empty()) keys = {primary.pub, reserve.pub};
        // A new name each time, because read_package refuses a directory that already exists.
        out = d / ("out" + std::to_string(++runs));
        auto m = op::read_package(file, out, kMinisign, keys);
        if (m) return "ok";
        EXPECT_FALSE(fs::exists(out)) << m.error().message;
        return m.error().message;
    }

    TempDir d;
    fixtures::Key primary, reserve, stranger;
    std::vector<fixtures::File> files;
    std::string manifest;
    // Where the latest read extracted to; tests look here after an "ok".
    fs::path out;
    int runs = 0;
};

TEST_F(Package, EveryArchiverWithLongPathsExtractsWhatWasSigned) {
    // The path is 187 bytes, past the 100-byte ustar name field but within the manifest's limit of
    // 240. The 200000 bytes are no multiple of 512, so the last block is padded.
    files.push_back({"apps/x/" + std::string(90, 'l') + "/" + std::string(80, 'm') + "/deep.bin",
                     std::string(200000, '\x7f'), 420});
    manifest = fixtures::manifest("x", 12, files);
    for (auto archiver : {Archiver::GnuUstar, Archiver::GnuPax, Archiver::GnuGnu, Archiver::Bsdtar}) {
        Build b = build();
        b.archiver = archiver;
        // The archive says 0600 for the executable; the manifest's mode wins.
        b.files[0].mode = 0600;
        const fs::path pkg = fixtures::make_package(d / "pkg.tar", b);
        ASSERT_EQ(read(pkg), "ok") << int(archiver);
        EXPECT_EQ(slurp(out / "manifest.json"), manifest);
        EXPECT_FALSE(slurp(out / "manifest.minisig").empty());
        for (const auto& f : files) {
            EXPECT_EQ(slurp(out / "payload" / f.path), f.bytes) << f.path;
            struct stat st {};
            ASSERT_EQ(::stat((out / "payload" / f.path).c_str(), &st), 0);
            // Compares with the fixture's files, not with b.files, whose first mode was changed to
            // 0600.
            EXPECT_EQ(st.st_mode & 0777, static_cast<unsigned>(f.mode)) << f.path;
        }
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST_F(Package, SignaturesFromTheRightKeysOnly) {
    const fs::path pkg = fixtures::make_package(d / "pkg.tar", build());
    EXPECT_EQ(read(pkg, {stranger.pub}), "Package signature is not trusted");
    // Only the reserve key knows it: trusted on the second try.
    EXPECT_EQ(read(pkg, {stranger.pub, primary.pub}), "ok");
    // Signed by the reserve key: the verifier runs once for each key.
    Build by_reserve = build();
    // The primary key is tried first and fails, so the reserve key must get its own run.
    by_reserve.key = reserve;
    const fs::path counting = d / "counting-minisign";
    // Logs the sixth argument and then becomes the real minisign. This relies on the public key's
    // path being sixth in the verifier's command line; another argument order would break the
    // check on the log.
    orvell_testing::spill(counting, "#!/bin/sh\necho \"$6\" >> " + orvell_testing::sh((d / "runs").string()) +
                                        "\nexec /usr/bin/minisign \"$@\"\n");
    fs::permissions(counting, fs::perms(0755));
    out = d / "counted";
    auto counted = op::read_package(fixtures::make_package(d / "reserve.tar", by_reserve), out, counting,
                                    {primary.pub, reserve.pub});
    EXPECT_TRUE(counted) << counted.error().message;
    EXPECT_EQ(slurp(d / "runs"), primary.pub.string() + "\n" + reserve.pub.string() + "\n");
    // No verifier at all trusts nothing.
    out = d / "noverifier";
    auto m = op::read_package(pkg, out, d / "no-such-minisign", {primary.pub});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, "Package signature is not trusted");
    EXPECT_FALSE(fs::exists(out));

    // One byte of the signed manifest changed after signing (the archive
    // built again around it, so only the signature can tell).
    Build tampered = build();
    // Without a key, make_package stores the signature text as given instead of signing anew.
    tampered.key.reset();
    // Left in the work folder when pkg.tar was built above, so that build has to come first.
    tampered.signature = slurp(d / "pkg.tar.work/manifest.minisig");
    tampered.manifest = manifest;
    // The match starts at the opening quote, so offset 9 is the '1' of 12 and the build becomes
    // 32. The manifest stays well formed.
    tampered.manifest[tampered.manifest.find("\"build\": 12") + 9] = '3';
    EXPECT_EQ(read(fixtures::make_package(d / "tampered.tar", tampered)), "Package signature is not trusted");
}

TEST_F(Package, PayloadMustMatchTheManifest) {
    struct Case {
        std::string name;
        std::function<void(Build&)> change;
        std::string message;
    };
    // Each change is made to a package whose manifest is already fixed. Flipping a bit keeps the
    // length, so only the checksum can notice, while an added byte is reported as a wrong size. A
    // member called ./manifest.json is refused because names are compared as written.
    const std::vector<Case> cases = {
        {"tampered byte", [](Build& b) { b.files[1].bytes[100] ^= 1; }, "Payload checksum does not match"},
        {"longer", [](Build& b) { b.files[1].bytes += "!"; }, "Payload size does not match"},
        {"extra member",
         [](Build& b) {
             // Absent from the signed manifest, so a valid signature does not cover it.
             b.files.push_back({"apps/x/extra", "x", 420});
         },
         "Unexpected archive member"},
        {"missing member", [](Build& b) { b.files.pop_back(); }, "Package is missing payload files"},
        {"directory member",
         [](Build& b) {
             b.order = {"manifest.json", "manifest.minisig", "payload/apps/x"};
         },
         "Only unique regular files are allowed"},
        {"twice",
         [](Build& b) {
             // The second copy has the right bytes, so no checksum could object; the repeated name
             // is what is refused.
             b.order = {"manifest.json", "manifest.minisig", "payload/apps/x/bin/app", "payload/apps/x/bin/app"};
         },
         "Only unique regular files are allowed"},
        {"signature first",
         [](Build& b) {
             b.order = {"manifest.minisig", "manifest.json"};
         },
         "Manifest must be first"},
        {"manifest alone", [](Build& b) { b.order = {"manifest.json"}; }, "Missing signature"},
        {"manifest twice",
         [](Build& b) {
             b.order = {"manifest.json", "manifest.json"};
         },
         "Signature must be second"},
        {"manifest as ./", [](Build& b) { b.order = {"./manifest.json"}; }, "Manifest must be first"},
    };
    for (const auto& c : cases) {
        Build b = build();
        c.change(b);
        EXPECT_EQ(read(fixtures::make_package(d / "case.tar", b)), c.message) << c.name;
    }
}

TEST_F(Package, FileAndDirectoryChecksComeFirst) {
    EXPECT_EQ(read(d.path), "Not a regular package file");
    const fs::path huge = d / "huge.tar";
    orvell_testing::spill(huge, "");
    // One byte over 800 MiB. Truncating upwards makes a sparse file, so the test needs no such
    // disk space.
    ASSERT_EQ(::truncate(huge.c_str(), 838860801), 0);
    EXPECT_EQ(read(huge), "Package archive is too large");
    EXPECT_EQ(read(d / "absent.tar"), "No such file or directory (os error 2)");
    orvell_testing::spill(d / "empty.tar", "");
    EXPECT_EQ(read(d / "empty.tar"), "Missing manifest");
    // A named pipe would block the open until someone writes to it, with the
    // worker's lock held all the while: it is refused before it is waited on.
    ASSERT_EQ(::mkfifo((d / "pipe.tar").c_str(), 0600), 0);
    // If an open does block, the alarm ends the child and the status is not 0, instead of the
    // whole test run hanging. The result travels as an exit code because a failed expectation in
    // the child would not reach the parent.
    const auto piped = orvell_testing::in_child([&] {
        ::alarm(5);
        const bool refused = read(d / "pipe.tar") == "Not a regular package file" &&
                             op::peek_manifest(d / "pipe.tar").error().message == "Not a package file";
        return refused ? 0 : 1;
    });
    EXPECT_EQ(piped.status, 0);

    // An existing directory is an error and stays as it was.
    const fs::path pkg = fixtures::make_package(d / "pkg.tar", build());
    orvell_testing::put(d / "taken/keep", "mine");
    // Called directly because read() would choose a fresh directory.
    auto m = op::read_package(pkg, d / "taken", kMinisign, {primary.pub});
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message, "File exists (os error 17)");
    EXPECT_EQ(slurp(d / "taken/keep"), "mine");
    // The parent must exist already; only the last directory is created.
    EXPECT_FALSE(op::read_package(pkg, d / "no/parent", kMinisign, {primary.pub}));
}

TEST_F(Package, HeaderMembersHaveLimits) {
    Build big_sig = build();
    big_sig.key.reset();
    // One byte over 4096. The message is about the header and not about trust, so the size is
    // checked before the signature.
    big_sig.signature = std::string(4097, 's');
    EXPECT_EQ(read(fixtures::make_package(d / "sig.tar", big_sig)), "Invalid package header");
    Build big_manifest = build();
    // Adding a full limit of spaces puts the manifest over by its own original length.
    big_manifest.manifest += std::string(op::kManifestLimit, ' ');
    big_manifest.key.reset();
    EXPECT_EQ(read(fixtures::make_package(d / "man.tar", big_manifest)), "Invalid package header");
}

// A peek succeeds despite a bad signature and a changed payload, so its result proves nothing
// about who made the package.
TEST_F(Package, PeekReadsOnlyTheManifest) {
    Build b = build();
    b.key.reset();
    b.signature = "not a signature";
    b.files[1].bytes[0] ^= 1;
    const fs::path pkg = fixtures::make_package(d / "peek.tar", b);
    auto m = op::peek_manifest(pkg);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->text, manifest);
    EXPECT_EQ(op::peek_manifest(d.path).error().message, "Not a package file");
    // The payload is wrong too, but the signature is judged first.
    EXPECT_EQ(read(pkg), "Package signature is not trusted");
}

TEST(FreeSpace, RefusesWhatDoesNotFit) {
    TempDir d;
    EXPECT_TRUE(op::ensure_free_space(d.path, 1));
    // With the largest 64-bit number, a check that added a margin first would wrap to a small
    // value and pass.
    EXPECT_EQ(op::ensure_free_space(d.path, UINT64_MAX).error().message,
              "Not enough free storage for installation and recovery");
    // The explicit length keeps the zero byte in the path; a C call would see only "a" and ask
    // about another place.
    EXPECT_EQ(op::ensure_free_space(std::string("a\0b", 3), 1).error().message, "Invalid storage path");
}

}  // namespace
