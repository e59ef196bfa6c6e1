// The PIN lock page in the session window with the session's PIN module
// behind it, a PIN set in its store: taps on the keypad fill the marks on
// the window's glass, a wrong PIN says so and empties them, "Delete" takes
// a digit back, and the right PIN opens the lock.
#include "orvell_platform_linux/input.h"

#include <filesystem>
#include <string>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "features/lock/lock.h"
#include "orvell_testing/files.h"
#include "screen.h"
#include "orvell_records/pinlock.h"

namespace {

namespace fs = std::filesystem;
namespace pin = velmar_launcher::features::lock;
using session_test::SessionScreen;
using velmar_launcher::modules::Navigation;

TEST(PinModule, KeypadTapsFillTheMarksAndTheRightPinOpensTheLock) {
    orvell_testing::TempDir d;
    fs::create_directories(d / "preferences");
    const std::string salt = "5eedc0de5eedc0de";
    orvell_testing::put(d / "preferences/pin.conf", "#\nlock=on\nlock-salt=" + salt + "\nlock-hash=" +
                                                        orvell_records::pinlock::derive("2468", salt) + "\n");
    SessionScreen screen;
    auto& w = screen.window();
    // The feature as the session wires it; the gate begins the unlock.
    const auto lock = pin::Feature::wire(w, d.path);
    auto* page = &lock->page();
    Navigation nav;
    pin::begin(*page, pin::PinMode::Unlock, nav);
    w.set_current_page(QString::fromStdString(nav.current_page));
    lock->refresh();
    ASSERT_EQ(w.get_current_page(), QStringLiteral("lock"));

    auto key = [&](int digit) {
        const int i = digit == 0 ? 10 : digit < 0 ? 11 : digit - 1;
        screen.tap(182 + 300 * (i % 3) + 150, 640 + 150 * (i / 3) + 75);
    };
    // The marks as the glass shows them: a dark centre is a filled mark.
    auto marks = [&] {
        screen.render();
        std::string out;
        for (int i = 0; i < 4; ++i) out += screen.grey_at_window(524 + 72 * i, 488) < 128 ? '#' : 'o';
        return out;
    };
    auto message = [&] { return screen.item("PinMessage")->property("text").toString().toStdString(); };
    EXPECT_EQ(screen.item("PinTitle")->property("text").toString(), QStringLiteral("Enter your PIN"));
    EXPECT_FALSE(screen.exists("PinCancel"));
    EXPECT_EQ(marks(), "oooo");
    key(1);
    key(1);
    EXPECT_EQ(marks(), "##oo");
    key(1);
    EXPECT_EQ(marks(), "###o");
    key(1);
    EXPECT_EQ(marks(), "oooo");
    EXPECT_EQ(message(), "Try again");
    EXPECT_FALSE(page->done);
    key(2);
    EXPECT_EQ(marks(), "#ooo");
    EXPECT_EQ(message(), "");
    key(-1);  // Delete
    EXPECT_EQ(marks(), "oooo");
    key(-1);  // with nothing typed: nothing
    EXPECT_EQ(marks(), "oooo");
    for (int digit : {2, 4, 6, 8}) key(digit);
    EXPECT_TRUE(page->done);
}

}  // namespace
