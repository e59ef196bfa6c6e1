/*
 * Collects what a display session would need and reports it as text without opening the panel.
 * collect looks for the directories, runs the checks that fit the selected display backend and
 * copies in the display and input facts its caller gathered. is_complete then judges those stored
 * results, and print turns them into lines that end with the verdict. Neither of the last two
 * looks at the device again, so a report describes the moment it was collected.
 */
#include "modules/dry_run.h"

#include "orvell_platform/env.h"
#include "orvell_platform_linux/governor.h"
#include "orvell_panels/paper_pure.h"
#include "orvell_panels/swtcon.h"
#include "velmar_ui/panel/display_server.h"

namespace velmar_launcher::modules::power_states {

namespace fs = std::filesystem;
namespace st = orvell_platform_linux::swtcon;

namespace {

// Turns a result into one line of the report: the error after "REFUSED: " when it failed,
// otherwise the detail given. The detail is worked out before the call, even for a failed result,
// so callers test the result before they read its value.
template <class T>
DryRunCheck check_of(std::string name, bool required, const orvell_platform::Result<T>& r, std::string detail) {
    if (!r) return {std::move(name), "REFUSED: " + r.error().text(), required, false};
    return {std::move(name), std::move(detail), required, true};
}

// The separator goes in front of each item once there is text, so "a" and "b" give "a, b" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

InputFacts InputFacts::of(const orvell_platform_linux::input::Input& input) {
    return {static_cast<std::uint32_t>(input.device_count()), input.x_min, input.x_max, input.y_min, input.y_max};
}

std::string backend_name(const orvell_platform::DeviceProfile& p) { return std::string(p.display_backend); }

// Carries on after a failed check, so one run lists everything that is wrong instead of only the
// first problem.
DryRunReport DryRunReport::collect(const orvell_platform::DeviceProfile& profile, const DisplayFacts& display,
                                   const InputFacts& input, const fs::path& root, const fs::path& board_root) {
    DryRunReport r;
    // Only the address is kept, and print reads through it, so the profile has to outlive the
    // report.
    r.profile = &profile;
    r.root = root;
    for (const char* name : {"", "bin", "startup", "books", "preferences"}) {
        // The empty name stands for the root itself, which is listed as missing like its
        // directories.
        const fs::path p = *name ? root / name : root;
        std::error_code ec;
        // With the error code given, a look that fails does not throw; the path simply counts as
        // missing.
        if (!fs::exists(p, ec)) r.storage_missing.push_back(p.string());
    }
    for (const char* name : {"fonts", "engine-data", "dictionary", "app-assets", "app-manifests"}) {
        std::error_code ec;
        if (!fs::exists(root / name, ec)) r.payload_missing.push_back(name);
    }
    // These are listed in the report but do not count against it in is_complete.
    for (const char* name : {"package-keys", "share"}) {
        std::error_code ec;
        if (!fs::exists(root / name, ec)) r.staged_missing.push_back(name);
    }

    // There are three outcomes: a setting that is refused becomes a failed check, false asks the
    // vendor bridge for its preflight, and true probes the board directly. Only the last one reads
    // the governor.
    auto selection = orvell_platform::rm2_uses_swtcon(orvell_platform::env::bytes("ORVELL_RM2_DISPLAY"));
    if (!selection) {
        r.checks.push_back(check_of("display backend selection", true, selection, ""));
    } else if (!*selection) {
        auto pre = orvell_platform_linux::paper_pure::preflight();
        r.checks.push_back(check_of("vendor epaper bridge (no panel opened)", true, pre, pre ? *pre : ""));
    } else {
        const st::BoardProbe probe = st::probe_board_on(&profile, board_root, std::nullopt, std::nullopt);
        // The detail is read through two layers, the result and the profile inside it, so both are
        // tested first.
        r.checks.push_back(check_of("the board, and the backend its profile asks for", true, probe.profile,
                                    probe.profile && *probe.profile ? std::string((*probe.profile)->model_name) +
                                                                          " on " + backend_name(**probe.profile)
                                                                    : ""));
        r.checks.push_back(check_of("fb0 driver (a precondition: the ring and the pan ioctl are mxsfb's)", true,
                                    probe.framebuffer_name, probe.framebuffer_name ? *probe.framebuffer_name : ""));
        const auto& g = probe.geometry;
        // Not required: a geometry that cannot be read is printed as refused but does not fail the
        // dry run.
        r.checks.push_back(
            check_of("fb0 geometry (reported only: the display layer sets it when it opens the panel "
                     "and verifies what the kernel committed)",
                     false, g, g ? "virtual " + (*g)[0] + ", " + (*g)[1] + " bpp, stride " + (*g)[2] : ""));
        if (probe.node_exists)
            r.checks.push_back({"the fb0 node", probe.node.string(), true, true});
        else
            r.checks.push_back({"the fb0 node", "REFUSED: " + probe.node.string() + " does not exist", true, false});
        // Recorded as passed whoever holds the node, because another holder is expected during a
        // dry run.
        r.checks.push_back({"who else holds /dev/fb0 (xochitl is expected here, and must be gone before Orvell boots)",
                            probe.holders.empty() ? "nothing" : joined(probe.holders), false, true});
        r.checks.push_back(
            check_of("the panel waveform file", true, probe.waveform, probe.waveform ? probe.waveform->string() : ""));
        r.checks.push_back(
            check_of("the sy7636a hwmon, by name", true, probe.hwmon, probe.hwmon ? probe.hwmon->string() : ""));
        // The dry run only looks: the policies and the governor they hold
        // are read, nothing is written.
        const st::Governor governor = st::Governor::discover(board_root);
        // Adds a line only when no policy was found, and that line fails the dry run.
        if (governor.inert())
            r.checks.push_back({"the cpufreq policy",
                                "REFUSED: no policy under /sys/devices/system/cpu; the generator needs 1.2 GHz", true,
                                false});
        // Left unset when there is nothing to report, which makes print say that the governor was
        // not read.
        if (!governor.previous().empty()) r.governor_previous = governor.previous();
    }

    // An odd number of quarter turns swaps the sides: 1404 by 1872 turned once is reported as 1872
    // by 1404, while two turns leave it alone. The stride and the bits per pixel are passed on as
    // they are.
    const bool turned = display.quarter_turns % 2 == 1;
    r.width = turned ? display.height : display.width;
    r.height = turned ? display.width : display.height;
    r.bits_per_pixel = display.bits_per_pixel;
    r.stride = display.stride;
    r.input_nodes = input.nodes;
    r.touch_x_min = input.touch_x_min;
    r.touch_x_max = input.touch_x_max;
    r.touch_y_min = input.touch_y_min;
    r.touch_y_max = input.touch_y_max;
    r.holding_panel = display.holding_panel;
    return r;
}

// Passes only when the directories and the payload are there, at least one input node was found,
// the touch x range is not empty and no required check failed. An x range of 0 to 0 fails, as it
// would when no axis was read. Missing staged items and a held panel do not change the answer.
bool DryRunReport::is_complete() const {
    if (!storage_missing.empty() || !payload_missing.empty() || input_nodes < 1 || touch_x_max <= touch_x_min)
        return false;
    for (const auto& c : checks)
        if (c.required && !c.passed) return false;
    return true;
}

// Needs a report filled by collect, since the first lines read the profile.
std::string DryRunReport::print() const {
    auto b = [](bool v) { return v ? "true" : "false"; };
    std::string out = "slate-session: display dry run (ORVELL_DISPLAY_DRY_RUN=1)\n\n";
    out += "  device: " + std::string(profile->model_name) + " (" + std::string(profile->soc) + "), package target " +
           std::string(profile->model_id) + "\n";
    out += "  panel: " + std::to_string(width) + "x" + std::to_string(height) + " at " +
           std::to_string(bits_per_pixel) + " bpp, stride " + std::to_string(stride) + ", backend " +
           backend_name(*profile) + "\n";
    out += "  fb0: not opened. The panel rails, the waveform tables and the governor file were not touched.\n";
    // Failed checks need no case of their own here, as their detail already begins with "REFUSED:
    // ".
    for (const auto& c : checks) out += "  display: " + c.name + ": " + c.detail + "\n";
    out += governor_previous ? "  governor: the policy reads " + *governor_previous +
                                   "; a session would hold performance and put this back\n"
                             : std::string("  governor: not read on this board\n");
    out += "  input: " + std::to_string(input_nodes) + " node(s); touch axes x " + std::to_string(touch_x_min) + ".." +
           std::to_string(touch_x_max) + " y " + std::to_string(touch_y_min) + ".." + std::to_string(touch_y_max) +
           "; mirrors x " + b(orvell_platform::touch_mirror_x_of(profile)) + " y " +
           b(orvell_platform::touch_mirror_y_of(profile)) + "\n";
    out += "  storage: " + root.string() + "\n";
    // Two bytes for each pixel, whatever bits_per_pixel says: 1404 by 1872 gives 5256576. The
    // width is widened first so that the product is worked out in 64 bits.
    out += "  display: the owner would bind " + std::string(velmar_ui::display::kSessionSocket) + " and share a " +
           std::to_string(std::uint64_t{width} * height * 2) + " byte surface\n";
    if (storage_missing.empty()) out += "  storage: the private tree and its directories are all there\n";
    for (const auto& m : storage_missing) out += "  storage: MISSING " + m + "\n";
    out += payload_missing.empty()
               ? std::string("  payload: fonts, engine data, dictionary, app assets and app manifests are all here\n")
               : "  payload: MISSING and needed to open a book: " + joined(payload_missing) + "\n";
    out += staged_missing.empty()
               ? std::string("  payload: package keys and share are both here\n")
               : "  payload: staged by --stage and not on this tablet: " + joined(staged_missing) + "\n";
    // The verdict comes from is_complete, so a report can list missing staged items above and
    // still pass.
    out += is_complete()
               ? "  dry run passed: input, storage and the panel's own checks are there, and nothing was driven.\n"
               : "  dry run INCOMPLETE: see the lines above. Nothing was driven either way.\n";
    // Printed after the verdict and without effect on it.
    if (holding_panel) out += "  note: this session is holding the panel, which a dry run must never do.\n";
    return out;
}

}  // namespace velmar_launcher::modules::power_states
