/*
 * Checks the readings of battery, front light, memory, disk and network, mostly against small
 * attribute trees written into a temporary directory. Functions that take a directory are pointed
 * at such a tree. For the fixed system paths the program starts itself again under umockdev, where
 * one disabled test per device reads mocked files. Front light figures come from two tables of 11
 * warmth rows by 100 brightness columns, with LED levels out of 2047, and the tests follow a level
 * from the table to the written file and back.
 */
#include "velmar_ui/device/sysfs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/device/memory.h"

namespace sysfs = velmar_ui::sysfs;
namespace fs = std::filesystem;
using orvell_testing::captured;
using orvell_testing::have;
using orvell_testing::sh;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;

namespace {

// May be called again on the same directory: the named attributes get new contents and the others
// stay, which the tests use to change one reading at a time.
void node(const fs::path& dir, std::initializer_list<std::pair<const char*, std::string>> attrs) {
    fs::create_directories(dir);
    for (const auto& [name, value] : attrs) spill(dir / name, value);
}

// Packs the pairs as a device tree property does, in big-endian 32-bit cells, microvolts first and
// percent second, so a pair takes 8 bytes. 4200000 is 0x00401640 and becomes the bytes 00 40 16
// 40.
std::string curve_bytes(std::initializer_list<std::pair<std::uint32_t, std::int32_t>> pairs) {
    std::string out;
    auto put = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
    };
    for (auto [uv, pct] : pairs) {
        put(uv);
        // The cast keeps the bits of a negative percent: -1 is stored as ff ff ff ff.
        put(static_cast<std::uint32_t>(pct));
    }
    return out;
}

}  // namespace

// ---- attributes and the battery ---------------------------------------------------

TEST(SysfsAttr, FirstLineTrimmedAndNumbers) {
    TempDir dir;
    node(dir.path, {{"a", "  57 \r\nsecond\n"}, {"blank", " \n57\n"}, {"empty", ""}, {"plus", "+12\n"}});
    EXPECT_EQ(sysfs::attr(dir.path, "a"), "57");
    // The first line decides even when it is blank; the 57 on the second line is not used instead.
    EXPECT_EQ(sysfs::attr(dir.path, "blank"), std::nullopt);
    EXPECT_EQ(sysfs::attr(dir.path, "empty"), std::nullopt);
    EXPECT_EQ(sysfs::attr(dir.path, "missing"), std::nullopt);
    // The sign survives because attr returns text and leaves number parsing to its callers.
    EXPECT_EQ(sysfs::attr(dir.path, "plus"), "+12");
    EXPECT_TRUE(sysfs::sorted_entries(dir.path / "missing").empty());
    auto entries = sysfs::sorted_entries(dir.path);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], dir.path / "a");
    EXPECT_EQ(entries[3], dir.path / "plus");
}

TEST(SysfsBattery, FindsTheBatteryAmongTheSupplies) {
    TempDir dir;
    const auto supplies = dir.path / "power_supply";
    const auto curve = dir.path / "ocv";
    // A supply whose type is not Battery is passed over, so mains power alone gives no battery.
    node(supplies / "ac", {{"type", "Mains\n"}});
    EXPECT_FALSE(sysfs::find_battery_with_curve(supplies, curve).has_value());

    node(supplies / "battery", {{"type", "Battery\n"},
                                {"capacity", "57\n"},
                                {"voltage_now", "3900000\n"},
                                {"status", "Discharging\n"},
                                {"charge_now", "1500000\n"},
                                {"current_now", "-500000\n"},
                                {"charge_full", "garbage\n"},
                                {"time_to_empty_avg", "x\n"},
                                {"time_to_empty_now", "3600\n"}});
    // The curve would put 3900000 uV at 62.5 percent, so the 57 expected below shows that the
    // kernel's capacity goes first when both exist.
    spill(curve, curve_bytes({{4200000, 100}, {3400000, 0}}));
    auto b = sysfs::find_battery_with_curve(supplies, curve);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->path, supplies / "battery");
    EXPECT_EQ(b->percent, 57);
    EXPECT_FALSE(b->from_curve);
    EXPECT_EQ(b->voltage_now, 3900000);
    EXPECT_EQ(b->current_now, -500000);
    // An attribute that does not parse counts as absent and does not spoil the rest of the
    // battery.
    EXPECT_EQ(b->charge_full, std::nullopt);
    // The averaged time is unreadable here, so the momentary one, 3600 seconds, takes its place.
    EXPECT_EQ(b->time_to_empty, 3600);
    EXPECT_EQ(b->status, "Discharging");
}

TEST(SysfsBattery, PercentFromTheVoltageCurve) {
    TempDir dir;
    const auto supplies = dir.path / "ps";
    const auto curve = dir.path / "ocv";
    spill(curve, curve_bytes({{4200000, 100}, {3800000, 50}, {3400000, 0}}));
    // Between two pairs the percent is interpolated and rounded: 3900000 lies a quarter of the way
    // from 3800000 to 4200000, so 50 + 0.25 * 50 = 62.5 gives 63. Voltages beyond either end take
    // the percent of that end.
    struct Case {
        const char* voltage;
        std::optional<std::int32_t> percent;
    } cases[] = {{"3900000", 63}, {"4300000", 100}, {"3300000", 0}, {"3800000", 50}, {"3600000", 25}};
    for (const auto& c : cases) {
        // No capacity attribute is written, which is what sends the lookup to the curve.
        node(supplies / "bat", {{"type", "Battery\n"}, {"voltage_now", c.voltage}});
        auto b = sysfs::find_battery_with_curve(supplies, curve);
        ASSERT_TRUE(b.has_value());
        EXPECT_TRUE(b->from_curve);
        EXPECT_EQ(b->percent, c.percent) << c.voltage;
    }

    // The first falling step that brackets the voltage answers; equal
    // voltages give the upper pair's percent.
    EXPECT_EQ(sysfs::percent_on_curve({{4200000, 100}, {3000000, 0}, {3900000, 40}, {3400000, 0}}, 3600000), 50);
    // 4000000 is listed with both 80 and 70, and the pair that comes first in the table decides.
    EXPECT_EQ(sysfs::percent_on_curve({{4200000, 100}, {4000000, 80}, {4000000, 70}, {3400000, 0}}, 4000000), 80);

    // A single pair gives no percentage, but the estimate was tried.
    spill(curve, curve_bytes({{4200000, 100}}));
    auto single = sysfs::find_battery_with_curve(supplies, curve);
    EXPECT_TRUE(single->from_curve);
    EXPECT_EQ(single->percent, std::nullopt);

    // Without a voltage nothing is estimated.
    fs::remove(supplies / "bat" / "voltage_now");
    auto no_voltage = sysfs::find_battery_with_curve(supplies, curve);
    EXPECT_FALSE(no_voltage->from_curve);
    EXPECT_EQ(no_voltage->percent, std::nullopt);
}

TEST(SysfsBattery, CurveFilesOfTheWrongLengthAreIgnored) {
    TempDir dir;
    const auto curve = dir.path / "ocv";
    // Twelve bytes are one and a half pairs, so the whole file is dropped instead of its first
    // pair being used.
    spill(curve, std::string(12, '\0'));
    std::string err = captured([&] { EXPECT_FALSE(sysfs::read_ocv_table(curve).has_value()); });
    EXPECT_NE(err.find(" velmar-launcher2: battery: " + curve.string() +
                       " is 12 bytes, which is not whole microvolt/percent pairs - ignoring it\n"),
              std::string::npos)
        << err;
    // A missing file also gives no curve, but without a log line, unlike a malformed one.
    err = captured([&] { EXPECT_FALSE(sysfs::read_ocv_table(dir.path / "missing").has_value()); });
    EXPECT_EQ(err, "");

    // The percent cell is read as signed and passed on without a range check.
    spill(curve, curve_bytes({{4200000, -1}}));
    auto c = sysfs::read_ocv_table(curve);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(*c, (sysfs::VoltageCurve{{4200000, -1}}));
}

TEST(SysfsBattery, ReportsAndHoursInWords) {
    // Zero, negative and non-finite hours give no estimate. Other values are rounded, 1.4 to one
    // hour and 1.5 to two, and from 48 hours on the text counts days: 60 / 24 = 2.5 becomes 3.
    // 47.9 is still below that limit, so it reads as 48 hours.
    struct Hours {
        double hours;
        const char* text;
    } hours[] = {{0, "no estimate"},     {-1, "no estimate"},    {NAN, "no estimate"},   {INFINITY, "no estimate"},
                 {0.5, "under an hour"}, {1.4, "about an hour"}, {1.5, "about 2 hours"}, {47.9, "about 48 hours"},
                 {48, "about 2 days"},   {60, "about 3 days"}};
    for (const auto& h : hours) EXPECT_EQ(sysfs::hours_text(h.hours), h.text) << h.hours;

    sysfs::Battery b;
    EXPECT_EQ(sysfs::battery_report(b), "no battery data");
    b.status = "Discharging";
    // 1500000 uAh at 500000 uA last 3 hours; the negative sign of a discharge current does not
    // make the result negative.
    b.charge_now = 1500000;
    b.current_now = -500000;
    EXPECT_EQ(sysfs::battery_report(b), "about 3 hours");
    // The kernel's own time, in seconds, outranks the estimate from the charge: 5 * 86400 s are 5
    // days, although the charge still says 3 hours.
    b.time_to_empty = 5 * 86400;
    EXPECT_EQ(sysfs::battery_report(b), "about 5 days");
    // With a zero time and a zero current there is nothing to divide by, so the status itself is
    // reported in lower case.
    b.time_to_empty = 0;
    b.current_now = 0;
    EXPECT_EQ(sysfs::battery_report(b), "discharging");
    // The charge and current would again give 3 hours, but a status other than discharging gets no
    // running time.
    b.status = "Not charging";
    b.current_now = -500000;
    EXPECT_EQ(sysfs::battery_report(b), "not charging");
}

// ---- front light -------------------------------------------------------------------

TEST(SysfsFrontlight, TablesKeepTheirShape) {
    // Row 0 is full warmth and row 10 none, and column s holds brightness s + 1 percent. Along a
    // row a level may stay or rise but not fall, and it must fit the 2047 scale that
    // frontlight_mix divides by.
    for (int r = 0; r < 11; ++r) {
        for (int s = 1; s < 100; ++s) {
            EXPECT_GE(sysfs::warm_table[r][s], sysfs::warm_table[r][s - 1]) << r << " " << s;
            EXPECT_GE(sysfs::cold_table[r][s], sysfs::cold_table[r][s - 1]) << r << " " << s;
        }
        EXPECT_LE(sysfs::warm_table[r][99], 2047);
        EXPECT_LE(sysfs::cold_table[r][99], 2047);
    }
    // At each end of the warmth range one LED colour is off at all brightnesses.
    for (int s = 0; s < 100; ++s) {
        EXPECT_EQ(sysfs::warm_table[10][s], 0);
        EXPECT_EQ(sysfs::cold_table[0][s], 0);
    }
    // Samples of the 1, 50 and 100 percent columns pin the tables, so a change to a sampled entry
    // must be made here too.
    const int warm[11][3] = {{5, 577, 1721}, {5, 636, 1891}, {5, 638, 1889}, {6, 640, 1887},
                             {6, 642, 1887}, {5, 538, 1572}, {4, 434, 1258}, {3, 330, 947},
                             {2, 225, 638},  {1, 116, 328},  {0, 0, 0}};
    const int cold[11][3] = {{0, 0, 0},      {1, 104, 292},  {2, 202, 565},  {3, 294, 839},
                             {4, 386, 1113}, {5, 478, 1389}, {5, 569, 1665}, {6, 661, 1942},
                             {6, 645, 1903}, {5, 633, 1873}, {5, 623, 1853}};
    for (int r = 0; r < 11; ++r) {
        int k = 0;
        for (int s : {0, 49, 99}) {
            EXPECT_EQ(sysfs::warm_table[r][s], warm[r][k]) << r << " " << s;
            EXPECT_EQ(sysfs::cold_table[r][s], cold[r][k]) << r << " " << s;
            ++k;
        }
    }
}

TEST(SysfsFrontlight, MixAndUnmix) {
    // 0.004 is below one percent, the lowest brightness the tables have, so both LEDs are off.
    EXPECT_EQ(sysfs::frontlight_mix(0.004f, 0.5f), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(sysfs::frontlight_mix(NAN, 0.5f), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(sysfs::frontlight_mix(1.0f, 1.0f), (std::pair{1721 / 2047.0f, 0.0f}));
    // A warmth that is not a number counts as 0, which selects row 10 and leaves the warm LEDs
    // dark.
    EXPECT_EQ(sysfs::frontlight_mix(1.0f, NAN), (std::pair{0.0f, 1853 / 2047.0f}));
    EXPECT_EQ(sysfs::frontlight_mix(7.0f, -1.0f), (std::pair{0.0f, 1853 / 2047.0f}));
    // Warmth 0.55 falls halfway between rows 4 and 5, and the levels are interpolated: at 50
    // percent (642 + 538) / 2 = 590 warm and (386 + 478) / 2 = 432 cold.
    auto [w, c] = sysfs::frontlight_mix(0.5f, 0.55f);
    EXPECT_NEAR(w * 2047, (642 + 538) / 2.0, 0.01);
    EXPECT_NEAR(c * 2047, (386 + 478) / 2.0, 0.01);

    auto [wm, cm] = sysfs::frontlight_mix(0.5f, 0.5f);
    auto [b, warmth] = sysfs::frontlight_unmix(wm, cm);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_NEAR(warmth, 0.5f, 0.05f);
    // The way back is approximate: brightness may be off by about one column, 0.01, and warmth by
    // about half a row, 0.05.
    for (float br : {0.05f, 0.3f, 0.77f, 1.0f}) {
        for (float wa : {0.0f, 0.2f, 0.65f, 0.9f}) {
            auto [mw, mc] = sysfs::frontlight_mix(br, wa);
            auto [ub, uw] = sysfs::frontlight_unmix(mw, mc);
            EXPECT_NEAR(ub, br, 0.011f) << br << " " << wa;
            EXPECT_NEAR(uw, wa, 0.051f) << br << " " << wa;
        }
    }
    // Two dark LEDs carry no trace of the warmth that was set, so it comes back as 0.
    EXPECT_EQ(sysfs::frontlight_unmix(0.0f, 0.0f), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(sysfs::frontlight_unmix(NAN, -1.0f), (std::pair{0.0f, 0.0f}));
}

namespace {

// Stands in for the backlight class directory with its two controllers. Neither exists until add
// is called for it, so a test can have both, one or none; adding one again rewrites its two
// attributes.
struct Light {
    TempDir dir;
    fs::path warm() const { return dir.path / "0-0036"; }
    fs::path cold() const { return dir.path / "1-0036"; }
    void add(const fs::path& c, const std::string& max, const std::string& now) {
        node(c, {{"max_brightness", max + "\n"}, {"brightness", now + "\n"}});
    }
    // Returns the raw file contents, so comparisons must include the trailing newline.
    std::string level(const fs::path& c) const { return slurp(c / "brightness"); }
};

}  // namespace

TEST(SysfsFrontlight, SetBacklight) {
    Light light;
    // Without a usable maximum no level can be computed, so the call fails before it writes and
    // the old 5 stays.
    light.add(light.warm(), "0", "5");
    auto r = sysfs::set_backlight(light.warm(), 0.5f);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::InvalidData);
    EXPECT_EQ(r.error().text(), light.warm().string() + "/max_brightness is 0");
    EXPECT_EQ(light.level(light.warm()), "5\n");

    light.add(light.warm(), "x", "5");
    EXPECT_EQ(sysfs::set_backlight(light.warm(), 0.5f).error().text(),
              light.warm().string() + "/max_brightness is missing or not a number");

    light.add(light.warm(), "255", "5");
    // The request is clamped to the range 0 to 1 first, and the raw level written is returned, not
    // the fraction.
    EXPECT_EQ(sysfs::set_backlight(light.warm(), 1.5f), 255);
    EXPECT_EQ(light.level(light.warm()), "255\n");
    EXPECT_EQ(sysfs::set_backlight(light.warm(), 0.5f), 128);  // 127.5 rounds away from zero
    EXPECT_EQ(sysfs::set_backlight(light.warm(), NAN), 0);
    EXPECT_EQ(sysfs::set_backlight(light.warm(), -3.0f), 0);

    EXPECT_FLOAT_EQ(sysfs::backlight_level(light.warm()).value(), 0.0f);
    // Reading clamps as well: 400 of 200 is full brightness, and -4 is dark.
    light.add(light.warm(), "200", "400");
    EXPECT_FLOAT_EQ(sysfs::backlight_level(light.warm()).value(), 1.0f);
    light.add(light.warm(), "200", "-4");
    EXPECT_FLOAT_EQ(sysfs::backlight_level(light.warm()).value(), 0.0f);
    light.add(light.warm(), "0", "0");
    // A zero maximum gives no level at all, as opposed to level 0, since the division would have
    // no meaning.
    EXPECT_EQ(sysfs::backlight_level(light.warm()), std::nullopt);

    // A controller without its brightness file: the error of the write.
    fs::remove(light.warm() / "brightness");
    light.add(light.cold(), "100", "1");
    // The maximum is still readable, so the failure comes from the write itself.
    fs::remove(light.cold() / "brightness");
    EXPECT_EQ(sysfs::set_backlight(light.cold(), 0.5f).error().kind, orvell_platform::ErrorKind::NotFound);
    EXPECT_FALSE(fs::exists(light.cold() / "brightness")) << "kernel attributes are never created";
}

TEST(SysfsFrontlight, SetTheTwoLedsInTheOrderThatDims) {
    Light light;
    light.add(light.warm(), "2047", "2047");
    light.add(light.cold(), "2047", "0");
    auto light_dirs = sysfs::frontlight(light.dir.path);
    ASSERT_TRUE(light_dirs.warm && light_dirs.cold);

    // Warmer to colder: the warm LEDs go down first.
    auto out = sysfs::set_frontlight(light_dirs, 1.0f, 0.0f);
    // The warm LEDs go from 2047 to 0 and the cold ones from 0 to 1853. In the other order both
    // would shine for a moment and the screen would flash.
    EXPECT_TRUE(out.warm_first);
    EXPECT_TRUE(out.errors.empty());
    EXPECT_EQ(out.warm->value(), 0);
    EXPECT_EQ(out.cold->value(), 1853);
    EXPECT_EQ(light.level(light.cold()), "1853\n");

    // Back to warm: the white LEDs go down first.
    out = sysfs::set_frontlight(light_dirs, 0.5f, 1.0f);
    EXPECT_FALSE(out.warm_first);
    EXPECT_EQ(light.level(light.warm()), "577\n");
    EXPECT_EQ(light.level(light.cold()), "0\n");
    // Adopting turns the written levels back into settings: 577 warm and 0 cold is row 0 at 50
    // percent.
    EXPECT_EQ(sysfs::frontlight_adopt(light_dirs), (std::pair{0.5f, 1.0f}));

    auto [b, w, both] = sysfs::frontlight_levels(light.dir.path);
    EXPECT_TRUE(both);
    EXPECT_FLOAT_EQ(b, 0.5f);
    EXPECT_FLOAT_EQ(w, 1.0f);

    // A failing write is reported and the other LED is still written.
    light.add(light.warm(), "0", "577");
    // The brightness of 2.0 is clamped to 1.0, so the cold LEDs still go from 0 to 1853 while the
    // warm controller refuses its zero maximum.
    auto errors = sysfs::apply_frontlight(light.dir.path, 2.0f, 0.0f);
    ASSERT_EQ(errors.size(), 1u);
    // The path appears twice because the controller's path is put before an error text that itself
    // begins with it.
    EXPECT_EQ(errors[0], light.warm().string() + ": " + light.warm().string() + "/max_brightness is 0");
    EXPECT_EQ(light.level(light.cold()), "1853\n");
}

TEST(SysfsFrontlight, OneControllerOrNone) {
    Light light;
    // Having no front light is not an error, just nothing to write.
    EXPECT_EQ(sysfs::set_frontlight(sysfs::frontlight(light.dir.path), 1.0f, 0.5f).errors.size(), 0u);
    EXPECT_EQ(sysfs::frontlight_levels(light.dir.path), (std::tuple{0.0f, 0.0f, false}));

    light.add(light.warm(), "2047", "0");
    auto only_warm = sysfs::frontlight(light.dir.path);
    EXPECT_FALSE(only_warm.cold.has_value());
    auto out = sysfs::set_frontlight(only_warm, 0.5f, 0.0f);  // warmth cannot be had: row 0
    // A request for warmth 0 would normally turn the warm LEDs off, and with no other LEDs the
    // screen would be dark. A lone warm controller therefore follows row 0, whose 50 percent
    // column is 577.
    EXPECT_EQ(out.warm->value(), 577);
    EXPECT_FALSE(out.cold.has_value());
    EXPECT_EQ(sysfs::frontlight_adopt(only_warm), (std::pair{0.5f, 1.0f}));
    sysfs::set_frontlight(only_warm, 0.0f, 0.0f);
    EXPECT_EQ(light.level(light.warm()), "0\n");
    // With one controller the warmth follows from which one it is, even at brightness 0, where
    // unmixing two zeros would say 0.
    EXPECT_EQ(sysfs::frontlight_adopt(only_warm), (std::pair{0.0f, 1.0f}));

    fs::remove_all(light.warm());
    light.add(light.cold(), "2047", "0");
    auto only_cold = sysfs::frontlight(light.dir.path);
    // The mirror case: full warmth is asked for, but a lone cold controller follows row 10, which
    // ends at 1853.
    sysfs::set_frontlight(only_cold, 1.0f, 1.0f);
    EXPECT_EQ(light.level(light.cold()), "1853\n");
    EXPECT_EQ(sysfs::frontlight_adopt(only_cold), (std::pair{1.0f, 0.0f}));
    sysfs::set_frontlight(only_cold, 0.0f, 1.0f);
    EXPECT_EQ(sysfs::frontlight_adopt(only_cold), (std::pair{0.0f, 0.0f}));
}

// ---- memory, disk, network ---------------------------------------------------------

TEST(SysfsMemory, AvailableKibibytes) {
    // MemAvailable wins over MemFree when it parses, and a leading plus sign is accepted.
    EXPECT_EQ(velmar_ui::memory::available_kb("MemTotal: 100 kB\nMemFree: 10 kB\nMemAvailable:   +42 kB\n"), 42u);
    std::string err = captured([] {
        // The first MemAvailable line does not parse and the later one is not tried, so the sum 10
        // + 5 + 7 = 22 stands in and the log says so.
        EXPECT_EQ(velmar_ui::memory::available_kb("MemFree: 10 kB\nBuffers: 5 kB\nCached: 7 kB\nMemAvailable: x\n"
                                                  "MemAvailable: 99 kB\n"),
                  22u);
    });
    EXPECT_NE(err.find(" velmar-launcher2: this kernel's /proc/meminfo has no MemAvailable, so the residency floor "
                       "is measured on MemFree + Buffers + Cached instead, which is a looser estimate of the same "
                       "thing\n"),
              std::string::npos)
        << err;
    // Buffers is missing, and a partial sum of 17 would be misleading, so the result is an error.
    auto none = velmar_ui::memory::available_kb("MemFree: 10 kB\nCached: 7 kB\n");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().text(),
              "/proc/meminfo has neither MemAvailable nor MemFree, Buffers and Cached, so there is no number to "
              "hold a resident app against");

    // The real file of this machine has the modern field.
    auto real = velmar_ui::memory::available_kb(slurp("/proc/meminfo"));
    ASSERT_TRUE(real.has_value());
    EXPECT_GT(*real, 0u);
}

TEST(SysfsDisk, AgreesWithStatvfsAndSizesInWords) {
    TempDir dir;
    // Other processes write to and delete from the same disk meanwhile, so
    // the used figure can move either way between two looks: look until
    // statvfs says the same just before and just after, and the figure must
    // then be that one. On a disk that never holds still for a moment it
    // must at least lie near what statvfs saw around it.
    struct statvfs before {
    }, after{};
    // Starts as an error because a Result must hold something before the loop assigns the first
    // real reading.
    orvell_platform::Result<sysfs::DiskUsage> u = std::unexpected(orvell_platform::Error{});
    std::uint64_t used_before = 0, used_after = 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        ASSERT_EQ(::statvfs(dir.path.c_str(), &before), 0);
        u = sysfs::disk_usage(dir.path);
        ASSERT_EQ(::statvfs(dir.path.c_str(), &after), 0);
        ASSERT_TRUE(u.has_value());
        // Used space counts from f_bfree, which includes blocks reserved for root, so used plus
        // available can be less than the total.
        used_before = std::uint64_t{before.f_frsize} * (before.f_blocks - before.f_bfree);
        used_after = std::uint64_t{after.f_frsize} * (after.f_blocks - after.f_bfree);
        if (used_before == used_after) break;
    }
    EXPECT_EQ(u->total, std::uint64_t{before.f_frsize} * before.f_blocks);
    if (used_before == used_after) {
        EXPECT_EQ(u->used, used_before);
    } else {
        // One percent of the disk. It is added to the smaller side of both comparisons, since
        // subtracting from an unsigned figure could wrap around.
        const std::uint64_t slack = u->total / 100;
        EXPECT_GE(u->used + slack, std::min(used_before, used_after));
        EXPECT_LE(u->used, std::max(used_before, used_after) + slack);
    }
    EXPECT_LE(u->available, u->total);

    EXPECT_EQ(sysfs::disk_usage(dir.path / "missing").error().kind, orvell_platform::ErrorKind::NotFound);
    // The explicit length of 6 keeps the NUL inside the path. Passed on as a C string it would end
    // at "/tmp" and report on the wrong directory.
    EXPECT_EQ(sysfs::disk_usage(fs::path(std::string("/tmp\0x", 6))).error().kind,
              orvell_platform::ErrorKind::InvalidInput);

    // Units are decimal, and megabytes are cut off, not rounded: one byte under a gigabyte reads
    // 999 MB, not 1000.
    EXPECT_EQ(sysfs::size_text(999999999), "999 MB");
    EXPECT_EQ(sysfs::size_text(1000000000), "1.0 GB");
    EXPECT_EQ(sysfs::size_text(2500000000), "2.5 GB");
    EXPECT_EQ(sysfs::size_text(0), "0 MB");
}

TEST(SysfsNetwork, InterfaceAddress) {
    auto lo = sysfs::interface_address("lo");
    if (!lo) GTEST_SKIP() << "this machine's loopback interface has no IPv4 address";
    EXPECT_EQ(*lo, "127.0.0.1");
    EXPECT_EQ(sysfs::interface_address(""), std::nullopt);
    // Linux interface names have room for 16 bytes including the closing NUL, so a name of 16
    // characters cannot exist.
    EXPECT_EQ(sysfs::interface_address("sixteen-bytes-xx"), std::nullopt);
    EXPECT_EQ(sysfs::interface_address("nosuchif0"), std::nullopt);
    EXPECT_EQ(sysfs::usb_interface(), "usb0");  // no device profile here
}

// ---- the real paths, on the mocked devices ----------------------------------------

namespace {

// Both variables must be set: UMOCKDEV_DIR shows that umockdev is active, the other names the
// device run_on_device asked for. The null check comes first because a string_view cannot be made
// from a null pointer.
bool in_testbed(const char* device) {
    const char* which = ::getenv("VELMAR_READINGS_DEVICE");
    return ::getenv("UMOCKDEV_DIR") && which && std::string_view(which) == device;
}

// Runs this test program again on a mocked device (testdata/devices/run),
// limited to one disabled test, which must pass there.
void run_on_device(const std::string& device, const std::string& test) {
    const std::string run = std::string(ORVELL_TESTDATA) + "/devices/run";
    // Skipping or a failed ASSERT in here returns from this helper alone, so a test that calls it
    // should have nothing after the call.
    if (!have("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // umockdev's preload comes before a sanitizer's runtime; the sanitizer
    // is told that this is fine.
    auto out = orvell_testing::run(
        "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "
        "VELMAR_READINGS_DEVICE=" +
        device + " " + sh(run) + " " + device + " -- " + sh(self) +
        " --gtest_also_run_disabled_tests --gtest_filter=" + sh(test) + " 2>&1");
    ASSERT_TRUE(out.has_value()) << "the test failed on the mocked " << device;
    // A filter that matches no test also exits with success, so the count of one is what catches a
    // renamed or misspelt test.
    EXPECT_NE(out->find("[  PASSED  ] 1 test."), std::string::npos) << *out;
    EXPECT_EQ(out->find("SKIPPED"), std::string::npos) << *out;
}

// A file of the testbed: /proc files it gives through its own folder, and
// its sysfs attributes.
fs::path in_bed(const std::string& relative) { return fs::path(::getenv("UMOCKDEV_DIR")) / relative; }

// For use inside the testbed only, because in_bed needs UMOCKDEV_DIR to be set. Parent folders are
// created, as device tree files lie several levels deep.
void mock_proc(const std::string& relative, const std::string& content) {
    fs::path p = in_bed("proc/" + relative);
    fs::create_directories(p.parent_path());
    spill(p, content);
}

}  // namespace

// The filter names the disabled test in full, DISABLED_ prefix included, so the two names must
// change together.
TEST(SysfsTestbed, Libra2) { run_on_device("kobo-libra2", "SysfsInTestbed.DISABLED_Libra2"); }
TEST(SysfsTestbed, Remarkable2) { run_on_device("remarkable2", "SysfsInTestbed.DISABLED_Remarkable2"); }

TEST(SysfsInTestbed, DISABLED_Libra2) {
    // The flag that runs disabled tests can also be given by hand, outside the testbed, where the
    // real system's files would be read and changed.
    if (!in_testbed("kobo-libra2")) GTEST_SKIP() << "runs only on its mocked device";
    auto b = sysfs::find_battery(sysfs::power_supply_dir);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->path, fs::path(sysfs::power_supply_dir) / "bd71827_bat");
    EXPECT_EQ(b->percent, 76);
    EXPECT_FALSE(b->from_curve);
    EXPECT_EQ(sysfs::battery_report(*b), "about 6 hours");  // 1140000 uAh at 182000 uA

    // Without the kernel's capacity, the device tree's curve gives it.
    fs::remove(in_bed("sys/devices/platform/orvell-testbed/power_supply/bd71827_bat/capacity"));
    // The capacity file had to go first, because the curve is not consulted while the kernel gives
    // a percent.
    mock_proc("device-tree/battery/ocv-capacity-table-0", curve_bytes({{4200000, 100}, {3800000, 50}, {3400000, 0}}));
    b = sysfs::find_battery(sysfs::power_supply_dir);
    ASSERT_TRUE(b.has_value());
    EXPECT_TRUE(b->from_curve);
    EXPECT_EQ(b->percent, 69);  // 3951000 uV: 50 + 151/400 of 50

    auto [brightness, warmth, both] = sysfs::frontlight_levels(sysfs::backlight_dir);
    EXPECT_TRUE(both);
    EXPECT_GT(brightness, 0.0f);
    EXPECT_GT(warmth, 0.0f);
    EXPECT_LT(warmth, 1.0f);
    // Full brightness without warmth is row 10 at 100 percent: 0 warm and 1853 cold, as the two
    // files must then show.
    EXPECT_TRUE(sysfs::apply_frontlight(sysfs::backlight_dir, 1.0f, 0.0f).empty());
    EXPECT_EQ(slurp("/sys/class/backlight/0-0036/brightness"), "0\n");
    EXPECT_EQ(slurp("/sys/class/backlight/1-0036/brightness"), "1853\n");
    auto [b_after, w_after, both_after] = sysfs::frontlight_levels(sysfs::backlight_dir);
    EXPECT_FLOAT_EQ(b_after, 1.0f);
    EXPECT_NEAR(w_after, 0.0f, 1e-6f);
    EXPECT_TRUE(both_after);

    EXPECT_EQ(sysfs::usb_interface(), "usb0");

    // No MemAvailable line at all, so the answer is the sum 1000 + 200 + 30 = 1230.
    mock_proc("meminfo", "MemTotal: 515000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 30 kB\n");
    std::string err = captured([] { EXPECT_EQ(velmar_ui::memory::available_kb(slurp("/proc/meminfo")), 1230u); });
    EXPECT_NE(err.find("has no MemAvailable"), std::string::npos);
}

TEST(SysfsInTestbed, DISABLED_Remarkable2) {
    if (!in_testbed("remarkable2")) GTEST_SKIP() << "runs only on its mocked device";
    auto b = sysfs::find_battery(sysfs::power_supply_dir);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->path, fs::path(sysfs::power_supply_dir) / "max77818_battery");
    EXPECT_EQ(b->percent, 76);
    EXPECT_EQ(b->charge_full, 1500000);
    // This device has no front light, and that reads as zeros with false, not as an error.
    EXPECT_EQ(sysfs::frontlight_levels(sysfs::backlight_dir), (std::tuple{0.0f, 0.0f, false}));
    // The interface name depends on the device: usb1 here, but usb0 on the other one and without a
    // profile.
    EXPECT_EQ(sysfs::usb_interface(), "usb1");
}
