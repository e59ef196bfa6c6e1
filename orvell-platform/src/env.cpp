/*
 * Reads environment variables as raw bytes, as checked text or as a file path, and holds a
 * descriptive list of the variables the programs use. The text and path readers both go through
 * the raw one, so they agree on what counts as unset and differ only in what they do with the
 * value. Nothing is cached: a variable is looked up again on each call. The list stands apart from
 * the readers, which neither consult it nor apply the defaults it describes.
 */
#include "orvell_platform/env.h"

#include <cstdlib>

#include "orvell_platform/text.h"

namespace orvell_platform::env {

// An empty result means the variable is not set. One that is set to nothing comes back as an
// optional holding an empty string, so a caller for which the two are the same, as the table says
// of VELMAR_NOTES_DIR, has to test for emptiness too. The name must be a real, null-terminated
// string, as it goes to getenv unchecked.
std::optional<std::string> bytes(const char* name) {
    // The pointer leads into the process's own environment, not to memory owned here. Another
    // thread that changes the environment during the call could pull it away, so changes belong
    // before threads start.
    const char* v = std::getenv(name);
    // This test has to come before the copy: building a std::string from a null pointer is
    // undefined.
    if (!v) return std::nullopt;
    // The copy cuts the result loose from the environment, so a later setenv or unsetenv does not
    // alter a value already handed out.
    return std::string(v);
}

// For values that will be shown or handled as characters. Unset and not valid UTF-8 give the same
// empty result, so a caller that must tell them apart, to report a bad value for instance, asks
// bytes instead. A value is refused whole; it is never repaired or cut short.
std::optional<std::string> text(const char* name) {
    auto v = bytes(name);
    // The order matters: the value is looked into only once it is known to exist. The text before
    // the colons is the namespace orvell_platform::text, although this function has the same name,
    // because a name followed by :: is looked up among namespaces and types and passes over
    // functions.
    if (!v || !text::is_valid_utf8(*v)) return std::nullopt;
    return v;
}

// There is no UTF-8 check here, unlike in text: a Linux file name may be any bytes but a slash and
// a null, and refusing odd ones would make an existing folder unreachable. Whether the path exists
// is not asked either.
std::optional<std::filesystem::path> path(const char* name) {
    auto v = bytes(name);
    if (!v) return std::nullopt;
    // An empty variable becomes an empty path inside a filled optional. Joining "panel" to that
    // gives the relative path "panel", which is then taken from the working directory, so callers
    // that join names need to mind the empty case.
    return std::filesystem::path(*v);
}

// Each row gives, in order, the variable's name, what it means, what holds when it is not set, and
// who sets it. The last three are prose for people: changing "5000" beside ORVELL_WAKE_QUIET_MS
// changes the description and not the quiet period, so a row must be edited together with the code
// that reads the variable. Escaped quotes in a default mark a literal value, as in "/dev/fb0";
// defaults without them are a description, a number or a pointer to the module that decides.
const std::vector<Variable>& table() {
    // Built on the first call, which C++ makes safe when several threads arrive together, and
    // constant from then on. The rows are not sorted by name, so a search has to walk them. Some
    // lean on the row above ("the same for y", "the same, older name") and must stay behind it
    // when rows are moved.
    static const std::vector<Variable> vars = {
        {"VELMAR_PANEL_FILE", "child's panel hand-over file", "state directory joined with \"panel\"", "session"},
        {"VELMAR_OPEN_FILE", "file through which the supervisor tells the child what to open or why it woke",
         "state directory joined with \"open\"", "session"},
        {"VELMAR_APP_READY_FILE", "file the child writes \"ready\" into", "nothing is written", "session"},
        {"VELMAR_POWER_INHIBIT_FILE", "power-key inhibit marker", "run directory joined with \"velmar-nosuspend\"",
         "supervisor"},
        {"VELMAR_STATE_DIR", "the program's state directory", "none", "supervisor"},
        {"VELMAR_DATA_DIR", "the program's data directory", "empty path (shared storage), none (app directories)",
         "session"},
        {"VELMAR_PREFS_DIR", "preferences directory", "none", "supervisor"},
        {"VELMAR_NOTES_DIR", "exported notes directory", "none (also when empty)", "supervisor"},
        {"VELMAR_SYNC_DIR", "progress-sync settings and state directory", "none", "supervisor"},
        {"VELMAR_READER_STATE_DIR", "per-book state directory", "none", "supervisor"},
        {"VELMAR_AUDIO_DIR", "audio directory", "none", "supervisor"},
        {"VELMAR_RUN_DIR", "run-time directory", "\"/run\" if a directory, else \"/var/run\"", "supervisor"},
        {"VELMAR_SYNC_RUN_DIR", "scratch directory of the sync helper",
         "base run directory joined with \"velmar-sync\"", "supervisor"},
        {"VELMAR_FILES_ROOT", "the file manager's root (the Books folder)", "none", "session, for the file manager"},
        {"VELMAR_FILES_APPS", "directory of the app descriptions", "none", "session, for the file manager"},
        {"VELMAR_FILES_READER_DATA", "the reader's data directory, for the file manager", "none",
         "session, for the file manager"},
        {"VELMAR_STATS_READER_DATA", "the reader's data directory, for the statistics app", "none",
         "session, for the statistics app"},
        {"VELMAR_STATS_READER_CACHE", "the reader's cache directory, for the statistics app", "none",
         "session, for the statistics app"},
        {"VELMAR_LISTEN_TOOLS", "a tools directory", "none", "supervisor"},
        {"VELMAR_LISTEN_CA_BUNDLE", "a certificate bundle", "none", "supervisor"},
        {"VELMAR_APPS_DIR", "installed apps directory", "none", "supervisor"},
        {"VELMAR_APP_DIR", "the app's own asset directory", "the app's own fallback", "session"},
        {"VELMAR_APP_BACK_LABEL", "text of the back control that returns to the supervisor", "the app's own default",
         "session"},
        {"VELMAR_ASK_FILE", "file through which the file manager answers an ask request", "ask mode is off", "session"},
        {"VELMAR_OPEN", "the book the reader opens", "the reader's own choice",
         "session; the reader when it starts itself again"},
        {"VELMAR_OPEN_FROM", "where the opening came from", "none", "session; the reader when it starts itself again"},
        {"VELMAR_OPEN_TO", "position to open at", "none", "Kobo launcher; the reader when it starts itself again"},
        {"VELMAR_OPEN_KIND", "open as a document or as a book", "book",
         "Kobo launcher; the reader when it starts itself again"},
        {"VELMAR_START_PARKED", "start without taking the panel", "off",
         "Kobo launcher (the reader removes it when it starts itself again)"},
        {"VELMAR_FB", "framebuffer device", "\"/dev/fb0\"", "supervisor"},
        {"VELMAR_FB_ROTATE", "panel rotation in degrees", "see the rotation module", "supervisor or user"},
        {"VELMAR_ORIENTATION_FILE", "orientation file", "see the rotation module", "supervisor"},
        {"VELMAR_AUTO_ROTATE", "auto-rotation switch", "see the app sleep shell", "supervisor"},
        {"VELMAR_DITHER", "two-tone dither mode", "see the two-tone module", "user"},
        {"VELMAR_TOUCH_MIRROR_X", "\"0\" or \"1\": override of the profile's touch x mirroring", "the profile value",
         "supervisor or user"},
        {"VELMAR_TOUCH_MIRROR_Y", "\"0\" or \"1\": the same for y", "the profile value", "supervisor or user"},
        {"ORVELL_RM2_DISPLAY", "\"vendor\" or \"swtcon\": panel back end on the reMarkable 2", "\"vendor\"",
         "supervisor"},
        {"ORVELL_DISPLAY_SOCKET", "the display owner's socket", "see the framebuffer module", "session"},
        {"ORVELL_DISPLAY_DRY_RUN", "the display owner only reports what it would do", "off", "user"},
        {"ORVELL_DISPLAY_FAULT", "injected display fault", "none", "user"},
        {"ORVELL_KERNEL_WAKE_LOCK", "directory that holds the kernel's wake-lock files", "no wake locks are taken",
         "supervisor"},
        {"ORVELL_WAKE_QUIET_MS", "quiet period after input, in milliseconds", "5000", "supervisor or user"},
        {"ORVELL_GOVERNOR_HOLD_OVER_MS", "how long the CPU governor stays raised after panel work", "2000", "user"},
        {"ORVELL_IDLE_BLANK_MS", "idle time after which the panel rails go down", "0 (rails stay up)", "user"},
        {"ORVELL_IDLE_WORK_LOCK", "idle-work lock file", "no part in the idle-work lock", "supervisor"},
        {"ORVELL_PAPER_PURE_BRIDGE", "absolute path of the vendor panel bridge", "see the bridge client", "supervisor"},
        {"ORVELL_VENDOR_BRIDGE", "the same, older name", "see the bridge client", "supervisor"},
        {"ORVELL_VENDOR_LIBRARY_PATH", "library directory for the vendor bridge", "none", "supervisor"},
        {"ORVELL_REMARKABLE_ROOT", "install root on a reMarkable", "\"/home/root/orvell-dev\"", "session"},
        {"ORVELL_SLATE_SESSION", "\"1\" when started by the reMarkable session", "see the panel hold", "session"},
        {"ORVELL_SESSION_SETTLE_SECONDS", "settle time of the session after boot", "the session's default", "user"},
        {"ORVELL_USB_IFACE", "the device's USB gadget network interface, handed to the sharing helpers", "not set",
         "session"},
        {"VELMAR_BUILD_EPOCH", "build time in seconds since the epoch",
         "the build's own (SOURCE_DATE_EPOCH, else when it was configured)", "supervisor"},
        {"VELMAR_READER_DATA", "the reader's data directory", "the reader's default", "supervisor"},
        {"VELMAR_READER_FONTS", "the reader's font directory", "the reader's default", "supervisor"},
        {"VELMAR_READER_CARD_FONTS", "font directory on the card", "the reader's default", "supervisor"},
        {"VELMAR_READER_BOOKS", "the Books folder, which the files an HTML book names must lie in",
         "the reader's default", "session"},
        {"VELMAR_READER_FONT_PX", "the reader's font size in pixels", "the reader's default", "user"},
        {"VELMAR_READER_NO_CACHE", "switch off the engine's cache", "off", "user"},
        {"VELMAR_READER_STORAGE_MB", "the engine's storage budget", "the reader's default", "user"},
        {"VELMAR_READER_DICT", "one dictionary directory", "none", "user"},
        {"VELMAR_READER_DICTS", "dictionaries directory", "the reader's default", "user"},
        {"VELMAR_READER_LOOK_UP", "reader option", "see the reader", "user"},
        {"VELMAR_SVG_TRACE", "trace the SVG renderer", "off", "user"},
        {"VELMAR_SYNC", "path of the progress-sync helper", "see the sync client", "supervisor"},
        {"VELMAR_NAME_FILE", "file holding the device name for sync", "see the sync client", "supervisor"},
        {"VELMAR_SYNC_ACCOUNT", "sync account file, handed to the sync helper", "not set", "reader, session"},
        {"VELMAR_OPDS_LAYOUT", "layout file, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_CURL", "curl program, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_NAME_FILE", "device name file, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_RESOLVE", "name resolver program, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_CA_BUNDLE", "certificate bundle, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_FEED_MAX", "feed limit, handed to the network helper", "not set", "reader"},
        {"VELMAR_OPDS_FEED_TIMEOUT", "feed time-out in seconds, handed to the network helper", "always set, to \"20\"",
         "reader"},
        {"VELMAR_OPDS_CONNECT_TIMEOUT", "connect time-out in seconds, handed to the network helper",
         "always set, to \"5\"", "reader"},
        {"VELMAR_WEATHER_STATE", "state file, handed to the weather helper", "not set", "session"},
        {"TERM", "terminal type of the terminal's shell", "see the device profile", "session"},
        {"HOME", "home directory of the terminal's shell", "see the device profile", "session"},
        {"PATH", "search path of the terminal's shell", "see the device profile", "session"},
        {"XDG_CONFIG_HOME", "configuration directory of the terminal's shell", "see the device profile", "session"},
        {"ENV", "start-up file of the terminal's shell", "see the device profile", "session"},
    };
    // The caller gets a reference to the one shared list, which is valid until the process tears
    // down its statics; a list that was not static would be gone on return.
    return vars;
}

}  // namespace orvell_platform::env
