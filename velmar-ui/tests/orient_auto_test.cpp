/*
 * Checks how auto_rotate_with reaches a yes or no from a session override, what the device can do
 * and a switch file. PrefsDir points VELMAR_PREFS_DIR at a scratch folder for one test, so the
 * switch comes from there and not from the user's settings.
 */
#include "velmar_ui/orient.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;
namespace orient = velmar_ui::orient;

namespace {

struct PrefsDir {
    fs::path path;
    PrefsDir() {
        // mkdtemp writes the real name over the X's in place, so it needs this string's own
        // writable buffer.
        std::string t = (fs::temp_directory_path() / "orient-auto-XXXXXX").string();
        path = ::mkdtemp(t.data());
        ::setenv("VELMAR_PREFS_DIR", path.c_str(), 1);
    }
    ~PrefsDir() {
        ::unsetenv("VELMAR_PREFS_DIR");
        fs::remove_all(path);
    }
    // The temporary stream closes as the statement ends, so the word is in the file before the
    // next check; a later call replaces it.
    void say(const std::string& word) const { std::ofstream(path / "auto-rotate") << word << "\n"; }
};

}  // namespace

TEST(AutoRotate, EnvironmentThenDeviceThenTheHomeSwitch) {
    PrefsDir prefs;
    prefs.say("off");
    const fs::path card = "/nonexistent-card";
    const fs::path mounts = "/nonexistent-mounts";
    // An override that is set, even to an empty string, settles the answer: the empty one gives
    // false although device and file both say yes.
    struct Case {
        std::optional<std::string> env;
        bool device_can;
        const char* file_word;
        bool want;
    } cases[] = {
        {"1", false, "off", true},  // the session's word wins over the device
        {"0", true, "on", false},
        {"", true, "on", false},
        {"yes", true, "on", false},
        {std::nullopt, false, "on", false},  // a device that cannot turn never does
        {std::nullopt, true, "on", true},
        {std::nullopt, true, "off", false},
    };
    for (const auto& c : cases) {
        prefs.say(c.file_word);
        EXPECT_EQ(orient::auto_rotate_with(c.env, c.device_can, card, mounts), c.want)
            << (c.env ? *c.env : "<unset>") << " device " << c.device_can << " file " << c.file_word;
    }
}

TEST(AutoRotate, MissingSwitchMeansOnWhereTheDeviceCanTurn) {
    PrefsDir prefs;
    // Nothing was written with say, so the switch file is absent here.
    EXPECT_TRUE(orient::auto_rotate_with(std::nullopt, true, "/nonexistent-card", "/nonexistent-mounts"));
}
