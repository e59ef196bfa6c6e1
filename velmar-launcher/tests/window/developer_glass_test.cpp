// The developer access page on a reMarkable 2's glass: the window attached
// to the in-memory display owner with the developer module behind it over
// scratch key files, a key made by ssh-keygen imported by two recorded taps
// on "Import public key", the glass read back by tesseract after each: the
// first shows the key's fingerprint and asks for the confirmation, the
// second authorizes the key.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "features/developer/developer.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
namespace dev = velmar_launcher::developer;
using namespace std::chrono_literals;
using session_test::DeviceScreen;

// Collects the command's standard output in blocks of up to 4096 bytes until end of file. The exit
// status is dropped, and a pipe that can't be opened gives an empty string, so callers see failure
// only as missing text.
std::string run_out(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

// Keeps ASCII letters and digits in lower case, so OCR spacing, line breaks and punctuation can't
// spoil a match: "The key's fingerprint is" becomes "thekeysfingerprintis". The expected words and
// the text read must both pass through here. The unsigned char matters because isalnum is
// undefined for negative values.
std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text)
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

// Returns an empty string when the picture can't be written, which then fails each search for
// words. Mode 11 has tesseract look for sparse text in no particular order.
std::string read_glass(DeviceScreen& screen, const fs::path& png) {
    if (!screen.owner().write_png(png)) return {};
    return letters(
        run_out(std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout --psm 11 2>/dev/null"));
}

TEST(DeveloperOnTheGlass, TwoRecordedTapsImportAKeyAndTheFirstShowsItsFingerprint) {
    if (!orvell_testing::have("tesseract") || !orvell_testing::have("ssh-keygen"))
        GTEST_SKIP() << "tesseract and ssh-keygen are needed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = DeviceScreen::open(dir.path, "remarkable2", &why);
    // Skips only when the preload isn't active; with it active, a screen that doesn't open fails
    // at the next assertion.
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;
    auto& w = screen->window();
    dev::KeyPaths paths;
    paths.public_key = dir / "books/ssh-key.pub";
    paths.managed_record = dir / "preferences/ssh-managed-key";
    paths.authorized_keys = dir / "home/.ssh/authorized_keys";
    paths.install_root = true;
    dev::Surroundings around;
    // The test puts nothing in these two folders, and the page is expected to say "Not listening
    // on port 22".
    around.proc = dir / "proc";
    around.sys = dir / "sys";
    around.usb_interface = "usb0";
    auto page = velmar_launcher::features::developer::Feature::wire(w, paths, around);
    ASSERT_TRUE(orvell_testing::run("cd " + orvell_testing::sh(dir.path.string()) +
                                    " && ssh-keygen -q -t ed25519 -N '' -C me@laptop -f user"));
    dir.file("books/ssh-key.pub", orvell_testing::slurp(dir / "user.pub"));
    fs::create_directories(dir / "home/.ssh");
    // Starts empty, so the later comparison can show that the first tap wrote nothing.
    dir.file("home/.ssh/authorized_keys", "");
    w.invoke_developer_action(QStringLiteral("open"));
    ASSERT_TRUE(screen->draw(true));
    std::string read = read_glass(*screen, dir.path / "open.png");
    for (const char* words : {"Developer access (SSH)", "SSH service", "Not listening on port 22", "Your Public Key",
                              "No key imported through Orvell", "Import public key", "Refresh status"})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;

    // Both taps land on the same point and are recorded in one call. The first wait below ends at
    // the fingerprint, the second needs the confirming tap.
    ASSERT_TRUE(screen->touch({{QPointF(400, 856)}, {QPointF(400, 856)}})) << screen->testbed().error();
    ASSERT_TRUE(screen->pump_until([&] { return !w.model()->get_ssh_import_fingerprint().isEmpty(); }, 10s));
    ASSERT_TRUE(screen->draw(true));
    read = read_glass(*screen, dir.path / "fingerprint.png");
    for (const char* words : {"Confirm import of this key", "Cancel import", "The key's fingerprint is"})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    // Asking for confirmation must leave the file untouched.
    EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys), "");

    ASSERT_TRUE(screen->pump_until([&] { return w.model()->get_ssh_key_present(); }, 10s));
    ASSERT_TRUE(screen->draw(true));
    read = read_glass(*screen, dir.path / "imported.png");
    // The key is new on each run, so only the fixed words before its ending are looked for.
    for (const char* words : {"Public key imported", "Remove imported key", "Ed25519 key ending"})
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass: " << read;
    const std::string line = orvell_testing::slurp(dir / "user.pub");
    // "ssh-ed25519 " takes 12 characters and the key's 51 bytes make 68 in base64, so the
    // comparison covers the key itself without its type or trailing comment.
    EXPECT_NE(orvell_testing::slurp(paths.authorized_keys).find(line.substr(12, 68)), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before InitGoogleTest, which removes the flags it recognises from argv.
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
