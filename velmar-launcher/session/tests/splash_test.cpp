// The splash on a panel in memory: a picture made by netpbm goes on the
// glass whole as one full update, in the panel's RGB565; pictures of the
// wrong size (a landscape one too), a file that is not a PGM and a missing
// file are refused with their line and nothing is drawn.
#include <gtest/gtest.h>

#include "lines.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "splash.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;
namespace fs = std::filesystem;

struct Said {
    std::vector<std::pair<bool, std::string>> lines;
    Said() {
        ss::set_line_writer([this](ss::Stream s, std::string_view l) { lines.emplace_back(s == ss::Stream::Err, l); });
    }
    ~Said() { ss::set_line_writer({}); }
};

TEST(Splash, ANetpbmPictureGoesOnTheGlassWhole) {
    if (!orvell_testing::have("pgmramp")) GTEST_SKIP() << "netpbm is not installed";
    orvell_testing::TempDir dir;
    const fs::path path = dir / "splash.pgm";
    ASSERT_TRUE(orvell_testing::run("pgmramp -lr 1404 1872 > " + orvell_testing::sh(path.string())));
    auto panel = fb::Framebuffer::over_memory({1404, 1872, 16, 2808});
    std::vector<std::uint16_t> pixels(1404u * 1872u, 0xFFFF);
    Said said;
    ss::show_splash(panel, pixels, 1404, 1872, path);
    ASSERT_EQ(said.lines.size(), 1u);
    EXPECT_EQ(said.lines[0], std::make_pair(false, std::string("slate-session: the splash is on the glass")));
    ASSERT_EQ(panel.sent().size(), 1u);
    const auto& u = panel.sent()[0];
    EXPECT_EQ(u.mode, 1u);
    EXPECT_EQ(u.width, 1404u);
    EXPECT_EQ(u.height, 1872u);
    // The ramp runs black to white left to right, the same on every row.
    const std::string pgm = orvell_testing::slurp(path);
    const auto* grey = reinterpret_cast<const std::uint8_t*>(pgm.data() + pgm.size() - 1404u * 1872u);
    for (std::size_t i : {std::size_t{0}, std::size_t{700}, std::size_t{1403}, std::size_t{1404u * 1000u + 350u}})
        EXPECT_EQ(pixels[i], ss::splash_pixel(grey[i])) << i;
    EXPECT_EQ(pixels[0], 0x0000);
    EXPECT_EQ(pixels[1403], 0xFFFF);
    EXPECT_EQ(ss::splash_pixel(0x80), (16u << 11) | (32u << 5) | 16u);
}

TEST(Splash, WhatIsRefusedDrawsNothing) {
    if (!orvell_testing::have("pgmramp")) GTEST_SKIP() << "netpbm is not installed";
    orvell_testing::TempDir dir;
    const fs::path landscape = dir / "landscape.pgm";
    ASSERT_TRUE(orvell_testing::run("pgmramp -tb 1872 1404 > " + orvell_testing::sh(landscape.string())));
    const fs::path text = dir.file("text.pgm", "P2\n1404 1872\n255\n0 0 0\n");
    const fs::path missing = dir / "none.pgm";
    struct Case {
        fs::path path;
        std::string starts, ends;
    };
    const Case cases[] = {
        {landscape,
         "slate-session: " + landscape.string() + " is 1872x1404 and this panel is 1404x1872, so no splash is drawn.",
         ""},
        {text, "slate-session: " + text.string() + ": ", ". No splash is drawn."},
        {missing, "slate-session: no splash at " + missing.string() + ": ",
         ". The glass stays as the last owner left it until Home arrives."},
    };
    for (const auto& c : cases) {
        auto panel = fb::Framebuffer::over_memory({1404, 1872, 16, 2808});
        std::vector<std::uint16_t> pixels(1404u * 1872u, 0xFFFF);
        Said said;
        ss::show_splash(panel, pixels, 1404, 1872, c.path);
        ASSERT_EQ(said.lines.size(), 1u) << c.path;
        EXPECT_TRUE(said.lines[0].first) << "on standard error";
        EXPECT_TRUE(said.lines[0].second.starts_with(c.starts)) << said.lines[0].second;
        EXPECT_TRUE(said.lines[0].second.ends_with(c.ends)) << said.lines[0].second;
        EXPECT_TRUE(panel.sent().empty());
        EXPECT_EQ(pixels[0], 0xFFFF) << "the buffer is left as it was";
    }
}

}  // namespace
