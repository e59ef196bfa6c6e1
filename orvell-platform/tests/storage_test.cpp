/*
 * Checks how storage locations are read from environment variables and how an app's folder is
 * built from a root and an identity. The tests set or unset variables through ScopedEnv, which
 * puts the old values back at the end of its scope, and only then call from_env or
 * remarkable_root_of. The guards therefore have to be named objects that outlive the calls they
 * affect. The types differ in what they count as unset, so a rule pinned for one does not carry
 * over to another.
 */
#include "orvell_platform/storage.h"

#include <gtest/gtest.h>

#include <string>

#include "orvell_testing/env.h"

namespace op = orvell_platform;
namespace fs = std::filesystem;
using orvell_testing::ScopedEnv;

TEST(SharedStorage, EmptyNotesCountAsUnsetEmptyPrefsDoNot) {
    ScopedEnv a("VELMAR_DATA_DIR", nullptr), b("VELMAR_PREFS_DIR", ""), c("VELMAR_NOTES_DIR", ""),
        d("VELMAR_SYNC_DIR", "/sync"), e("VELMAR_READER_STATE_DIR", nullptr);
    auto s = op::SharedStorage::from_env();
    EXPECT_EQ(s.data, fs::path());
    ASSERT_TRUE(s.prefs);
    EXPECT_EQ(*s.prefs, fs::path());
    EXPECT_FALSE(s.notes);
    EXPECT_EQ(s.notes_dir("/data/notes"), fs::path("/data/notes"));
    // A set variable wins over the path passed in; the argument is used only when the variable
    // counts as unset, as for reader_state_dir below.
    EXPECT_EQ(s.sync_dir("/data/sync"), fs::path("/sync"));
    EXPECT_EQ(s.reader_state_dir("/data/state"), fs::path("/data/state"));
}

TEST(AppDirs, BlankIsNoneSurroundingBlanksAreKept) {
    {
        // Blanks decide only whether a value exists: " \t " is none, while " /state " comes back
        // with both its spaces, untrimmed.
        ScopedEnv a("VELMAR_DATA_DIR", " \t "), b("VELMAR_STATE_DIR", " /state ");
        auto d = op::AppDirs::from_env();
        EXPECT_FALSE(d.data);
        EXPECT_EQ(d.state, " /state ");
    }
    {
        // The byte 0xff can never occur in UTF-8, and a value holding it reads as none, not as a
        // repaired path.
        ScopedEnv a("VELMAR_DATA_DIR", "/d\xff"), b("VELMAR_STATE_DIR", nullptr);
        auto d = op::AppDirs::from_env();
        EXPECT_FALSE(d.data);
        EXPECT_FALSE(d.state);
    }
}

// An app's own file: the data directory's, else the state directory's, else
// the working directory's; a blank directory is none.
TEST(AppDirs, AnAppsFileFallsBackFromDataToStateToHere) {
    struct Case {
        const char* data;
        const char* state;
        fs::path file;
    };
    // The third row differs from the second only in a blank instead of an unset data directory,
    // and must fall through to "/state" in the same way.
    const Case cases[] = {{"/data", "/state", "/data/game.save"},
                          {nullptr, "/state", "/state/game.save"},
                          {" ", "/state", "/state/game.save"},
                          {nullptr, nullptr, "game.save"}};
    for (const Case& c : cases) {
        ScopedEnv a("VELMAR_DATA_DIR", c.data), b("VELMAR_STATE_DIR", c.state);
        EXPECT_EQ(op::AppDirs::from_env().file("game.save"), c.file) << c.file;
    }
}

TEST(AppStorage, TakesEachVariableWithoutFallback) {
    ScopedEnv a("VELMAR_FILES_ROOT", "/books"), b("VELMAR_APPS_DIR", ""), c("VELMAR_STATE_DIR", nullptr),
        d("VELMAR_LISTEN_CA_BUNDLE", "/ca.pem");
    auto s = op::AppStorage::from_env();
    EXPECT_EQ(s.files_root, fs::path("/books"));
    EXPECT_EQ(s.apps_dir, fs::path());
    EXPECT_FALSE(s.state_dir);
    EXPECT_EQ(s.listen_ca_bundle, fs::path("/ca.pem"));
}

TEST(AppDir, IdentityMustBeSmallLettersDigitsAndDashes) {
    EXPECT_EQ(op::app_dir("/data/apps", "chess"), fs::path("/data/apps/chess"));
    // 64 characters is the longest identity accepted; the list below has 65 refused.
    EXPECT_EQ(op::app_dir("/a", std::string(64, 'x')), fs::path("/a/" + std::string(64, 'x')));
    // The refused pairs vary one part at a time: a capital, a space, no identity, one character
    // too many, a relative root, no root, then ".." and "a/b", which would lead out of the app's
    // own folder directly under the root.
    for (auto [root, id] : std::initializer_list<std::pair<const char*, std::string>>{{"/data", "Chess"},
                                                                                      {"/data", "my app"},
                                                                                      {"/data", ""},
                                                                                      {"/data", std::string(65, 'a')},
                                                                                      {"data", "chess"},
                                                                                      {"", "chess"},
                                                                                      {"/data", ".."},
                                                                                      {"/data", "a/b"}}) {
        auto r = op::app_dir(root, id);
        // Fatal, because the next lines read r.error(), which exists only on a failed result.
        ASSERT_FALSE(r) << root << " " << id;
        EXPECT_EQ(r.error().kind, op::ErrorKind::InvalidInput);
        EXPECT_EQ(r.error().message, "Invalid app storage identity or root");
    }
}

TEST(RemarkableRoot, OnlyOnDevicesThatKeepDataUnderIt) {
    const auto* rm2 = op::profile_for_model("reMarkable 2.0");
    const auto* kobo = op::profile_for_model("Kobo Libra 2");
    {
        ScopedEnv r("ORVELL_REMARKABLE_ROOT", nullptr);
        EXPECT_EQ(op::remarkable_root_of(rm2), fs::path("/home/root/orvell-dev"));
    }
    {
        ScopedEnv r("ORVELL_REMARKABLE_ROOT", "");
        EXPECT_EQ(op::remarkable_root_of(rm2), fs::path());
        // The variable is still set here, so it is the profile that decides: another device, or no
        // profile at all, has no such root.
        EXPECT_EQ(op::remarkable_root_of(kobo), std::nullopt);
        EXPECT_EQ(op::remarkable_root_of(nullptr), std::nullopt);
    }
}
