#include "orvell_platform/profile.h"

#include <atomic>
#include <mutex>

#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/layout.h"
#include "orvell_platform/profile_testing.h"
#include "orvell_platform/text.h"

namespace orvell_platform {
namespace {

constexpr std::string_view kSearchPath = "/usr/sbin:/usr/bin:/sbin:/bin";

// The Kobo's panel scans in landscape and its layout is drawn for its own
// 1264-pixel width; touch x runs against the picture.
constexpr DeviceProfile kKoboLibra2{
    .shell = "/bin/sh",
    .home = "/root",
    .path = kSearchPath,
    .term = "xterm",
    .charger_supply = "bd71828_ac",
    .model_id = "kobo-velmar",
    .model_name = "Kobo Libra 2",
    .soc = "i.MX6SLL",
    .supervisor = "velmar-launcher2",
    .usb_interface = "usb0",
    .panel_width = 1264,
    .panel_height = 1680,
    .panel_dpi = 300,
    .panel_kind = PanelKind::KoboEpdc,
    .native_portrait = false,
    .scales_layout = false,
    .remarkable = RemarkableGeneration::None,
    .page_buttons = PageButtons::Kobo,
    .touch_mirror_x = true,
    .touch_mirror_y = false,
    .pen_map = {.swap_xy = false, .mirror_x = false, .mirror_y = false, .checked = true},
    .capabilities = {.frontlight = true,
                     .auto_rotate = true,
                     .pen = false,
                     .home_key = false,
                     .session = false,
                     .software_tcon = false},
    .storage_policy = false,
    // The Kobo's own launcher runs it: no session quirks, and no packages or
    // updates of ours.
    .quirks = {},
    .package_platform = std::nullopt,
    .display_backend = "KoboMxcfb",
};

// The reMarkable 1's touch panel is mounted turned over on both axes, and
// its digitiser runs across the panel (x along the panel's y).
constexpr DeviceProfile kRemarkable1{
    .shell = "/bin/sh",
    .home = "/home/root",
    .path = kSearchPath,
    .term = "xterm",
    .charger_supply = std::nullopt,
    .model_id = "remarkable-1",
    .model_name = "reMarkable 1",
    .soc = "i.MX6SL",
    .supervisor = "slate-session",
    .usb_interface = "usb0",
    .panel_width = 1404,
    .panel_height = 1872,
    .panel_dpi = 226,
    .panel_kind = PanelKind::RemarkableEpdc,
    .native_portrait = true,
    .scales_layout = true,
    .remarkable = RemarkableGeneration::Remarkable1,
    .page_buttons = PageButtons::Remarkable1,
    .touch_mirror_x = true,
    .touch_mirror_y = true,
    .pen_map = {.swap_xy = true, .mirror_x = true, .mirror_y = false, .checked = true},
    .capabilities = {.frontlight = false,
                     .auto_rotate = false,
                     .pen = true,
                     .home_key = true,
                     .session = true,
                     .software_tcon = false},
    .storage_policy = true,
    // It has no charger node: its USB device controller's state says whether
    // a cable is in.
    .quirks = {.cable = CableSense::UsbController},
    .package_platform = "remarkable-1",
    .display_backend = "Remarkable1Mxcfb",
};

// The reMarkable 2 has no EPDC: its panel is driven by the vendor bridge or
// the software timing controller.
constexpr DeviceProfile kRemarkable2{
    .shell = "/bin/sh",
    .home = "/home/root",
    .path = kSearchPath,
    .term = "xterm",
    .charger_supply = "max77818-charger",
    .model_id = "remarkable-2",
    .model_name = "reMarkable 2",
    .soc = "i.MX7D",
    .supervisor = "slate-session",
    .usb_interface = "usb1",
    .panel_width = 1404,
    .panel_height = 1872,
    .panel_dpi = 226,
    .panel_kind = PanelKind::Bridge,
    .native_portrait = true,
    .scales_layout = true,
    .remarkable = RemarkableGeneration::Remarkable2,
    .page_buttons = PageButtons::None,
    .touch_mirror_x = false,
    .touch_mirror_y = true,
    .pen_map = {.swap_xy = true, .mirror_x = false, .mirror_y = false, .checked = true},
    .capabilities = {.frontlight = false,
                     .auto_rotate = false,
                     .pen = true,
                     .home_key = false,
                     .session = true,
                     .software_tcon = true},
    .storage_policy = true,
    // Its touch controller powers down when nobody holds the node, and a tap
    // that lands while it wakes is lost: the session holds the node and
    // captures the first moments' touches. Its touchscreen has been seen to
    // fall silent with a finger down.
    .quirks = {.hold_touch_node = true, .touch_falls_silent = true},
    // The same armhf builds as the reMarkable 1.
    .package_platform = "remarkable-1",
    .display_backend = "Remarkable2Swtcon",
};

constexpr DeviceProfile kPaperPure{
    .shell = "/bin/sh",
    .home = "/home/root",
    .path = kSearchPath,
    .term = "xterm",
    .charger_supply = "max77818-charger",
    .model_id = "remarkable-paper-pure",
    .model_name = "reMarkable Paper Pure",
    .soc = "i.MX93",
    .supervisor = "slate-session",
    .usb_interface = "usb1",
    .panel_width = 1404,
    .panel_height = 1872,
    .panel_dpi = 226,
    .panel_kind = PanelKind::Bridge,
    .native_portrait = true,
    .scales_layout = true,
    .remarkable = RemarkableGeneration::PaperPure,
    .page_buttons = PageButtons::None,
    .touch_mirror_x = false,
    .touch_mirror_y = false,
    .pen_map = {.swap_xy = false, .mirror_x = false, .mirror_y = false, .checked = true},
    .capabilities = {.frontlight = false,
                     .auto_rotate = true,
                     .pen = true,
                     .home_key = false,
                     .session = true,
                     .software_tcon = false},
    .storage_policy = true,
    // Its suspend can be refused by the freezer: a cable in, a stop or the
    // power key skip it, and a refusal is retried once after a hold; the
    // cable is not watched otherwise. The package apply unit runs the finish
    // script itself when it stops.
    .quirks = {.guarded_suspend = true, .finish_in_apply_unit = true, .cable = CableSense::None},
    .package_platform = "remarkable-paper-pure",
    .display_backend = "RemarkableVendorQt",
};

constexpr std::string_view kModelFile = "/proc/device-tree/model";
constexpr std::string_view kUnsupported = "No verified Orvell adapter for this device";
constexpr std::string_view kFallbackSupervisor = "velmar-launcher2";

// Joined paths handed to other programs as text.
std::string joined_text(const std::filesystem::path& root, std::string_view rest) {
    return text::lossy_utf8((root / rest).string());
}

}  // namespace

const std::vector<ProfileEntry>& profile_table() {
    // The model strings differ from the names for people on three devices.
    static const std::vector<ProfileEntry> table = {
        {"Kobo Libra 2", &kKoboLibra2},
        {"reMarkable 1.0", &kRemarkable1},
        {"reMarkable 2.0", &kRemarkable2},
        {"reMarkable Tatsu", &kPaperPure},
    };
    return table;
}

const DeviceProfile* profile_for_model(std::string_view bytes) {
    // The device tree stores the string with its terminating NUL; exactly one
    // is expected, so anything else (two NULs, a newline) is another string.
    if (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    for (const auto& e : profile_table()) {
        if (e.model_string == bytes) return e.profile;
    }
    return nullptr;
}

const DeviceProfile* profile_from_file(const std::filesystem::path& path) {
    auto bytes = files::read_whole(path, 1u << 16);
    if (!bytes) return nullptr;
    return profile_for_model(*bytes);
}

namespace {
// The profile read, once g_current_read_yet says it was. A second thread
// that arrives during the read waits for it on the mutex; once read, no
// call takes the mutex.
std::atomic<const DeviceProfile*> g_current{nullptr};
std::atomic<bool> g_current_read_yet{false};
std::mutex g_current_read;
}  // namespace

const DeviceProfile* current() {
    if (g_current_read_yet.load(std::memory_order_acquire)) return g_current.load(std::memory_order_relaxed);
    std::lock_guard<std::mutex> reading(g_current_read);
    if (!g_current_read_yet.load(std::memory_order_relaxed)) {
        g_current.store(profile_from_file(std::filesystem::path(kModelFile)), std::memory_order_relaxed);
        g_current_read_yet.store(true, std::memory_order_release);
    }
    return g_current.load(std::memory_order_relaxed);
}

namespace testing {
void forget_current() noexcept {
    std::lock_guard<std::mutex> reading(g_current_read);
    g_current_read_yet.store(false, std::memory_order_release);
}
}  // namespace testing

Result<const DeviceProfile*> require_supported(const DeviceProfile* profile) {
    if (!profile) return fail(ErrorKind::Unsupported, std::string(kUnsupported));
    return profile;
}

Result<const DeviceProfile*> require_supported() { return require_supported(current()); }

Capabilities capabilities_of(const DeviceProfile* p) { return p ? p->capabilities : Capabilities{}; }
PageButtons page_buttons_of(const DeviceProfile* p) { return p ? p->page_buttons : PageButtons::None; }
std::string_view supervisor_process_of(const DeviceProfile* p) { return p ? p->supervisor : kFallbackSupervisor; }
PenMap pen_map_of(const DeviceProfile* p) { return p ? p->pen_map : PenMap{}; }

float layout_scale_of(const DeviceProfile* p, std::uint32_t width) {
    if (p && width != 0 && p->scales_layout) return static_cast<float>(width) / static_cast<float>(kLayoutWidth);
    return 1.0f;
}

Capabilities capabilities() { return capabilities_of(current()); }
PageButtons page_buttons() { return page_buttons_of(current()); }
bool native_portrait() {
    auto p = current();
    return p && p->native_portrait;
}
bool storage_policy() {
    auto p = current();
    return p && p->storage_policy;
}
std::string_view supervisor_process() { return supervisor_process_of(current()); }
bool is_remarkable() {
    auto p = current();
    return p && p->remarkable != RemarkableGeneration::None;
}
float layout_scale(std::uint32_t width) { return layout_scale_of(current(), width); }

bool input_override(const char* variable, bool default_value) {
    auto v = env::text(variable);
    if (!v || v->size() != 1) return default_value;
    if ((*v)[0] == '0') return false;
    if ((*v)[0] == '1') return true;
    return default_value;
}

bool touch_mirror_x_of(const DeviceProfile* p) {
    return input_override("VELMAR_TOUCH_MIRROR_X", p && p->touch_mirror_x);
}
bool touch_mirror_y_of(const DeviceProfile* p) {
    return input_override("VELMAR_TOUCH_MIRROR_Y", p && p->touch_mirror_y);
}
bool touch_mirror_x() { return touch_mirror_x_of(current()); }
bool touch_mirror_y() { return touch_mirror_y_of(current()); }

Result<bool> rm2_uses_swtcon(std::optional<std::string_view> value) {
    // A bad value is an error rather than a default: it chooses the panel
    // back end, and guessing wrong leaves the screen dark.
    if (!value || value->empty() || *value == "vendor") return false;
    if (*value == "swtcon") return true;
    return fail(ErrorKind::InvalidInput, "ORVELL_RM2_DISPLAY must be vendor or swtcon");
}

NetworkHelper reader_network_helper(bool under_install_root, const std::filesystem::path& root) {
    NetworkHelper h;
    if (!under_install_root) {
        h.program = "/usr/sbin/velmar-opds";
        return h;
    }
    h.program = joined_text(root, "bin/velmar-opds");
    h.env = {
        {"VELMAR_OPDS_LAYOUT", joined_text(root, "opds.conf")},
        {"VELMAR_OPDS_CURL", joined_text(root, "bin/curl")},
        {"VELMAR_OPDS_NAME_FILE", joined_text(root, "os-name")},
        {"VELMAR_OPDS_RESOLVE", joined_text(root, "bin/slate-resolve")},
        {"VELMAR_OPDS_CA_BUNDLE", "/etc/ssl/certs/ca-certificates.crt"},
    };
    return h;
}

std::vector<std::string> DeviceProfile::shell_command(const std::filesystem::path& install_root) const {
    const std::string root = install_root.string();
    std::vector<std::string> out;
    out.push_back("TERM=" + std::string(term));
    out.push_back("HOME=" + std::string(home));
    if (storage_policy) {
        out.push_back("PATH=" + root + "/bin:" + std::string(path));
        out.push_back("ORVELL_REMARKABLE_ROOT=" + root);
        out.push_back("XDG_CONFIG_HOME=" + root + "/share");
        out.push_back("ENV=" + root + "/share/orvell-shell.rc");
    } else {
        out.push_back("PATH=" + std::string(path));
    }
    return out;
}

}  // namespace orvell_platform
