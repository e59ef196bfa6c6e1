/*
 * Checks the order in which auto_rotate_with weighs its inputs. A set environment value decides
 * alone, and of the values tried here only "1" means yes; next, a device that cannot turn rules
 * rotation out; last, the word PrefsDir writes to the auto-rotate file decides, with a missing
 * file counting as on.
 */
#include "velmar_ui/services/orient.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace fs = std::filesystem;
namespace orient = velmar_ui::orient;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;

namespace {

// A preferences folder of the test's own, where VELMAR_PREFS_DIR points.
struct PrefsDir {
    TempDir dir;
    // Must stay below dir: the path has to exist when this initializer reads it, and reverse
    // destruction ends env before the folder goes.
    ScopedEnv env{"VELMAR_PREFS_DIR", dir.path.c_str()};
    // The unnamed stream closes at the end of the statement, so the word is written out before the
    // next call reads it.
    void say(const std::string& word) const { std::ofstream(dir / "auto-rotate") << word << "\n"; }
};

}  // namespace

TEST(AutoRotate, EnvironmentThenDeviceThenTheHomeSwitch) {
    PrefsDir prefs;
    prefs.say("off");
    const fs::path card = "/nonexistent-card";
    const fs::path mounts = "/nonexistent-mounts";
    struct Case {
        std::optional<std::string> env;
        bool device_can;
        const char* file_word;
        bool want;
    } cases[] = {
        {"1", false, "off", true},  // the session's word wins over the device
        {"0", true, "on", false},         {"", true, "on", false},
        {"yes", true, "on", false},       {std::nullopt, false, "on", false},  // a device that cannot turn never does
        {std::nullopt, true, "on", true}, {std::nullopt, true, "off", false},
    };
    for (const auto& c : cases) {
        prefs.say(c.file_word);
        EXPECT_EQ(orient::auto_rotate_with(c.env, c.device_can, card, mounts), c.want)
            << (c.env ? *c.env : "<unset>") << " device " << c.device_can << " file " << c.file_word;
    }
}

TEST(AutoRotate, MissingSwitchMeansOnWhereTheDeviceCanTurn) {
    PrefsDir prefs;
    EXPECT_TRUE(orient::auto_rotate_with(std::nullopt, true, "/nonexistent-card", "/nonexistent-mounts"));
}
