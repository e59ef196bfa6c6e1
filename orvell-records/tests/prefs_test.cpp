/*
 * Checks how Store::open chooses where preferences live. An absolute VELMAR_PREFS_DIR wins, a
 * relative one turns saving off, and without the variable the card's launcher folder is used if
 * the mount table lists the card. When saving is off, dir and path() are empty and one line is
 * logged. Each of the open tests therefore fixes the variable and the table before calling open.
 */
#include "orvell_records/prefs.h"

#include <gtest/gtest.h>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace prefs = orvell_records::prefs;
using orvell_testing::put;
using orvell_testing::said;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;

namespace {

const std::string not_mounted_tail =
    " is not mounted, so home screen choices cannot be saved. Running on defaults; nothing is being written to the "
    "system partition, because a file there would look durable and would not survive the next flash.";

}  // namespace

TEST(PrefsStore, TheEnvironmentsFolderWinsWhenAbsolute) {
    TempDir d;
    put(d / "mounts", "/dev/mmcblk0p3 /mnt/onboard vfat rw 0 0\n");
    ScopedEnv env("VELMAR_PREFS_DIR", (d / "not/made/yet").c_str());
    prefs::Store s;
    EXPECT_TRUE(said([&] { s = prefs::Store::open("/mnt/onboard", d / "mounts"); }).empty());
    EXPECT_EQ(s.dir, d / "not/made/yet");
    // No card is recorded for a folder from the environment, so saving there does not depend on
    // the mount table.
    EXPECT_EQ(s.card, std::nullopt);
    EXPECT_EQ(s.mounts, d / "mounts");
    EXPECT_EQ(s.path(), d / "not/made/yet/home.conf");
    // Opening decides on a path and creates nothing.
    EXPECT_FALSE(std::filesystem::exists(d / "not"));
}

TEST(PrefsStore, ARelativeFolderTurnsSavingOffEvenWithTheCardMounted) {
    TempDir d;
    put(d / "mounts", "/dev/mmcblk0p3 /mnt/onboard vfat rw 0 0\n");
    ScopedEnv env("VELMAR_PREFS_DIR", "prefs/here");
    prefs::Store s;
    auto lines = said([&] { s = prefs::Store::open("/mnt/onboard", d / "mounts"); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-ui: preferences directory must be absolute; saving disabled"});
    EXPECT_EQ(s.dir, std::nullopt);
    EXPECT_EQ(s.path(), std::nullopt);
}

TEST(PrefsStore, TheCardOnlyWhileItIsMounted) {
    TempDir d;
    ScopedEnv env("VELMAR_PREFS_DIR", nullptr);
    put(d / "mounts", "/dev/root / ext4 rw 0 0\n/dev/mmcblk0p3 /mnt/onboard vfat rw 0 0\n");
    prefs::Store s;
    EXPECT_TRUE(said([&] { s = prefs::Store::open("/mnt/onboard", d / "mounts"); }).empty());
    EXPECT_EQ(s.dir, "/mnt/onboard/velmar-linux/launcher");
    EXPECT_EQ(s.card, "/mnt/onboard");

    // Near misses: /mnt/onboard appears as the device, and the mount point is /mnt/onboardx. The
    // second field has to match in full, so neither counts. A table that cannot be found is
    // treated the same way.
    put(d / "mounts", "/dev/root / ext4 rw 0 0\n/mnt/onboard /mnt/onboardx vfat rw 0 0\n");
    for (auto table : {d / "mounts", d / "missing"}) {
        auto lines = said([&] { s = prefs::Store::open("/mnt/onboard", table); });
        EXPECT_EQ(lines, std::vector<std::string>{"velmar-launcher2: home: /mnt/onboard" + not_mounted_tail});
        EXPECT_EQ(s.dir, std::nullopt);
        EXPECT_EQ(s.card, std::nullopt);
        EXPECT_EQ(s.mounts, table);
    }
}

TEST(PrefsOnOff, SpeaksOfHomeConf) {
    // The fallback is the opposite of the text in these two calls, so the result can only come
    // from the value itself.
    EXPECT_TRUE(prefs::on_off(" on ", "dark", false));
    EXPECT_FALSE(prefs::on_off("off", "dark", true));
    bool got = false;
    auto lines = said([&] { got = prefs::on_off("yes", "dark-mode", true); });
    EXPECT_TRUE(got);
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-launcher2: home.conf: dark-mode="yes" is neither on nor off - using on)"});
}
