// The display dry run (ORVELL_DISPLAY_DRY_RUN=1): what a real start would
// find on this tablet (install tree, payload, input, board and panel,
// processor governor), collected without opening anything on the panel.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input.h"

namespace velmar_launcher::modules::power_states {

struct DryRunCheck {
    std::string name;
    std::string detail;  // the probe's text, or "REFUSED: " and the error
    bool required = false;
    bool passed = false;
    friend bool operator==(const DryRunCheck&, const DryRunCheck&) = default;
};

// What the session's display state says of itself.
struct DisplayFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t quarter_turns = 0;
    std::uint32_t bits_per_pixel = 0;
    std::uint32_t stride = 0;
    bool holding_panel = false;  // an open panel handle or lease
};

// What the opened input layer found.
struct InputFacts {
    std::uint32_t nodes = 0;
    std::int32_t touch_x_min = 0, touch_x_max = 0, touch_y_min = 0, touch_y_max = 0;
    static InputFacts of(const orvell_platform_linux::input::Input& input);
};

struct DryRunReport {
    std::vector<std::string> storage_missing;  // full paths
    std::vector<std::string> payload_missing;  // folder names
    std::vector<std::string> staged_missing;   // folder names
    std::vector<DryRunCheck> checks;
    std::optional<std::string> governor_previous;
    const orvell_platform::DeviceProfile* profile = nullptr;
    std::filesystem::path root;
    std::uint32_t width = 0, height = 0, bits_per_pixel = 0, stride = 0;
    std::uint32_t input_nodes = 0;
    std::int32_t touch_x_min = 0, touch_x_max = 0, touch_y_min = 0, touch_y_max = 0;
    bool holding_panel = false;

    // Runs every check; never fails. The board is probed under board_root
    // ("/" on the device).
    static DryRunReport collect(const orvell_platform::DeviceProfile& profile, const DisplayFacts& display,
                                const InputFacts& input, const std::filesystem::path& root,
                                const std::filesystem::path& board_root = "/");
    // The whole report, every line ended by a line feed.
    std::string print() const;
    bool is_complete() const;
};

// "KoboMxcfb", "Remarkable1Mxcfb", "Remarkable2Swtcon", "RemarkableVendorQt".
std::string backend_name(const orvell_platform::DeviceProfile& profile);

}  // namespace velmar_launcher::modules::power_states
