/*
 * Gives apps the common steps around their loop: beginning, opening the platform, reading the
 * settings, starting the loop and reporting its end. Wording and exit codes come from the options,
 * so the steps here choose when something is said and the app chooses how. A step that returns
 * nothing or false has already told the user why, and the caller only has to leave. begin() comes
 * first, because it sets the log tag and the prefix the later messages use.
 */
#include "velmar_ui/toolkit/app_start.h"

#include <cstdio>

#include "orvell_platform/env.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/device/sysfs.h"
#include "velmar_ui/services/orient.h"

namespace velmar_ui::toolkit {

namespace logline = orvell_platform_linux::log;

// The row returned is a reference into this table, so it lives no longer than the table does.
const EndRow& EndLines::of(AppLoop::Ending why) const {
    switch (why) {
        case AppLoop::Ending::Left:
            return left;
        case AppLoop::Ending::StopRequested:
            return stop_requested;
        case AppLoop::Ending::Stopped:
            return stopped;
        case AppLoop::Ending::LostIdleWork:
            return lost_idle_work;
        case AppLoop::Ending::HandoverFailed:
            return handover_failed;
        case AppLoop::Ending::DrawFailed:
            return draw_failed;
    }
    // A value that none of the cases names is treated as an ordinary leave.
    return left;
}

std::optional<AppStart> AppStart::begin(AppStartOptions options) {
    // The shared libraries' lines say whose they are from the first one on.
    logline::set_tag(options.tag);
    // An app with the tag "notes" and no prefix of its own speaks as "notes: ". This has to happen
    // before the options are moved into the AppStart.
    if (options.voice.prefix.empty()) options.voice.prefix = options.tag + ": ";
    // Built before the handlers are installed so that a failure can already be told in the app's
    // own voice.
    AppStart start(std::move(options));
    if (auto ok = appsleep::install_stop_handlers(); !ok) {
        start.said(start.options_.stop_handlers_lead, ok.error().text());
        return std::nullopt;
    }
    return start;
}

void AppStart::say(std::string_view text) const {
    const std::string line = options_.voice.prefix + std::string(text);
    if (options_.voice.stamped)
        logline::say(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

// Goes through the log under the plain tag, whatever prefix or stamping the app's voice has.
void AppStart::log(std::string_view text) const { logline::say(options_.tag + ": " + std::string(text)); }

// Nothing is put between the two, so a lead must bring its own colon and space.
void AppStart::said(const std::string& lead, const std::string& reason) const { say(lead + reason); }

// Names the panel for messages and so must follow the same order of choice as opening it: the
// device's own panel, then VELMAR_FB, then /dev/fb0.
std::string AppStart::panel_path(const AppDevice& device) {
    if (device.panel) return device.panel->first.string();
    const std::string fb = orvell_platform::env::text("VELMAR_FB").value_or("");
    return fb.empty() ? "/dev/fb0" : fb;
}

std::optional<std::unique_ptr<AppPlatform>> AppStart::open_platform(const AppDevice& device, std::string font_dir,
                                                                    int cursor_flash_ms) const {
    const AppPlatformOptions platform_options{
        .log_tag = options_.tag, .font_dir = std::move(font_dir), .cursor_flash_ms = cursor_flash_ms};
    auto platform = device.panel ? AppPlatform::open_with(platform_options, device.panel->first, device.panel->second)
                                 : AppPlatform::open(platform_options);
    if (!platform) {
        said(options_.panel_named ? "cannot open " + panel_path(device) + ": " : std::string(),
             platform.error().text());
        return std::nullopt;
    }
    return std::move(*platform);
}

// With automatic rotation off the file is not read and the result is empty. Otherwise the panel is
// turned even when quiet is set, which silences the messages alone. The orientation is announced
// whenever the file gives one that how.named lets through, even if the panel did not have to turn.
OrientationRead AppStart::follow_orientation(AppPlatform& platform, const FollowAtStart& how) const {
    if (!orient::auto_rotate()) return {};
    const OrientationRead read = follow_orientation_file(platform, how.accept);
    if (how.quiet) return read;
    if (!read.error.empty()) {
        say("the orientation file says " + read.error);
    } else if (read.orientation && (!how.named || how.named(*read.orientation))) {
        say("the device is " + std::string(orient::word(*read.orientation)) + ", so that is the way up");
    }
    return read;
}

orvell_records::prefs::HomePrefs AppStart::home_prefs(const AppDevice& device) {
    return orvell_records::prefs::HomePrefs::load(orvell_records::prefs::Store::open(device.card, device.mounts));
}

bool AppStart::dark_mode(const AppDevice& device) { return home_prefs(device).dark_mode; }

// Options decide which values count as a label. An empty string is returned only under WhenSet;
// two spaces are returned under WhenSet and WhenNotEmpty but not under WhenNotBlank. A label that
// passes is returned as it stands, with its spaces.
std::optional<std::string> AppStart::back_label() const {
    auto label = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
    if (!label) return std::nullopt;
    switch (options_.back_label) {
        case BackLabel::WhenSet:
            return label;
        case BackLabel::WhenNotEmpty:
            return label->empty() ? std::nullopt : label;
        case BackLabel::WhenNotBlank:
            return label->find_first_not_of(" \t\n\r\f\v") == std::string::npos ? std::nullopt : label;
    }
    return std::nullopt;
}

AppStart::Light AppStart::light(const AppDevice& device) {
    const auto [brightness, warmth, has_warmth] = sysfs::frontlight_levels(device.backlight);
    return {brightness, warmth, has_warmth};
}

bool AppStart::has_frontlight() { return orvell_platform::capabilities().frontlight; }

void AppStart::set_light(const AppDevice& device, float brightness, float warmth) const {
    // Each refusal is told on its own line, and the caller gets no failure back.
    for (const std::string& refusal : sysfs::apply_frontlight(device.backlight, brightness, warmth))
        say("the frontlight refused: " + refusal);
}

// Without a maker the loop gets an input with no devices behind it, and start_loop() opens the
// real ones later. A maker that fails is reported here.
std::optional<orvell_platform_linux::input::Input> AppStart::loop_input(const InputMaker& given) const {
    namespace input = orvell_platform_linux::input;
    if (!given) return input::Input::detached(input::InputKind::Basic, orvell_platform::current());
    auto made = given();
    if (!made) {
        say(made.error().text());
        return std::nullopt;
    }
    return std::move(*made);
}

// The first frame is drawn before the devices are opened, so it does not wait for them. The loop's
// hooks must be set by now, as start() calls them.
bool AppStart::start_loop(AppLoop& loop, orvell_platform_linux::input::InputKind kind) const {
    if (auto first = loop.start(); !first) {
        said(options_.first_update_lead, first.error().text());
        return false;
    }
    if (auto read = loop.open_input(kind); !read) {
        said(options_.input_lead, read.error().text());
        return false;
    }
    return true;
}

// Looks up the exit status and whether the app closes, and prints nothing; the words are left to
// tell().
Ended AppStart::decide(const AppLoop::End& end) const {
    const EndRow& row = options_.ends.of(end.why);
    return {.status = row.status, .closes = row.closes};
}

void AppStart::tell(const AppLoop::End& end) const {
    const EndRow& row = options_.ends.of(end.why);
    // A row with no line and no wish for the detail makes that ending silent.
    if (row.line.empty() && !row.detail) return;
    // The detail follows the line directly: "update failed: " with the detail "busy" reads "update
    // failed: busy".
    const std::string text = row.line + (row.detail ? end.detail : std::string());
    if (row.stamped_tag)
        log(text);
    else
        say(text);
}

}  // namespace velmar_ui::toolkit
