// A day with the device as its new owner meets it, walked through the
// running slate-session by recorded fingers (each tap waits for what the one
// before brought): the session as the display owner over the stand-in
// bridge, with the real reader, the real apps in its install root and the
// device's layout (the reader's data in "data", its state in "cache", the
// preferences in a folder of their own as the main job has them, docs/main-job.md).
// What is asserted is read from the glass (the session's shot, or the
// bridge's copy of its last update while the session sleeps) and from the
// files the programs wrote.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include "orvell_testing/process.h"
#include "session_world.h"

namespace day_world {

using namespace session_world;

// Window points of the controls the day touches.
inline constexpr const char* kHome = "158,1616";
inline constexpr const char* kLibrary = "474,1616";
inline constexpr const char* kApps = "790,1616";
inline constexpr const char* kSettings = "1106,1616";
inline constexpr const char* kFooterNext = "926,1617";
inline constexpr const char* kFooterSkip = "338,1617";
inline constexpr const char* kPageBack = "100,210";
inline constexpr const char* kAppsPagerDown = "1193,1472";
inline constexpr const char* kSyncButton = "1069,80";
inline constexpr const char* kSearchButton = "1165,80";
// An app's back control (its header's back zone), and the reader's bars
// and its back control.
inline constexpr const char* kAppBack = "200,50";
inline constexpr const char* kReaderBars = "632,900";
inline constexpr const char* kReaderBack = "150,100";

// Lower-case letters and digits only, as the glass's words are compared.
inline std::string letters(const std::string& text) {
    std::string out;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// One of the system's apps: its program's name, its row on My Apps (page
// and row, the terminal's row first and the rest by name), and what it
// does with its storage.
struct App {
    std::string program;
    int page = 0;
    int row = 0;
};

// The apps of this tree that run on the device, by My Apps' order.
inline std::vector<App> my_apps() {
    const char* names[] = {"velmar-2048",      "velmar-blocks",   "velmar-calculator",  "velmar-chess",
                           "velmar-dozuvurez", "velmar-files",    "velmar-fiveletters", "velmar-minesweeper",
                           "velmar-notes",     "velmar-pomodoro", "velmar-stats",       "velmar-solitaire",
                           "velmar-sudoku"};
    std::vector<App> apps;
    int slot = 1;  // the terminal's row comes first
    for (const char* n : names) {
        apps.push_back({n, slot / 5, slot % 5});
        ++slot;
    }
    return apps;
}

// The day's input, written before the session starts (the testbed's
// replayers give every reader of a node every record, the session's
// descriptor beside a child in front as well as the child's): one file a
// role, each touch or key behind a gate that the test opens once the screen
// it is meant for is up, so that every input waits for what the one before
// brought.
class Script {
public:
    Script(fs::path dir, std::string device) : dir_(std::move(dir)), device_(std::move(device)) {}
    // A gate: opened, it lets the input behind it go.
    struct Gate {
        fs::path path;
        void open() const { orvell_testing::spill(path, ""); }
    };
    // Strokes of the session's window ("x,y x,y ..."; a stroke "x,y;x,y"
    // is a drag) behind a gate of their own, 0.4 s apart.
    Gate touch(const std::string& strokes) {
        Gate g = next();
        touches_ += " until:" + g.path.string();
        for (std::size_t at = 0; at < strokes.size();) {
            const std::size_t end = std::min(strokes.find(' ', at), strokes.size());
            if (end > at) touches_ += " " + strokes.substr(at, end - at);
            at = end + 1;
        }
        return g;
    }
    // One press of a key of a role's node (the power key, a page turner's).
    Gate key(const std::string& role, int code) {
        Gate g = next();
        auto& [text, t] = keys_[role];
        char line[160];
        std::snprintf(line, sizeof line, "# hold-until %d.000000 %s\n", t, g.path.c_str());
        text += line;
        for (const auto& [dt, value] : {std::pair{1, 1}, {2, 0}}) {
            std::snprintf(line, sizeof line, "E: %d.%d00000 0001 %04x %d\nE: %d.%d00000 0000 0000 0\n", t, dt, code,
                          value, t, dt);
            text += line;
        }
        ++t;
        return g;
    }
    // The files, written; what `run` plays ("role=file").
    std::vector<std::string> plays() const {
        std::vector<std::string> out;
        const fs::path touch = dir_ / "day-touches.events";
        EXPECT_TRUE(orvell_testing::run("python3 " + orvell_testing::sh((kTestdata / "devices/generate.py").string()) +
                                        " --session-touches --gap 0.4 " + device_ + " " +
                                        orvell_testing::sh(touch.string()) + touches_));
        out.push_back("touch=" + touch.string());
        for (const auto& [role, text] : keys_) {
            const fs::path file = dir_ / ("day-" + role + ".events");
            orvell_testing::spill(file, "# EVEMU 1.3\n# the day's presses of " + role + "\n" + text.first);
            out.push_back(role + "=" + file.string());
        }
        return out;
    }

private:
    Gate next() { return {dir_ / ("gate-" + std::to_string(++gates_))}; }
    fs::path dir_;
    std::string device_;
    std::string touches_;
    std::map<std::string, std::pair<std::string, int>> keys_;
    int gates_ = 0;
};
using Gate = Script::Gate;

// The install root as a device has it, with the real programs.
class DayWorld : public SessionWorld {
protected:
    void SetUp() override {
        SessionWorld::SetUp();
        if (IsSkipped()) return;
        for (const char* tool : {"tesseract", "pandoc", "pbmtext", "pnmtopng", "pamcut", "pamsumm"})
            if (!orvell_testing::have(tool)) GTEST_SKIP() << tool << " is not installed";
        const fs::path face = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
        if (!fs::exists(face)) GTEST_SKIP() << "fonts-noto-core is not installed";
        for (const char* d : {"bin", "data", "cache", "preferences"}) fs::create_directories(root / d);
        for (const char* d : {"fonts", "card"}) fs::create_directories(dir.path / d);
        fs::create_symlink(face, dir.path / "fonts" / face.filename());
        fs::create_symlink(VELMAR_READER_PROGRAM, root / "bin/velmar-reader");
        fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
        glass_file = dir.path / "glass.raw";
        env.insert(env.end(), {{"VELMAR_READER_FONTS", (dir.path / "fonts").string()},
                               {"VELMAR_READER_DATA", CRENGINE_DATA_DIR},
                               {"VELMAR_READER_CARD_FONTS", (dir.path / "card").string()},
                               {"VELMAR_DATA_DIR", (root / "data").string()},
                               {"VELMAR_READER_STATE_DIR", (root / "cache").string()},
                               {"VELMAR_READER_NO_CACHE", "1"},
                               {"FAKE_BRIDGE_GLASS", glass_file.string()}});
    }

    // Every app of the tree under the install root's "bin", with the data
    // files two of them need.
    void install_apps() {
        const std::string all = DAY_APPS;
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = std::min(all.find(',', at), all.size());
            const std::string pair = all.substr(at, end - at);
            const auto eq = pair.find('=');
            fs::create_symlink(pair.substr(eq + 1), root / "bin" / pair.substr(0, eq));
            at = end + 1;
        }
        fs::create_directories(root / "app-assets/velmar-fiveletters");
        fs::copy_file(FIVELETTERS_WORDS, root / "app-assets/velmar-fiveletters/words.txt");
        fs::create_directories(root / "app-assets/velmar-chess");
        if (fs::exists("/usr/games/gnuchess"))
            fs::create_symlink("/usr/games/gnuchess", root / "app-assets/velmar-chess/gnuchess");
    }

    // A book made by pandoc with a cover netpbm draws (black, its title in
    // white), `chapters` chapters of prose.
    void make_book(const std::string& file, const std::string& title, const std::string& author, int chapters) {
        const fs::path made = dir.path / "made";
        fs::create_directories(made);
        const fs::path cover = made / (file + ".png");
        ASSERT_TRUE(orvell_testing::run("pbmtext -builtin bdf " + orvell_testing::sh(title) +
                                        " | pnminvert | pamscale 4 2>/dev/null | pnmpad -black -width 600 -height 900 "
                                        "-halign 0.5 -valign 0.5 | pnmtopng > " +
                                        orvell_testing::sh(cover.string())));
        std::string text;
        for (int c = 1; c <= chapters; ++c) {
            text += "# Chapter " + std::to_string(c) + "\n\n";
            for (int p = 0; p < 8; ++p)
                text +=
                    "The keeper climbed the stairs at dusk, as he had every evening for thirty years, and lit "
                    "the lamp that turned above the rocks until the sun came back over the grey water.\n\n";
        }
        orvell_testing::spill(made / (file + ".md"), text);
        ASSERT_TRUE(orvell_testing::run(
            "LC_ALL=C.UTF-8 pandoc -o " + orvell_testing::sh((root / "books" / file).string()) +
            " --metadata title=" + orvell_testing::sh(title) + " --metadata author=" + orvell_testing::sh(author) +
            " --epub-cover-image=" + orvell_testing::sh(cover.string()) + " " +
            orvell_testing::sh((made / (file + ".md")).string()) + " 2>&1"));
    }

    // A gate opened, then the page the session shows next, which must be
    // `page`.
    bool step(Program& p, const Gate& gate, const std::string& page) {
        const std::size_t before = pages_said(p.out()).size();
        gate.open();
        return next_page(p, before, page, gate.path.filename().string() + " (for " + page + ")");
    }
    bool next_page(Program& p, std::size_t before, const std::string& page, const std::string& what) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (pages_said(p.out()).size() <= before && !p.ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        const auto now = pages_said(p.out());
        if (now.size() <= before || now[before] != page) {
            ADD_FAILURE() << what << " should have shown " << page << ":\n" << p.out() << p.err();
            return false;
        }
        return true;
    }
    // Waits until the session's standard error holds the text `times` times.
    static bool err_says(Program& p, const std::string& text, int times = 1) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (count(p.err(), text) < times && !p.ended() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return count(p.err(), text) >= times;
    }

    // The glass as the bridge's last update showed it, one grey byte a panel
    // pixel (the session serves no shot while it sleeps).
    std::string glass() const {
        const std::string raw = orvell_testing::slurp(glass_file);
        std::string grey(raw.size() / 2, '\0');
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<char>(((static_cast<unsigned char>(raw[2 * i]) >> 1) & 0x0F) * 17);
        return grey;
    }
    // Dark pixels of the glass in a band of panel rows.
    static int dark_in_rows(const std::string& grey, int top, int bottom) {
        int n = 0;
        for (std::size_t i = std::size_t(top) * 1404; i < std::size_t(bottom) * 1404 && i < grey.size(); ++i)
            if (static_cast<unsigned char>(grey[i]) < 128) ++n;
        return n;
    }
    static double mean(const std::string& grey) {
        double sum = 0;
        for (const char c : grey) sum += static_cast<unsigned char>(c);
        return grey.empty() ? 255 : sum / static_cast<double>(grey.size());
    }
    // What tesseract reads on a grey panel picture (letters and digits).
    std::string read(const std::string& grey, bool invert = false) {
        const fs::path pgm = dir.path / "read.pgm";
        orvell_testing::spill(pgm, "P5\n1404 1872\n255\n" + grey);
        return letters(orvell_testing::run((invert ? "pnminvert " + orvell_testing::sh(pgm.string()) + " | "
                                                   : "cat " + orvell_testing::sh(pgm.string()) + " | ") +
                                           "OMP_THREAD_LIMIT=1 tesseract - - --psm 11 2>/dev/null")
                           .value_or(""));
    }
    // The session's own shot, read.
    std::string read_shot() {
        auto [status, said] = shot();
        EXPECT_EQ(status, 0) << said;
        const std::string pgm = orvell_testing::slurp("/run/orvell-startup/shot.pgm");
        return read(pgm.size() >= 1404u * 1872u ? pgm.substr(pgm.size() - 1404u * 1872u) : std::string());
    }
    // Shots until the glass reads `word`.
    bool glass_reads(const std::string& word, std::string* words = nullptr) {
        std::string seen;
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            seen = read_shot();
            if (seen.find(word) != std::string::npos) break;
            std::this_thread::sleep_for(200ms);
        }
        if (words) *words = seen;
        if (seen.find(word) == std::string::npos) {
            ADD_FAILURE() << "the glass never read " << word << ": " << seen;
            return false;
        }
        return true;
    }

    // A tap that changes the glass without a page of its own (a page turn
    // of a list, a list opening over the page): the bridge shows another
    // picture after it.
    bool glass_changes(const Gate& gate) {
        const std::string before = orvell_testing::slurp(glass_file);
        gate.open();
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (orvell_testing::slurp(glass_file) == before && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(50ms);
        if (orvell_testing::slurp(glass_file) == before) {
            ADD_FAILURE() << gate.path.filename() << " changed nothing on the glass";
            return false;
        }
        return true;
    }

    // The first program that took the panel from the session's owner after
    // the session's standard error held `after` bytes: its number.
    pid_t claimant(Program& p, std::size_t after) {
        static const std::string claim = "display: the claim was taken by pid ";
        const auto end = std::chrono::steady_clock::now() + kPatience;
        std::string err = p.err();
        while ((err.size() < after || err.find(claim, after) == std::string::npos) && !p.ended() &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(20ms);
            err = p.err();
        }
        const auto at = err.size() < after ? std::string::npos : err.find(claim, after);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no program took the panel:\n" << err;
            return -1;
        }
        return std::stoi(err.substr(at + claim.size()));
    }
    // The program the process runs, the one under an emulator where there
    // is one (the device build under qemu), not the emulator.
    static std::string program_name(pid_t pid) { return fs::path(orvell_testing::program_of(pid)).filename().string(); }

    fs::path glass_file;
};

}  // namespace day_world
