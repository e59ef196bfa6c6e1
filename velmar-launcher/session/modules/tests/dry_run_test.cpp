/*
 * Tests the dry run's report from both ends: what collect() gathers for a Paper Pure over a folder
 * tree and a fake panel bridge, and how is_complete() judges a report filled in by hand. The
 * fixture keeps the bridge's path set for the whole test, while the display choice is set anew for
 * each collect(). A test can therefore change the tree or the environment between two calls and
 * compare the reports. The text from print() is compared as well, once in full and otherwise by
 * the lines that matter.
 */
#include "modules/dry_run.h"

#include <gtest/gtest.h>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::modules::power_states;

// When no entry has the generation g, the table's first profile is returned, so the table must
// hold at least one entry.
const orvell_platform::DeviceProfile& profile(orvell_platform::RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return *e.profile;
    return *orvell_platform::profile_table().front().profile;
}

// An install tree with every folder a start looks for.
void full_tree(const fs::path& root) {
    // The folders do not weigh the same: without books, fonts or dictionary a run is incomplete,
    // while a missing share is only mentioned.
    for (const char* f : {"bin", "startup", "books", "preferences", "fonts", "engine-data", "dictionary", "app-assets",
                          "app-manifests", "package-keys", "share"})
        fs::create_directories(root / f);
}

class DryRun : public testing::Test {
protected:
    ss::DryRunReport collect(const char* rm2_display) {
        // Has to be set before collect() reads it, and lasts for this one call, so the next call
        // starts with its own value.
        orvell_testing::ScopedEnv display("ORVELL_RM2_DISPLAY", rm2_display);
        return ss::DryRunReport::collect(profile(orvell_platform::RemarkableGeneration::PaperPure),
                                         {1872, 1404, 1, 16, 2808, false}, input, d / "root");
    }
    orvell_testing::TempDir d;
    // The number of input nodes, then the touch range as x from and to and y from and to; print()
    // gives them back in that order.
    ss::InputFacts input{3, 0, 1403, 0, 1871};
    // A member, so that the variable is set before the first collect() of a test and holds until
    // its end.
    orvell_testing::ScopedEnv bridge{"ORVELL_VENDOR_BRIDGE",
                                     (fs::path(ORVELL_TESTDATA) / "panel-bridge/fake-panel-bridge").c_str()};
};

TEST_F(DryRun, TheVendorPathReportsEveryLine) {
    full_tree(d / "root");
    const ss::DryRunReport r = collect(nullptr);
    // The vendor path has a single check, the bridge's own, where the software path on a
    // reMarkable 2 lists at least seven.
    ASSERT_EQ(r.checks.size(), 1u);
    EXPECT_TRUE(r.is_complete());
    const std::string root = (d / "root").string();
    const std::string bridge_path = (fs::path(ORVELL_TESTDATA) / "panel-bridge/fake-panel-bridge").string();
    // The surface size in the text follows from the panel: 2808 bytes a line x 1872 lines =
    // 5256576 bytes. The facts passed in say 1872 by 1404, and the report gives the panel upright,
    // as 1404x1872.
    EXPECT_EQ(r.print(),
              "slate-session: display dry run (ORVELL_DISPLAY_DRY_RUN=1)\n"
              "\n"
              "  device: reMarkable Paper Pure (i.MX93), package target remarkable-paper-pure\n"
              "  panel: 1404x1872 at 16 bpp, stride 2808, backend RemarkableVendorQt\n"
              "  fb0: not opened. The panel rails, the waveform tables and the governor file were not touched.\n"
              "  display: vendor epaper bridge (no panel opened): " +
                  bridge_path +
                  ": installed vendor library verified\n"
                  "  governor: not read on this board\n"
                  "  input: 3 node(s); touch axes x 0..1403 y 0..1871; mirrors x false y false\n"
                  "  storage: " +
                  root +
                  "\n"
                  "  display: the owner would bind /run/orvell-startup/display.sock and share a 5256576 byte surface\n"
                  "  storage: the private tree and its directories are all there\n"
                  "  payload: fonts, engine data, dictionary, app assets and app manifests are all here\n"
                  "  payload: package keys and share are both here\n"
                  "  dry run passed: input, storage and the panel's own checks are there, and nothing was driven.\n");
}

TEST_F(DryRun, WhatIsMissingAndWhatItMeans) {
    full_tree(d / "root");
    fs::remove(d / "root/share");
    ss::DryRunReport r = collect("vendor");
    EXPECT_TRUE(r.is_complete()) << "a missing share folder alone";
    EXPECT_NE(r.print().find("  payload: staged by --stage and not on this tablet: share\n"), std::string::npos);

    // The two kinds of missing folder are reported apart: books belongs to the storage and gets a
    // line with its full path, while fonts and dictionary share one payload line with their bare
    // names.
    fs::remove(d / "root/books");
    fs::remove(d / "root/fonts");
    fs::remove(d / "root/dictionary");
    r = collect("");
    EXPECT_FALSE(r.is_complete());
    const std::string text = r.print();
    EXPECT_NE(text.find("  storage: MISSING " + (d / "root/books").string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("  payload: MISSING and needed to open a book: fonts, dictionary\n"), std::string::npos);
    EXPECT_NE(text.find("  dry run INCOMPLETE: see the lines above. Nothing was driven either way.\n"),
              std::string::npos);

    // The value is matched exactly: capitals count and a leading space is not trimmed. The refusal
    // takes the place of the bridge's check, so one check remains, and it applies on this board
    // too although the variable is named for another.
    for (const char* bad : {"SWTCON", "tcon", " swtcon"}) {
        r = collect(bad);
        ASSERT_EQ(r.checks.size(), 1u) << bad;
        EXPECT_EQ(r.checks[0], (ss::DryRunCheck{"display backend selection",
                                                "REFUSED: ORVELL_RM2_DISPLAY must be vendor or swtcon", true, false}));
        EXPECT_FALSE(r.is_complete());
        EXPECT_EQ(r.governor_previous, std::nullopt);
    }

    // Makes the fake bridge's own check fail. The failure has to come back as a check that did not
    // pass, with its reason after "REFUSED: ".
    orvell_testing::ScopedEnv refused("FAKE_BRIDGE_CHECK_STATUS", "3");
    r = collect(nullptr);
    EXPECT_FALSE(r.checks[0].passed);
    EXPECT_TRUE(r.checks[0].detail.starts_with("REFUSED: ")) << r.checks[0].detail;
}

TEST(DryRunVerdict, CompletenessRules) {
    // A complete report with as much against it as is allowed: an optional check that failed, a
    // panel held by someone and a missing share. None of the three may change the verdict.
    ss::DryRunReport base;
    base.input_nodes = 1;
    base.touch_x_min = 0;
    base.touch_x_max = 10;
    base.checks = {{"required", "ok", true, true}, {"optional", "REFUSED: no", false, false}};
    base.holding_panel = true;
    base.staged_missing = {"share"};
    EXPECT_TRUE(base.is_complete());
    // Each change is made to a fresh copy of base, so a false below comes from that one change and
    // not from those before it.
    auto with = [&](auto change) {
        ss::DryRunReport r = base;
        change(r);
        return r.is_complete();
    };
    // The touch range needs some width: 0 to 10 passes, 0 to 0 does not.
    EXPECT_FALSE(with([](auto& r) { r.touch_x_max = r.touch_x_min; }));
    EXPECT_FALSE(with([](auto& r) { r.input_nodes = 0; }));
    EXPECT_FALSE(with([](auto& r) { r.checks[0].passed = false; }));
    EXPECT_FALSE(with([](auto& r) { r.storage_missing = {"/x/books"}; }));
    EXPECT_FALSE(with([](auto& r) { r.payload_missing = {"fonts"}; }));
}

}  // namespace
