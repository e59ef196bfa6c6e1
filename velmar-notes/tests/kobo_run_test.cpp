// velmar-notes's loop in this process on a Kobo Libra 2 testbed, as the Kobo
// launcher starts it: no VELMAR_NOTES_DIR, so the notes folder is the one on
// the card at /mnt/onboard, here a tmpfs mounted in a private mount
// namespace; the panel is the EPDC's over a mapped file, read back as a grey
// picture and by tesseract; fingers are written from window points by
// testdata/devices/generate.py; the keys come from the plugged USB keyboard;
// the light is the testbed's two LED controllers. A user writes a new note
// on the keyboard, leaves it, finds it listed by its title above the note
// that was there, opens it, and sets the light from the list.
#include "app/app.h"

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_ui/testing/app_e2e.h"
#include "velmar_ui/testing/kobo_light_rig.h"

namespace {

namespace fs = std::filesystem;
namespace kobo = velmar_ui::e2e::kobo;
using namespace std::chrono_literals;
using kobo::leds;
using kobo::mount_card;
using orvell_testing::put;
using orvell_testing::slurp;

const fs::path kCard = "/mnt/onboard";
const fs::path kNotes = kCard / "velmar-linux/notes";
const std::string kShopping = "# Shopping list\n\nApples and pears.\n";

// The Libra 2's window, the panel held upright.
constexpr int W = 1264;

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    return velmar_ui::e2e::within(limit, done, 50ms);
}

// The key codes of lower-case letters and the space bar.
int key_code(char c) {
    static const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int first[] = {16, 30, 44};
    if (c == ' ') return 57;
    for (int r = 0; r < 3; ++r)
        if (const auto at = rows[r].find(c); at != std::string::npos) return first[r] + static_cast<int>(at);
    return -1;
}

// The rig as this run stands it: the portrait page unturned
// (VELMAR_FB_ROTATE=0, as generate.py writes the Kobo's touches) and read as
// sparse text, the pictures kept where NOTES_KOBO_SHOTS names a folder; no
// VELMAR_NOTES_DIR, so the notes are the card's.
velmar_notes::Options stand_up(kobo::LightRig& r) {
    r.unturned();
    ::unsetenv("VELMAR_NOTES_DIR");
    r.reading = {.turned = false, .ocr = {.psm = 11}};
    r.keep_pictures("NOTES_KOBO_SHOTS", "notes-kobo-");
    velmar_notes::Options options;
    options.panel = r.panel();
    return options;
}

// Typed on the plugged keyboard, 40 ms a key.
bool type(kobo::LightRig& r, const std::string& text) {
    std::string events = "# EVEMU 1.3\n";
    double t = 0.05;
    for (const char c : text) {
        const int code = key_code(c);
        if (code < 0) return false;
        for (const int value : {1, 0}) {
            char line[96];
            std::snprintf(line, sizeof line, "E: %.6f 0001 %04x %d\nE: %.6f 0000 0000 0\n", t, code, value, t);
            events += line;
            t += 0.02;
        }
    }
    const fs::path f = r / "typed.events";
    put(f, events);
    return r.testbed().send("usb-keyboard", f.string());
}

// The notes other than the seeded one.
std::optional<fs::path> new_note() {
    for (const auto& e : fs::directory_iterator(kNotes))
        if (e.path().filename() != "shopping.md") return e.path();
    return std::nullopt;
}

TEST(NotesOnKobo, WriteANoteOnTheKeyboardFindItByItsTitleOpenItAndSetTheLight) {
    const std::string no_card = mount_card("size=4m,mode=0755");
    if (!no_card.empty()) GTEST_SKIP() << no_card;
    // The app's variables, set before the rig's threads start.
    kobo::LightRig r(true, [](const fs::path& dir) {
        ::setenv("VELMAR_APP_BACK_LABEL", "My Apps", 1);
        ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
    });
    if (!r.skip().empty()) GTEST_SKIP() << r.skip();
    if (!velmar_ui::e2e::have("python3")) GTEST_SKIP() << "generate.py writes the touches";
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(r.testbed().plug("usb-keyboard")) << r.testbed().error();
    const velmar_notes::Options options = stand_up(r);
    fs::create_directories(kNotes);
    put(kNotes / "shopping.md", kShopping);

    const std::string at_start = leds();
    const std::string written = "---\ntitle: 'Untitled note'\n---\n\nfigs and plums";
    std::string trace, words, after_drag, saved;
    bool light_opened = false, light_closed = false;
    std::thread finger([&] {
        const auto fail = [&](const std::string& what) { trace += what + ": " + words + "\n"; };
        const auto back = [&](const char* name) { r.send(name, "300,60"); };
        if (!r.reads({"Notes", "Shopping list", "My Apps"}, {}, words)) {
            fail("the list");
            ::kill(::getpid(), SIGTERM);
            return;
        }
        if (!orvell_testing::wait_past_the_inhibit(r.said)) fail("the start's inhibit");
        // The more button, then "New note": the editor on the new note with
        // no on-screen keys while the keyboard is plugged.
        r.send("more", std::to_string(W - 90) + ",296");
        if (!r.reads({"New note"}, {}, words)) fail("the more menu");
        r.send("new", std::to_string(W - 448 + 190) + ",406");
        if (!r.reads({"Read note", "Untitled note", "Keyboard: US"}, {}, words)) fail("the editor");
        if (!type(r, "figs and plums")) fail("the keyboard: " + r.testbed().error());
        if (!r.reads({"figs and plums"}, {}, words)) fail("the typed words");
        // Back saves and shows the read page, back again the list: the new
        // note by its title above the older one.
        back("save");
        if (!within(orvell_testing::kGuard, [&] { return new_note() && (saved = slurp(*new_note())) == written; }))
            fail("the save");
        if (!r.reads({"figs and plums"}, {"Keyboard: US"}, words)) fail("the read page");
        velmar_ui::e2e::past_a_double_click();  // back again, on the same spot
        back("leave");
        if (!r.reads({"Untitled note", "Shopping list", "My Apps"}, {"Read note"}, words))
            fail("the list again");
        else if (words.find("Untitled note") > words.find("Shopping list"))
            fail("the new note listed second");
        // Its row, the list's first, opens it.
        r.send("open", "300,445");
        if (!r.reads({"figs and plums"}, {"Apples", "My Apps"}, words)) fail("the note opened");
        back("list");
        if (!r.reads({"Shopping list", "My Apps"}, {}, words)) fail("the list at last");
        // The light: its popup, a drag along the brightness track (x 473 to
        // 1047 at y 290), a tap beside the card.
        r.send("light", std::to_string(W - 100) + ",60");
        light_opened = r.reads({"Natural light"}, {}, words);
        r.send("drag", "600,290;757,290");
        if (within(60s, [&] { return leds() != at_start; })) after_drag = leds();
        r.send("beside", "600,1400");
        light_closed = r.reads({"Shopping list"}, {"Natural light"}, words);
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_notes::main_entry(options);
    finger.join();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(saved, written);
    EXPECT_EQ(slurp(kNotes / "shopping.md"), kShopping);
    EXPECT_TRUE(light_opened) << words;
    EXPECT_FALSE(after_drag.empty()) << "the lifted slider left the LEDs at " << at_start;
    EXPECT_TRUE(light_closed) << words;
    ::umount2(kCard.c_str(), MNT_DETACH);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
