// The panel of a program run on an EPDC testbed (testdata/devices/run with
// ORVELL_TESTBED_GLASS naming a folder; the testbeds' framebuffer writes
// it): the calls the program made, as the log has them, and the glass.
//
//   orvell_testing::TestbedPanel panel(dir / "glass", 1264, 1680);
//   ... run the program with ORVELL_TESTBED_GLASS=dir/glass ...
//   ASSERT_TRUE(panel.wait_for_updates(1));
//   panel.updates().back()["waveform"];   // "257"
//   panel.grey();                          // the glass, upright
//
// An update's call returns to the program only once its pixels are on the
// glass and its PNG is written: whatever the program says after an update
// finds the glass showing it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace orvell_testing {

// One line of the panel's log: its word ("update", "wait", "put", "pan",
// "blank", "refused", "unknown", "open") and its key=value fields.
struct PanelCall {
    std::string word;
    std::map<std::string, std::string> fields;
    // A field's value; empty when the line has none.
    std::string operator[](const std::string& key) const;
    // A number field; -1 when the line has none or it is no number.
    long long number(const std::string& key) const;
};

class TestbedPanel {
public:
    // The panel's folder and the size of its glass as the device is held
    // upright (1264 x 1680 on the Kobo Libra 2, 1404 x 1872 on the
    // reMarkable 1).
    TestbedPanel(std::filesystem::path folder, int width, int height);

    const std::filesystem::path& folder() const { return folder_; }
    int width() const { return width_; }
    int height() const { return height_; }

    std::vector<PanelCall> calls() const;
    // The calls of one word, in order.
    std::vector<PanelCall> calls(const std::string& word) const;
    std::vector<PanelCall> updates() const { return calls("update"); }
    std::size_t update_count() const { return updates().size(); }
    // Waits until at least n updates are on the glass (false past the guard).
    bool wait_for_updates(std::size_t n, std::chrono::seconds guard = std::chrono::seconds(120)) const;

    // The glass now: one grey byte a pixel, rows top to bottom.
    std::vector<std::uint8_t> grey() const;
    // The glass after update n (its PNG), and after the last one.
    std::filesystem::path png(long long n) const;
    std::filesystem::path png() const { return folder_ / "glass.png"; }

private:
    std::filesystem::path folder_;
    int width_, height_;
};

}  // namespace orvell_testing
