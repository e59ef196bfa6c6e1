// The two bundle layouts the build assembles, their Info.plist read by
// libplist's plistutil and Python's plistlib, and the script they carry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "desk.h"
#include "orvell_testing/process.h"

namespace installer_test {
namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;

// The information list as plistutil turns it into its binary form and
// plistlib reads that back: two parsers, neither of them ours.
std::optional<nlohmann::json> read_plist(const fs::path& plist, const orvell_testing::TempDir& scratch) {
    const fs::path binary = scratch / "Info.bplist";
    // Only the exit status matters here, so the tool's own output is thrown away; a list plistutil
    // cannot read ends the check before Python is started.
    if (!run("plistutil -i " + sh(plist.string()) + " -o " + sh(binary.string()) + " -f bin >/dev/null 2>&1"))
        return std::nullopt;
    // The binary form is argv[1] and the original argv[2]. The assert compares the two as loaded,
    // so a value that plistutil and plistlib read differently fails the script instead of reaching
    // the caller as JSON.
    const auto json = run(std::string(orvell_testing::kPython) +
                          " -c 'import json, plistlib, sys; "
                          "d = plistlib.load(open(sys.argv[1], \"rb\")); "
                          "assert plistlib.load(open(sys.argv[2], \"rb\")) == d; "
                          "print(json.dumps(d))' " +
                          sh(binary.string()) + " " + sh(plist.string()));
    if (!json) return std::nullopt;
    // With exceptions turned off, text that is not JSON comes back as a discarded value, not as
    // nullopt. That is why callers test is_object() as well as the optional.
    return nlohmann::json::parse(*json, nullptr, false);
}

// The mask keeps the setuid, setgid and sticky bits beside the permissions, so 04755 does not pass
// for 0755. A path that cannot be read gives 0, which fails the callers' comparisons without a
// separate error.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper
// it would leave the test running. Use it before anything that calls read_plist.
#define REQUIRE_PLIST_TOOLS()                                                                      \
    do {                                                                                           \
        if (!have("plistutil")) GTEST_SKIP() << "plistutil (libplist-utils) reads the Info.plist"; \
    } while (0)

TEST(OrvellInstallerBundle, TheMacLayoutCarriesItsInfoListAndItsRunnableScript) {
    REQUIRE_PLIST_TOOLS();
    orvell_testing::TempDir scratch;
    const fs::path contents = kMacBundle / "Contents";
    EXPECT_TRUE(fs::is_directory(contents / "MacOS"));
    const fs::path script = contents / "Resources" / kScript;
    ASSERT_TRUE(fs::is_regular_file(script));
    EXPECT_EQ(mode_of(script), 0755u);
    EXPECT_EQ(slurp(script), slurp(kSource / kScript));

    const auto info = read_plist(contents / "Info.plist", scratch);
    // Must stop the test, since the lines below dereference info and value() throws on anything
    // but an object.
    ASSERT_TRUE(info && info->is_object()) << "Info.plist does not parse";
    EXPECT_EQ(info->value("CFBundleExecutable", ""), kExecutable);
    EXPECT_EQ(info->value("CFBundleName", ""), "Orvell Installer");
    EXPECT_EQ(info->value("CFBundlePackageType", ""), "APPL");
    EXPECT_EQ(info->value("LSMinimumSystemVersion", ""), "13.0");
    EXPECT_EQ(info->value("CFBundleInfoDictionaryVersion", ""), "6.0");
    // A reversed domain and a name, in the characters macOS takes.
    const std::string id = info->value("CFBundleIdentifier", "");
    // The whole identifier must match, with at least two dotted parts after the first:
    // "org.example.app" passes, "example.app" does not, nor does an underscore anywhere.
    EXPECT_TRUE(std::regex_match(id, std::regex("[a-z0-9-]+(\\.[A-Za-z0-9-]+){2,}"))) << id;
    EXPECT_FALSE(info->value("CFBundleVersion", "").empty());
    EXPECT_FALSE(info->value("CFBundleShortVersionString", "").empty());
}

TEST(OrvellInstallerBundle, TheMacBuildsExecutableGoesWhereTheInfoListNamesIt) {
    REQUIRE_PLIST_TOOLS();
    orvell_testing::TempDir scratch;
    const fs::path program = scratch.file("program", "#!/bin/sh\n");
    // Both names hold a space, so a path left unquoted on its way through the assemble script
    // would break here.
    const fs::path bundle = scratch / "Out Here" / "Orvell Installer.app";
    // Makes the bundle exist beforehand with a leftover in it, which the last check expects
    // assemble to have cleared.
    fs::create_directories(bundle / "stale");
    ASSERT_TRUE(
        run(sh((kSource / "assemble").string()) + " macos " + sh(bundle.string()) + " " + sh(program.string())));
    const auto info = read_plist(bundle / "Contents" / "Info.plist", scratch);
    ASSERT_TRUE(info && info->is_object());
    // A missing key leaves the MacOS folder itself as the path, which is no regular file, so the
    // next line catches it.
    const fs::path exe = bundle / "Contents" / "MacOS" / info->value("CFBundleExecutable", "");
    ASSERT_TRUE(fs::is_regular_file(exe));
    EXPECT_EQ(mode_of(exe), 0755u);
    EXPECT_EQ(mode_of(bundle / "Contents" / "Resources" / kScript), 0755u);
    EXPECT_FALSE(fs::exists(bundle / "stale")) << "an old bundle's leftovers would be sealed into the signature";
}

TEST(OrvellInstallerBundle, TheGnustepLayoutRunsTheProgramNamedByTheSameInfoList) {
    REQUIRE_PLIST_TOOLS();
    orvell_testing::TempDir scratch;
    const fs::path plist = kGnustepBundle / "Resources" / "Info-gnustep.plist";
    EXPECT_EQ(slurp(plist), slurp(kSource / "Info.plist"));
    const auto info = read_plist(plist, scratch);
    ASSERT_TRUE(info && info->is_object());
    const fs::path exe = kGnustepBundle / info->value("CFBundleExecutable", "");
    ASSERT_TRUE(fs::is_regular_file(exe));
    // Only the three execute bits are asked for: 0755 gives 0111 and passes, 0744 gives 0100 and
    // fails.
    EXPECT_EQ(mode_of(exe) & 0111, 0111u);
    EXPECT_EQ(mode_of(kGnustepBundle / "Resources" / kScript), 0755u);
}

TEST(OrvellInstallerBundle, TheScriptIsAShellScriptThatParses) {
    const std::string text = slurp(kSource / kScript);
    EXPECT_TRUE(text.starts_with("#!/bin/sh\n"));
    // The -n option parses without running anything, so this finds syntax errors only.
    EXPECT_TRUE(run("sh -n " + sh((kSource / kScript).string()) + " 2>&1")) << "sh -n rejects the script";
}

}  // namespace
}  // namespace installer_test
