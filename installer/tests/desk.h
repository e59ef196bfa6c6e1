// A desktop around Orvell Installer for its tests: the bundle copied where a
// user may keep it, a stand-in for the system's `open` in a private mount
// namespace, a virtual X screen read back with tesseract, and a terminal
// (tmux) for the script.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvell_testing/files.h"

namespace installer_test {

namespace fs = std::filesystem;

inline const fs::path kSource = INSTALLER_SOURCE_DIR;
inline const fs::path kGnustepBundle = INSTALLER_GNUSTEP_BUNDLE;
inline const fs::path kMacBundle = INSTALLER_MACOS_BUNDLE;
inline constexpr const char* kExecutable = "Orvell Installer";
inline constexpr const char* kScript = "Open Orvell Installer.command";

// Why the launcher cannot be run against a stand-in `open` here (no private
// mount namespace, no overlay of /usr/bin in one), or nothing when it can.
std::optional<std::string> why_no_namespace();

// One started program in its own process group, its output in files; the
// group is killed when the object goes.
class Started {
public:
    Started(const std::string& command, const fs::path& out, const fs::path& err);
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    // Its exit status once it has ended within the time; -1 when it was
    // ended by a signal, nullopt while it still runs.
    std::optional<int> wait(double seconds);
    bool running();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// How a run of the launcher should find `open`.
enum class Open { Executable, NotExecutable };

struct Ended {
    int status = -2;  // -1: ended by a signal; -2: never ended
    std::string out;
    std::string err;
};

// A scratch desk: the GNUstep bundle copied into "Apps With Spaces", a
// working folder "Somewhere Else", a home folder for GNUstep's defaults.
class Desk {
public:
    Desk();

    fs::path bundle() const { return dir_ / "Apps With Spaces" / "Orvell Installer.app"; }
    fs::path script() const { return bundle() / "Resources" / kScript; }
    fs::path tmux_socket() const { return dir_ / "tmux.sock"; }
    fs::path dir() const { return dir_.path; }

    // The shell command that starts the launcher from the working folder,
    // in a mount namespace where /usr/bin/open is the stand-in; the stand-in
    // ends with open_status, and with terminal set hands the script to tmux.
    std::string command(Open open, int open_status, bool terminal, const std::string& display) const;

    // Runs it to its end (at most 60 s) without a screen.
    Ended run(Open open, int open_status, bool terminal = false) const;

    // The arguments `open` was given, or nothing when it never ran.
    std::optional<std::vector<std::string>> open_arguments() const;

private:
    orvell_testing::TempDir dir_;
};

struct Word;

// A virtual X screen (Xvfb on a display it picks itself).
class Screen {
public:
    Screen();
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool up() const { return !display.empty(); }

    // The whole screen as a PNG at path; false when it could not be taken.
    bool shot(const fs::path& png) const;
    // Presses the first mouse button on `button`, as read off the shot
    // `seen`, and lets it go once the button shows the press; false when it
    // never did. A window can go and come back just as it is shown: the
    // press is made while the glass shows `button` and `steady` (a word
    // the press leaves alone) as in `seen`, and made again when `steady`
    // goes while the button is held.
    bool click(const Word& button, const Word& steady, const fs::path& seen) const;

    std::string display;  // ":N", empty when Xvfb did not come up

private:
    pid_t pid_ = -1;
};

// A word tesseract read, with its box on the picture.
struct Word {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
    int line = 0;  // words of one line share it
};
std::vector<Word> read_words(const fs::path& png);
// The words' lines, each joined by single blanks.
std::vector<std::string> lines_of(const std::vector<Word>& words);

}  // namespace installer_test
