// velmar-dozuvurez's loop in this process on a Kobo Libra 2 testbed: the
// card in a mount table of the test's own, the Wi-Fi status helper a
// stand-in script, the panel the EPDC calls over a mapped file (umockdev
// cannot map a framebuffer). Run through netns-run, so the service listens
// on wlan0's 10.77.0.1 and nothing of this machine's network is touched.
// The lifecycle's handlers live once per process: one run per process.
#include "app/app.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "velmar_ui/testing/kobo_rig.h"
#include "velmar_ui/panel/fb.h"

namespace {

namespace fs = std::filesystem;
namespace fb = velmar_ui::fb;
using namespace std::chrono_literals;
namespace kobo = velmar_ui::e2e::kobo;
using kobo::plain_device;

std::string ocr_panel(const fs::path& fb0, const fs::path& out) { return kobo::ocr_panel(fb0, out, {.turned = false}); }

TEST(KoboLayout, ComesUpReadyFromTheCardAndTheHelperAndDrawsThroughTheEpdcCalls) {
    if (!dozuvurez::test::in_test_namespace()) GTEST_SKIP() << "run through dozuvurez/tests/net/netns-run";
    if (std::system("command -v tesseract >/dev/null 2>&1") != 0) GTEST_SKIP() << "tesseract reads the panel";
    orvell_testbed::Testbed tb("kobo-libra2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    auto profile = orvell_platform::require_supported();
    ASSERT_TRUE(profile) << profile.error().text();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    orvell_testing::TempDir d;

    velmar_dozuvurez::Options o;
    o.places.remarkable_root.reset();
    o.places.card = d / "onboard";
    o.places.mounts = d / "mounts";
    o.places.wifistatus = d / "wifistatus";
    fs::create_directories(o.places.card / "books");
    orvell_testing::put(o.places.mounts, "/dev/mmcblk0p3 " + o.places.card.string() + " vfat rw 0 0\n");
    orvell_testing::put(o.places.wifistatus,
                        "#!/bin/sh\n[ \"$1\" = status ] && printf 'state\\tup\\nip\\t10.77.0.1\\n'\n");
    fs::permissions(o.places.wifistatus, fs::perms::owner_all);
    const fs::path fb0 = d / "fb0";
    o.panel.emplace(fb0,
                    [&](const fs::path& p) { return fb::Framebuffer::open_mapped(**profile, p, plain_device(p)); });

    // The loop runs here; a watcher reads the panel's memory until the
    // home page says it is ready, then asks the loop to stop as the
    // supervisor would.
    std::string seen;
    std::atomic<bool> ready{false};
    std::thread watcher([&] {
        const auto end = std::chrono::steady_clock::now() + 40s;
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(300ms);
            if (recorder.calls().empty()) continue;
            seen = ocr_panel(fb0, d / "panel");
            if (seen.find("Ready to receive") != std::string::npos) {
                ready = true;
                break;
            }
        }
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_dozuvurez::main_entry(o);
    watcher.join();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(recorder.calls().empty()) << "no EPDC call drove the panel";
    EXPECT_TRUE(ready) << seen;
    EXPECT_NE(seen.find("Visible as Orvell"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Send a file"), std::string::npos) << seen;
    // The Kobo's places on the card: the identity under velmar-linux, the
    // Inbox under books.
    EXPECT_TRUE(fs::exists(o.places.card / "velmar-linux/dozuvurez/identity.pem"));
    EXPECT_TRUE(fs::is_directory(o.places.card / "books/Inbox"));
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
