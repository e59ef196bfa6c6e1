// The device page's facts: the serial number's rules and mask, the runtime
// version, the storage figures (against this machine's own disk, as df sees
// it), the address an SSH session reaches, the stock system's next boot;
// and the facts as the view record shows them.
#include "features/device/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"

namespace {

namespace fs = std::filesystem;
namespace device = velmar_launcher::features::device;

TEST(DevicePage, SerialRulesAndMasking) {
    struct Row {
        std::string text;
        std::optional<std::string> serial;
    };
    for (const Row& r : std::initializer_list<Row>{{"RM110-123-45678\n", "RM110-123-45678"},
                                                   {"  RM123456 ", "RM123456"},
                                                   {"RM12345", std::nullopt},       // 7 bytes
                                                   {"RM1234-5678-", std::nullopt},  // ends with "-"
                                                   {"rm12345678", std::nullopt},    // not "RM"
                                                   {"RM1234A5678", std::nullopt},   // a letter after the first two
                                                   {"RM" + std::string(62, '1'), "RM" + std::string(62, '1')},
                                                   {"RM" + std::string(63, '1'), std::nullopt}}) {
        EXPECT_EQ(device::valid_serial(r.text), r.serial) << r.text;
    }
    EXPECT_EQ(device::masked_serial("RM123456"), "RM12345\u2022");
    EXPECT_EQ(device::masked_serial("RM1234"), "RM123\u2022");
    EXPECT_EQ(device::masked_serial("RM12"), "\u2022\u2022\u2022\u2022");
    EXPECT_EQ(device::masked_serial("RM110-123-45678"), "RM110-1\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
}

TEST(DevicePage, RuntimeVersionStorageAddressAndNextBoot) {
    orvell_testing::TempDir dir;
    const fs::path root = dir.path;
    EXPECT_EQ(device::runtime_version(root).text, "1.0.1");
    for (const std::string& bad : {std::string(65, '1'), std::string("1.2\t3")}) {
        orvell_testing::put(root / "VERSION", bad);
        EXPECT_EQ(device::runtime_version(root).text, "1.0.1") << bad;
    }
    orvell_testing::put(root / "VERSION", " 2.4.0\n");
    EXPECT_EQ(device::runtime_version(root).text, "2.4.0");
    EXPECT_FALSE(device::runtime_version(root).from_package);

    // More free blocks than blocks: never a negative fraction.
    EXPECT_EQ(device::storage(velmar_ui::sysfs::DiskUsage{1000, 2000, 0}).used_fraction, 0.0f);
    EXPECT_EQ(device::storage(velmar_ui::sysfs::DiskUsage{0, 0, 0}).used_fraction, 0.0f);
    EXPECT_EQ(device::storage(velmar_ui::sysfs::DiskUsage{4000, 1000, 3000}).used_fraction, 0.75f);
    const auto failed = device::storage(orvell_platform::fail(orvell_platform::ErrorKind::Other, "no"));
    EXPECT_EQ(failed.total, "Unavailable");
    EXPECT_EQ(failed.free, "Unavailable");
    EXPECT_EQ(failed.used, "Unavailable");
    EXPECT_EQ(device::storage(velmar_ui::sysfs::DiskUsage{4000000000, 1000000000, 3000000000}).used, "3.0 GB");
    // Against this machine's own books folder, as df sees it. Other writers
    // share the disk: a reading counts once the df readings on either side
    // of it bracket each of its figures.
    struct Df {
        unsigned long long size = 0, used = 0, avail = 0;
        bool read = false;
    };
    const auto df = [&] {
        Df d;
        if (FILE* p = ::popen(("df -B1 --output=size,used,avail '" + root.string() + "' 2>/dev/null | tail -1").c_str(),
                              "r")) {
            char buf[256];
            std::string line;
            while (std::fgets(buf, sizeof buf, p)) line += buf;
            ::pclose(p);
            d.read = std::sscanf(line.c_str(), "%llu %llu %llu", &d.size, &d.used, &d.avail) == 3;
        }
        return d;
    };
    const auto between = [](std::uint64_t v, unsigned long long a, unsigned long long b) {
        return std::min(a, b) <= v && v <= std::max(a, b);
    };
    std::optional<velmar_ui::sysfs::DiskUsage> usage;
    Df before, after;
    // Other programs write to the same disk: read again until a quiet
    // moment puts our reading between df's two.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return usage.has_value(); },
        [&] {
            before = df();
            const auto u = velmar_ui::sysfs::disk_usage(root);
            after = df();
            if (!u || !before.read || !after.read) return;
            if (between(u->total, before.size, after.size) && between(u->used, before.used, after.used) &&
                between(u->available, before.avail, after.avail))
                usage = *u;
        });
    ASSERT_TRUE(usage) << "df read " << before.size << " " << before.used << " " << before.avail << " then "
                       << after.size << " " << after.used << " " << after.avail;
    const auto here = device::storage(*usage);
    EXPECT_NE(here.total, "Unavailable");
    EXPECT_NE(here.free, "Unavailable");
    EXPECT_GE(here.used_fraction, 0.0f);
    EXPECT_LE(here.used_fraction, 1.0f);

    // wlan0 down, the USB interface up: the USB address.
    const fs::path sys = root / "sys";
    orvell_testing::put(sys / "class/net/wlan0/carrier", "0\n");
    orvell_testing::put(sys / "class/net/usb0/carrier", "1\n");
    const auto address_of = [](std::string_view name) -> std::optional<std::string> {
        if (name == "wlan0") return "192.168.1.20";
        if (name == "usb0") return "10.11.99.1";
        return std::nullopt;
    };
    EXPECT_EQ(device::network_address(sys, {"wlan0", "usb0"}, address_of), "root@10.11.99.1");
    orvell_testing::put(sys / "class/net/wlan0/carrier", "1\n");
    EXPECT_EQ(device::network_address(sys, {"wlan0", "usb0"}, address_of), "root@192.168.1.20");
    EXPECT_EQ(device::network_address(sys, {"eth9"}, address_of), "Not connected");

    ASSERT_TRUE(device::set_next_boot(root));
    EXPECT_EQ(orvell_testing::slurp(root / "preferences/next-boot"), "stock\n");
    device::clear_next_boot(root);
    EXPECT_FALSE(fs::exists(root / "preferences/next-boot"));
    device::clear_next_boot(root);
}

TEST(DevicePage, TheFactsOfTheBoardAndTheStorageInTheView) {
    device::Device d;
    d.version.text = "2.4.0";
    device::View view;
    device::show_facts(view, d, nullptr);
    // No profile: a reMarkable's.
    EXPECT_EQ(view.device_model, "reMarkable");
    EXPECT_EQ(view.device_display, "1404 \u00D7 1872, 226 ppi");
    EXPECT_EQ(view.runtime_version, "2.4.0");
    EXPECT_EQ(view.device_serial, "Unavailable");
    EXPECT_FALSE(view.folders_on_card);
    EXPECT_EQ(view.storage_label, "Storage used");
    device::show_storage(view, "root@10.11.99.1", device::storage(velmar_ui::sysfs::DiskUsage{4000, 1000, 3000}), 2048);
    EXPECT_EQ(view.network_address, "root@10.11.99.1");
    EXPECT_EQ(view.storage_used_fraction, 0.75f);
    EXPECT_EQ(view.books_size, velmar_ui::sysfs::size_text(2048));
    EXPECT_EQ(view.storage_used, velmar_ui::sysfs::size_text(3000));
}

}  // namespace
