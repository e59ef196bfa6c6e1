// Face names as the screens write them, and the registered Noto fonts
// reaching the rendered text.
#include "velmar_ui/toolkit/fonts.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <QFontDatabase>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

namespace velmar_ui::toolkit {
namespace {

using fonts::Face;

// Each row pairs a written name with the family, weight and italic flag it must split into. Style
// words come off the end, so "Noto Serif Bold Italic" gives family "Noto Serif", 700, true, while
// "Display" stays in the family. Outer spaces are dropped, and "Symbols 2" closes up to
// "Symbols2", the spelling the family check on the font database uses too.
TEST(FontsResolve, SplitsStyleWordsOffTheFamily) {
    const std::vector<std::pair<std::string, Face>> cases = {
        {"Noto Sans", {"Noto Sans", 400, false}},
        {"Noto Sans Bold", {"Noto Sans", 700, false}},
        {"Noto Serif Bold", {"Noto Serif", 700, false}},
        {"Noto Serif Italic", {"Noto Serif", 400, true}},
        {"Noto Serif Bold Italic", {"Noto Serif", 700, true}},
        {"Noto Sans Light", {"Noto Sans", 300, false}},
        {"Noto Serif Display", {"Noto Serif Display", 400, false}},
        {"Noto Sans Symbols 2", {"Noto Sans Symbols2", 400, false}},
        {"  Noto Sans Bold ", {"Noto Sans", 700, false}},
        // Nothing but a style word: a family of that name.
        {"Bold", {"Bold", 400, false}},
        {"", {"", 400, false}},
    };
    for (const auto& [name, face] : cases) EXPECT_EQ(fonts::resolve(name), face) << name;
}

TEST(FontsRegister, NamesTheFilesItCannotRegister) {
    (void)harness::host();
    // Keep the host call ahead of this one: Qt's font database needs a running QGuiApplication.
    auto result = fonts::register_all("/nonexistent-font-dir");
    ASSERT_FALSE(result);
    // The message must carry the directory joined to the file name, so an error giving only the
    // directory fails here.
    EXPECT_NE(result.error().text().find("/nonexistent-font-dir/NotoSans-Bold.ttf"), std::string::npos);
}

// A file fontconfig's caches hold is not registered again; a copy of it
// elsewhere, or a file that is not there, is not known.
TEST(FontsRegister, OnlyTheFilesTheSystemCachesAreKnown) {
    const std::string system = fonts::default_dir() + "/NotoSans-Regular.ttf";
    // A set VELMAR_FONT_DIR skips the test even when its value is empty, since only a null from
    // getenv counts as unset.
    if (std::getenv("VELMAR_FONT_DIR") || !std::filesystem::exists(system)) GTEST_SKIP() << "no " << system;
    // The copy keeps the file name and changes only the directory, so a lookup by bare name would
    // wrongly call it known. The process id keeps parallel runs apart.
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("velmar-fonts-test-" + std::to_string(::getpid())) / "NotoSans-Regular.ttf";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(system, copy, std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::pair<std::string, bool>> cases = {
        {system, true},
        {copy.string(), false},
        {fonts::default_dir() + "/NotoSans-Missing.ttf", false},
    };
    // EXPECT rather than ASSERT, so a failing row still reaches the removal below.
    for (const auto& [path, known] : cases) EXPECT_EQ(fonts::known_to_system(path), known) << path;
    std::filesystem::remove_all(copy.parent_path());
}

// A skip raised in SetUp keeps the test body from running, so one absent font file skips these
// tests instead of failing them.
class FontsOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& f : fonts::files()) {
            if (!std::filesystem::exists(fonts::default_dir() + "/" + f)) GTEST_SKIP() << "no " << f;
        }
    }
};

TEST_F(FontsOnScreen, TheScreensFacesAreRegistered) {
    (void)harness::host();
    const QStringList families = QFontDatabase::families();
    for (const char* family : {"Noto Sans", "Noto Serif", "Noto Serif Display", "Noto Sans Symbols2"}) {
        EXPECT_TRUE(families.contains(family)) << family;
    }
    // Bold and Italic are styles within the one family, so they are looked up here and not among
    // the families.
    const QStringList styles = QFontDatabase::styles("Noto Serif");
    EXPECT_TRUE(styles.contains("Bold")) << styles.join(", ").toStdString();
    EXPECT_TRUE(styles.contains("Italic")) << styles.join(", ").toStdString();
}

TEST_F(FontsOnScreen, ANameWithAStyleWordDrawsThatStyle) {
    auto scene = harness::Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Item {
            property var sans: Fonts.font("Noto Sans", 30)
            property var bold: Fonts.font("Noto Sans Bold", 30)
            property var italic: Fonts.font("Noto Serif Italic", 28)
            property string bold_family: Fonts.family("Noto Sans Bold")
            property int bold_weight: Fonts.weight("Noto Sans Bold")
            Text { objectName: "regular"; text: "Reading"; font: Fonts.font("Noto Sans", 30) }
            Text { objectName: "bold"; y: 50; text: "Reading"; font: Fonts.font("Noto Sans Bold", 30) }
        })",
                                           400, 100);
    ASSERT_TRUE(scene) << scene.error().text();
    // Two dereferences: the first opens the result, the second the pointer to the scene it holds.
    auto& s = **scene;
    // With one name, get reads a property of the root item; with two, the first picks an item by
    // objectName. "bold" is used both ways in this scene.
    const QFont bold = s.get("bold").value<QFont>();
    EXPECT_EQ(bold.family(), "Noto Sans");
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_EQ(bold.pixelSize(), 30);
    EXPECT_TRUE(s.get("italic").value<QFont>().italic());
    EXPECT_EQ(s.get("bold_family").toString(), "Noto Sans");
    EXPECT_EQ(s.get("bold_weight").toInt(), 700);
    // Bold glyphs are wider and darker: the style reached the rendering.
    EXPECT_GT(s.get("bold", "contentWidth").toDouble(), s.get("regular", "contentWidth").toDouble());
    s.render();
    // Both rows draw the same word at the same size, the bold one 50 pixels lower. Each 400 x 50
    // band therefore holds one row, and counting its non-white pixels compares their ink.
    EXPECT_GT(s.count_not(frame::Rect{0, 50, 400, 50}, 0xFFFF), s.count_not(frame::Rect{0, 0, 400, 50}, 0xFFFF));
}

}  // namespace
}  // namespace velmar_ui::toolkit
