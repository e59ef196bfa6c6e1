// The delete question and the collection chooser on a reMarkable 2's glass:
// the window attached to the in-memory display owner as the panel's client,
// filled from real books of Debian's packages, read back as PNG and by
// tesseract.
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_screen.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_launcher/library.h"

#include <QImage>
#include <QString>

namespace {

namespace fs = std::filesystem;
using session_test::DeviceScreen;

// Sparse text: the sheets' words stand apart, in boxes and buttons.
std::string ocr(const fs::path& png) {
    std::string out;
    if (FILE* p = ::popen(
            (std::string(orvell_testing::kTesseract) + " " + png.string() + " stdout --psm 11 2>/dev/null").c_str(),
            "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

// Letters and digits only, lower case: what OCR reads of punctuation and
// blanks varies, the words do not.
std::string letters(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
    }
    return out;
}

// The words of one window rectangle of the glass: the chrome's glyphs
// around a sheet throw tesseract's page layout off.
std::string ocr_part(const fs::path& png, double x, double y, double w, double h) {
    const double s = 1404.0 / 1264.0;
    QImage glass;
    if (!glass.load(QString::fromStdString(png.string()))) return {};
    const fs::path cut = png.parent_path() / ("part-" + png.filename().string());
    if (!glass.copy(static_cast<int>(x * s), static_cast<int>(y * s), static_cast<int>(w * s), static_cast<int>(h * s))
             .save(QString::fromStdString(cut.string())))
        return {};
    return ocr(cut);
}

std::unique_ptr<DeviceScreen> open_or_skip(const fs::path& dir, std::string* why) {
    auto screen = DeviceScreen::open(dir, "remarkable2", why);
    return screen;
}

TEST(OverlaysOnTheGlass, TheDeleteQuestionNamesARealBooksFile) {
    const fs::path book = "/usr/share/developers-reference/developers-reference.epub";
    if (!fs::exists(book)) GTEST_SKIP() << "developers-reference is needed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = open_or_skip(dir.path, &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;

    auto& w = screen->window();
    // As the library opens it: the flag, then the file's name.
    w.set_opening_flag(false);
    w.set_opening_title(QString::fromStdString(book.filename().string()));
    ASSERT_TRUE(screen->draw(true));
    const fs::path png = dir.path / "delete.png";
    ASSERT_TRUE(screen->owner().write_png(png));
    const std::string read = letters(ocr_part(png, 192, 560, 880, 520));
    for (const char* words : {"Delete this file?", "developers-reference.epub",
                              "There is no undo and no trash on this device.", "Delete", "Keep"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass at " << png;
    }
    // The panel's border in ink at its place: 192 logical is 213 on the
    // 1404-pixel panel; paper just inside it.
    const auto grey = screen->owner().grey();
    const double s = 1404.0 / 1264.0;
    auto at = [&](double x, double y) {
        return grey[static_cast<std::size_t>(y * s) * 1404 + static_cast<std::size_t>(x * s)];
    };
    EXPECT_LT(at(193.5, 800), 64);
    EXPECT_GT(at(200, 800), 192);
    EXPECT_LT(at(232 + 5, 900 + 60), 64);  // "Delete" is ink
}

TEST(OverlaysOnTheGlass, TheChooserListsRealTitlesAndAuthors) {
    const fs::path books[] = {
        "/usr/share/calibre/quick_start/eng.epub",
        "/usr/share/doc/debian-history/docs/project-history.en.epub",
        "/usr/share/developers-reference/developers-reference.epub",
        "/usr/share/doc/debian-policy/policy.epub",
    };
    std::vector<velmar_launcher::ui::BookRow> rows;
    std::vector<std::string> titles, authors;
    for (const auto& path : books) {
        if (!fs::exists(path)) continue;
        const auto book = velmar_launcher::library::book_from_path(path);
        velmar_launcher::ui::BookRow row;
        row.title = QString::fromStdString(book.title);
        row.subtitle = QString::fromStdString(book.author);
        row.marked = rows.size() % 2 == 0;
        rows.push_back(row);
        titles.push_back(book.title);
        authors.push_back(book.author);
    }
    if (rows.size() < 2)
        GTEST_SKIP() << "calibre's, debian-history's, developers-reference's or debian-policy's books "
                        "are needed";
    if (!orvell_testing::have("tesseract")) GTEST_SKIP() << "tesseract is not installed";
    orvell_testing::TempDir dir;
    std::string why;
    auto screen = open_or_skip(dir.path, &why);
    if (!screen && !orvell_testbed::preload_active()) GTEST_SKIP() << why;
    ASSERT_TRUE(screen) << why;

    auto& w = screen->window();
    w.set_chooser_rows(rows);
    w.set_chooser_page(0);
    w.set_chooser_page_count(2);
    w.set_chooser_collection(QStringLiteral("Debian"));
    ASSERT_TRUE(screen->draw(true));
    const fs::path png = dir.path / "chooser.png";
    ASSERT_TRUE(screen->owner().write_png(png));
    const std::string read = letters(ocr(png));
    for (const char* words : {"Debian", "Add books to collection", "Page 1 of 2", "Cancel", "Save"}) {
        EXPECT_NE(read.find(letters(words)), std::string::npos) << words << " is not on the glass at " << png;
    }
    for (const auto& title : titles) {
        // A title too long for its line is elided: its start is on the glass.
        const std::string start = letters(title).substr(0, 16);
        EXPECT_NE(read.find(start), std::string::npos) << title << " is not on the glass at " << png;
    }
    for (const auto& author : authors) {
        EXPECT_NE(read.find(letters(author).substr(0, 16)), std::string::npos) << author << " is not on the glass";
    }
}

}  // namespace
