// The orientation watch: the rotation each word gives on a natively
// portrait and a natively landscape panel, the auto-rotate switch, a
// missing or unknown file, and the wake-up when a shell renames a new
// orientation file into place.
#include <gtest/gtest.h>
#include <poll.h>

#include "modules/orientation.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using velmar_launcher::modules::orientation::OrientationWatch;
namespace fs = std::filesystem;

// The zero timeout samples the descriptor without waiting, so an event must already be queued to
// count; a negative descriptor is ignored by poll(2) and gives false.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(OrientationWatch, TheRotationOfEachWord) {
    orvell_testing::TempDir dir;
    const fs::path file = dir / "orientation";
    struct Case {
        const char* word;
        bool native_portrait;
        // Empty when the word gives no rotation. The same word differs by one between panels:
        // "portrait-left" is 2 on a portrait panel and 3 on a landscape one.
        std::optional<std::uint8_t> want;
    };
    // The last row pins the parsing: blanks and a newline around the word are dropped, but a
    // capital letter makes it unknown.
    const Case cases[] = {
        {"portrait-right", true, 0},    {"portrait-right", false, 1},         {"portrait-left", true, 2},
        {"portrait-left", false, 3},    {"landscape-buttons-down", true, {}}, {"landscape-buttons-up", false, {}},
        {"  portrait-left\n", true, 2}, {"Portrait-left", true, {}},          {"upside-down", true, {}},
    };
    for (const auto& c : cases) {
        // Written before the watch opens, so the first poll must read what is already there, with
        // no event to prompt it.
        orvell_testing::spill(file, c.word);
        auto watch = OrientationWatch::open_at(file, true, c.native_portrait);
        EXPECT_EQ(watch.poll(true), c.want) << c.word << (c.native_portrait ? " portrait" : " landscape");
    }
}

TEST(OrientationWatch, TheSwitchAndTheSensorDecideFirst) {
    orvell_testing::TempDir dir;
    const fs::path file = dir.file("orientation", "portrait-left");
    auto sensing = OrientationWatch::open_at(file, true, true);
    // The file's word would give 2 here; with the switch off it has no say.
    EXPECT_EQ(sensing.poll(false), std::optional<std::uint8_t>(0)) << "auto-rotate off: upright";
    auto blind = OrientationWatch::open_at(file, false, true);
    EXPECT_EQ(blind.fd(), -1);
    // Without a sensor even the switched-off case yields nothing, not the upright 0 seen above.
    EXPECT_EQ(blind.poll(false), std::nullopt);
    EXPECT_EQ(blind.poll(true), std::nullopt);
    auto missing = OrientationWatch::open_at(dir / "nothing-here", true, true);
    EXPECT_EQ(missing.poll(true), std::nullopt);
}

TEST(OrientationWatch, AFileRenamedIntoPlaceWakesTheLoop) {
    orvell_testing::TempDir dir;
    const fs::path file = dir.file("orientation", "portrait-right");
    auto watch = OrientationWatch::open_at(file, true, true);
    ASSERT_GE(watch.fd(), 0);
    EXPECT_EQ(watch.poll(true), std::optional<std::uint8_t>(0));
    // Quiet before the rename, so the wake-up checked below can only come from the shell's
    // command.
    EXPECT_FALSE(readable(watch.fd()));
    ASSERT_TRUE(
        orvell_testing::run("cd " + orvell_testing::sh(dir.path.string()) +
                            " && printf 'portrait-left\\n' > .orientation.new && mv .orientation.new orientation"));
    EXPECT_TRUE(readable(watch.fd()));
    EXPECT_EQ(watch.poll(true), std::optional<std::uint8_t>(2));
    // poll(2) is level-triggered: an event left unread would report the descriptor ready again at
    // every turn.
    EXPECT_FALSE(readable(watch.fd())) << "the poll takes the wake-up";
}

}  // namespace
