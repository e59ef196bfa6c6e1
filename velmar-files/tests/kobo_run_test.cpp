// velmar-files's loop in this process on a Kobo Libra 2 testbed, as the Kobo
// launcher starts it: no VELMAR_FILES_ROOT, so the root is the card at
// /mnt/onboard, here a tmpfs mounted in a private mount namespace; the panel
// is the EPDC's over a mapped file (umockdev cannot map a framebuffer),
// read back as a grey picture and by tesseract; fingers are written from window points
// by testdata/devices/generate.py; the light is the testbed's two LED
// controllers. A user moves a book (its reading records and its collection
// entry follow it), opens the folder it went to, and sets the light. A card
// with no room left refuses the move with the system's words and keeps the
// book where it was. The life-cycle's handlers live once per process: one
// run per process (each case is its own ctest).
#include "app/app.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "orvell_formats/sha256.h"
#include "orvell_testing/files.h"
#include "velmar_launcher/collections.h"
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

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
    return velmar_ui::e2e::within(limit, done, 50ms);
}

// Where the reader keeps a book's record of `kind`.
fs::path record(const fs::path& data, const fs::path& book, const char* kind) {
    return data / (orvell_formats::sha256::hex(book.native()) + "." + kind);
}

// The card a user has: a folder, and a book the reader has read with its
// records, its companion folder beside it and a collection holding it: the
// root lists Books, Novel.sdr and Novel.epub.
struct Card {
    fs::path data = kCard / ".reading";
    fs::path book = kCard / "Novel.epub";
    fs::path moved = kCard / "Books/Novel.epub";
    void make() {
        fs::create_directories(kCard / "Books");
        fs::create_directories(data);
        put(book, "not really a book");
        put(kCard / "Novel.sdr/metadata.epub.lua", "return {}");
        put(record(data, book, "pos"), "P");
        put(record(data, book, "home"),
            "path=" + book.native() + "\ndigest=" + orvell_formats::sha256::hex(book.native()) + "\n");
        namespace col = velmar_launcher::collections;
        col::Collections shelf;
        shelf.create("Reading now", 1);
        shelf.set_member("Reading now", book, true);
        EXPECT_TRUE(col::save(shelf, data));
    }
};

// The rig as these runs stand it: the portrait page unturned
// (VELMAR_FB_ROTATE=0, as generate.py writes the Kobo's touches) and read as
// sparse text, the pictures kept where FILES_KOBO_SHOTS names a folder, each
// named by `pictures` and its number; the app's card and reader data on the
// card.
// The app's variables, set before the rig's threads start.
void environment(const fs::path& dir) {
    ::setenv("VELMAR_FILES_READER_DATA", (kCard / ".reading").c_str(), 1);
    ::setenv("VELMAR_PANEL_FILE", (dir / "panel").c_str(), 1);
}

velmar_files::Options stand_up(kobo::LightRig& r, const char* pictures = "kobo-") {
    r.unturned();
    ::unsetenv("VELMAR_FILES_ROOT");
    ::unsetenv("VELMAR_FILES_APPS");
    r.reading = {.turned = false, .ocr = {.psm = 11}};
    r.keep_pictures("FILES_KOBO_SHOTS", pictures);
    velmar_files::Options options;
    options.panel = r.panel();
    return options;
}

// Why the run cannot go here; empty when it can. The rig is made without its
// own check for tesseract (LightRig(false)): these runs say theirs.
std::string unusable(const kobo::LightRig& r) {
    if (!r.skip().empty()) return r.skip();
    if (!velmar_ui::e2e::have("tesseract")) return "tesseract reads the glass";
    if (!velmar_ui::e2e::have("python3")) return "generate.py writes the touches";
    return {};
}

TEST(FilesOnKobo, MoveABookWithItsRecordsOpenItsFolderAndSetTheLight) {
    const std::string no_card = mount_card("size=4m,mode=0755");
    if (!no_card.empty()) GTEST_SKIP() << no_card;
    kobo::LightRig r(false, environment);
    if (const std::string why = unusable(r); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(r.ready());
    const velmar_files::Options options = stand_up(r);
    Card card;
    card.make();

    const std::string at_start = leds();
    std::string trace, words, after_drag;
    bool light_opened = false, light_closed = false;
    std::thread finger([&] {
        const auto fail = [&](const std::string& what) { trace += what + ": " + words + "\n"; };
        // The card's root: its two folders and the book, the title "Card".
        if (!r.reads({"Card", "Books", "Novel.sdr", "Novel.epub"}, {}, words)) {
            fail("the root");
            ::kill(::getpid(), SIGTERM);
            return;
        }
        // The book's dots, "Move", then "Books" on the Move page.
        r.send("move", "1100,635");
        if (!r.reads({"Move"}, {}, words)) fail("the row's menu");
        r.send("move-item", "863,589");
        if (!r.reads({"Move to", "Here now", "Card/Books"}, {}, words)) fail("the Move page");
        r.send("move-target", "400,539");
        if (!within(orvell_testing::kGuard, [&] { return fs::exists(card.moved); })) fail("the move");
        if (!r.reads({"Books"}, {"Novel.epub", "Novel.sdr", "Move to"}, words)) fail("the root after the move");
        // The folder it went to.
        r.send("open", "400,363");
        if (!r.reads({"Card/Books", "Novel.epub", "Novel.sdr"}, {}, words)) fail("the Books folder");
        // The light: its popup, a drag along the brightness track (x 473 to
        // 1047 at y 290), a tap beside the card.
        r.send("light", "1150,60");
        light_opened = r.reads({"Natural light"}, {}, words);
        r.send("drag", "600,290;757,290");
        if (within(60s, [&] { return leds() != at_start; })) after_drag = leds();
        r.send("beside", "600,1400");
        light_closed = r.reads({"Novel.epub"}, {"Natural light"}, words);
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_files::main_entry(options);
    finger.join();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(light_opened) << words;
    EXPECT_FALSE(after_drag.empty()) << "the lifted slider left the LEDs at " << at_start;
    EXPECT_TRUE(light_closed) << words;

    // The book and everything of it moved together.
    EXPECT_FALSE(fs::exists(card.book));
    EXPECT_EQ(slurp(card.moved), "not really a book");
    EXPECT_TRUE(fs::exists(kCard / "Books/Novel.sdr/metadata.epub.lua"));
    EXPECT_EQ(slurp(record(card.data, card.moved, "pos")), "P");
    EXPECT_EQ(slurp(record(card.data, card.moved, "home")),
              "path=" + card.moved.native() + "\ndigest=" + orvell_formats::sha256::hex(card.moved.native()) + "\n");
    EXPECT_FALSE(fs::exists(record(card.data, card.book, "pos")));
    EXPECT_FALSE(fs::exists(record(card.data, card.book, "home")));
    const auto shelf = velmar_launcher::collections::parse(slurp(card.data / "collections.tab"));
    ASSERT_EQ(shelf.items.size(), 1u);
    EXPECT_EQ(shelf.items[0].members, std::vector<fs::path>{card.moved});
    EXPECT_FALSE(fs::exists(card.data / ".files-relocation"));
    ::umount2(kCard.c_str(), MNT_DETACH);
}

// A card with no block left: the move is refused with the system's words on
// the glass, and the book, its records and the card stay as they were.
TEST(FilesOnKobo, AFullCardRefusesTheMoveWithTheSystemsWords) {
    const std::string no_card = mount_card("size=256k,nr_inodes=64,mode=0755");
    if (!no_card.empty()) GTEST_SKIP() << no_card;
    kobo::LightRig r(false, environment);
    if (const std::string why = unusable(r); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(r.ready());
    const velmar_files::Options options = stand_up(r);
    Card card;
    card.make();
    {
        // Fill the blocks, then the inodes.
        const std::string chunk(4096, 'x');
        const int fd = ::open((kCard / ".filler").c_str(), O_WRONLY | O_CREAT, 0644);
        while (fd >= 0 && ::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
        for (int i = 0; i < 1000; ++i) {
            const int f = ::open((kCard / (".i" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (f < 0) break;
            ::close(f);
        }
    }
    const auto listing = [] {
        std::string out;
        for (const auto& e : fs::recursive_directory_iterator(kCard))
            out += e.path().native() + " " + (e.is_regular_file() ? slurp(e.path()) : std::string("/")).substr(0, 64) +
                   "\n";
        return out;
    };
    const std::string before = listing();

    std::string trace, words;
    std::thread finger([&] {
        if (!r.reads({"Books", "Novel.epub"}, {}, words)) trace += "the root: " + words + "\n";
        r.send("move", "1100,635");
        if (!r.reads({"Move"}, {}, words)) trace += "the row's menu: " + words + "\n";
        r.send("move-item", "863,589");
        if (!r.reads({"Move to"}, {}, words)) trace += "the Move page: " + words + "\n";
        r.send("move-target", "400,539");
        if (!r.reads({"No space left on device"}, {"Move to"}, words)) trace += "the refusal: " + words + "\n";
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_files::main_entry(options);
    finger.join();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing(), before);
    ::umount2(kCard.c_str(), MNT_DETACH);
}

// The machine's /usr/share/doc as the card (bound read-only at
// /mnt/onboard): the first page is its first eight folders by the listing's
// order (folders first, then lower case, then exact bytes; links are not
// folders), a swipe up shows the next eight, and a folder tapped opens with
// its copyright file.
TEST(FilesOnKobo, TheSystemsDocumentationAsTheCard) {
    const fs::path doc = "/usr/share/doc";
    if (!fs::is_directory(doc)) GTEST_SKIP() << "no /usr/share/doc here";
    const std::string no_card = mount_card("size=64k,mode=0755");
    if (!no_card.empty()) GTEST_SKIP() << no_card;
    ASSERT_EQ(::umount2(kCard.c_str(), MNT_DETACH), 0);
    ASSERT_EQ(::mount(doc.c_str(), kCard.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(::mount(nullptr, kCard.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    kobo::LightRig r(false, environment);
    if (const std::string why = unusable(r); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(r.ready());
    const velmar_files::Options options = stand_up(r, "kobo-doc-");
    std::vector<std::pair<std::string, std::string>> folders;  // lower case, name
    for (const auto& e : fs::directory_iterator(kCard)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with('.') || !e.is_directory() || e.is_symlink()) continue;
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        folders.emplace_back(lower, name);
    }
    std::sort(folders.begin(), folders.end());
    ASSERT_GE(folders.size(), 16u);
    // Most of a page's names read back (tesseract may miss a name or two).
    const auto page_read = [&](std::size_t page, const std::string& words) {
        int read = 0;
        for (std::size_t i = 8 * page; i < 8 * page + 8; ++i)
            read += words.find(folders[i].second) != std::string::npos;
        return read >= 6;
    };
    std::string trace, words;
    std::thread finger([&] {
        const auto wait_for = [&](const std::function<bool(const std::string&)>& done, const char* what) {
            if (!r.reads(done, words)) trace += std::string(what) + ": " + words + "\n";
        };
        wait_for([&](const std::string& w) { return page_read(0, w); }, "the first page");
        r.send("swipe", "600,1200;600,700");
        wait_for([&](const std::string& w) { return page_read(1, w) && !page_read(0, w); }, "the second page");
        r.send("open", "400,635");  // the page's third row
        wait_for([&](const std::string& w) { return w.find("copyright") != std::string::npos && !page_read(1, w); },
                 "the folder");
        ::kill(::getpid(), SIGTERM);
    });
    const int status = velmar_files::main_entry(options);
    finger.join();
    EXPECT_EQ(trace, "");
    EXPECT_EQ(status, 0);
    ::umount2(kCard.c_str(), MNT_DETACH);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
