/*
 * Turns the output of the sharing and calibre helpers into switch states and into text for the
 * sharing window. A caller records a run with set_pending and hands its result to
 * on_helper_finished, which passes it to the shared finish template. A status run replaces the
 * record and the state, while a start or stop run only sets a message or an error. The state
 * therefore changes when a later status run reports it, not when a start succeeds.
 */
#include "velmar_launcher/share_switch.h"

#include <vector>

#include "velmar_launcher/log.h"
#include "orvell_platform/text.h"

namespace velmar_launcher {

// Makes a sentence of a helper's text: no network becomes No network. with a full stop, and a text
// that already ends in a stop, exclamation or question mark keeps it. Blank input stays empty
// instead of becoming a lone full stop.
std::string sentence_of(std::string_view text) {
    std::string_view t = orvell_platform::text::trim(text);
    if (t.empty()) return {};
    std::size_t i = 0;
    // Moves i past the first character, which may be several bytes long, so that upper is never
    // given part of one.
    orvell_platform::text::decode_utf8(t, i);
    std::string out = orvell_platform::text::upper(t.substr(0, i));
    out.append(t.substr(i));
    if (!out.ends_with(".") && !out.ends_with("!") && !out.ends_with("?")) out += '.';
    return out;
}

// Takes the last line with something in it, drops the prefix and makes a sentence of the rest.
// With the prefix x: and a blank, the lines trying and x: no route give No route. as the result.
// The fallback is returned as it stands when nothing is left.
std::string helper_error_text(std::string_view err, std::string_view prefix, std::string_view fallback) {
    std::string_view last;
    for (std::size_t i = 0; i <= err.size();) {
        std::size_t nl = err.find('\n', i);
        std::string_view line = err.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        // Blank lines do not replace last, so trailing newlines in the output cannot hide the
        // message.
        if (!orvell_platform::text::trim(line).empty()) last = line;
        if (nl == std::string_view::npos) break;
        i = nl + 1;
    }
    std::string_view t = orvell_platform::text::trim(last);
    if (t.starts_with(prefix)) t = orvell_platform::text::trim(t.substr(prefix.size()));
    // A line of the bare prefix lost its blank to the trim above; it says
    // nothing either.
    else if (t == orvell_platform::text::trim(prefix))
        t = {};
    if (t.empty()) return std::string(fallback);
    return sentence_of(t);
}

namespace {

// The status-line protocol: key, tab, value; "-" stands for the empty text.
struct Lines {
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Splits at the first tab, so further tabs belong to the value. Order and repeated keys are kept.
// Blank lines are skipped silently, while a line with text but no tab is logged and dropped
// without spoiling the others.
Lines status_lines(std::string_view out, std::string_view word) {
    Lines l;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t nl = out.find('\n', i);
        std::string_view line = out.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        // Set before the checks below, because one of them leaves the round early with continue
        // and would otherwise read the same line for ever.
        i = nl == std::string_view::npos ? out.size() : nl + 1;
        if (line.ends_with("\r")) line.remove_suffix(1);
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            if (!orvell_platform::text::trim(line).empty())
                say(std::string(word) + ": status line has no tab in it: " + std::string(line));
            continue;
        }
        std::string value(line.substr(tab + 1));
        if (value == "-") value.clear();
        l.pairs.emplace_back(std::string(line.substr(0, tab)), std::move(value));
    }
    return l;
}

// An unknown word is read as down, so the switch never claims a network that the helper did not
// confirm.
bool wifi_down_of(const std::string& value, std::string_view word) {
    if (value == "up") return false;
    if (value == "down") return true;
    say(std::string(word) + ": wifi says " + value + ", which is not up or down - reading it as down");
    return true;
}

ServerState service_of(const std::string& value, std::string_view what) {
    if (value == "running") return ServerState::Running;
    if (value == "stopped") return ServerState::Stopped;
    if (value == "absent") return ServerState::Absent;
    say(std::string(what) + " says " + value +
        ", which is not one of running, stopped, absent - reading it as stopped");
    return ServerState::Stopped;
}

// Wi-Fi matters only for a stopped service; a running or absent one keeps its state whatever the
// network does.
HelperState state_of(ServerState service, bool wifi_down) {
    switch (service) {
        case ServerState::Running:
            return HelperState::Running;
        case ServerState::Absent:
            return HelperState::Absent;
        default:
            return wifi_down ? HelperState::StoppedWifiOff : HelperState::StoppedWifiOn;
    }
}

// Start and stop replies are taken from the first line with text, unlike errors, which
// helper_error_text takes from the last.
std::string first_line_sentence(std::string_view out) {
    for (std::size_t i = 0; i < out.size();) {
        std::size_t nl = out.find('\n', i);
        std::string_view line = out.substr(i, nl == std::string_view::npos ? std::string_view::npos : nl - i);
        if (!orvell_platform::text::trim(line).empty()) return sentence_of(line);
        if (nl == std::string_view::npos) break;
        i = nl + 1;
    }
    return {};
}

// Rests on the numeric values of HelperState: the states that can_start accepts must stay at 0 to
// 2. Reordering the enumerators would change this test without a build error.
bool below_running(HelperState s) { return static_cast<std::uint8_t>(s) <= 2; }

// The shared take of a finished run; Status is the switch's status record,
// reply the switch's reading of a start or stop run's output.
template <class Switch, class Parse>
void finish(Switch& sw, bool success, std::string_view out, std::string_view err, std::string_view word,
            std::string_view prefix, std::string_view fallback, Parse parse, std::string (*reply)(std::string_view)) {
    HelperRequest was = sw.pending;
    // Cleared before the outcome is looked at, so no path, failures included, leaves the switch
    // waiting for a run that has ended.
    sw.pending = HelperRequest::None;
    switch (was) {
        case HelperRequest::Status:
            if (success) {
                auto [record, next] = parse(out);
                // A new state makes the last start or stop reply out of date. While the state
                // stays the same, the reply outlives repeated status runs. The comparison must
                // come before sw.state is overwritten.
                if (next != sw.state) sw.message.clear();
                sw.status = std::move(record);
                sw.state = next;
            } else {
                sw.error = helper_error_text(err, prefix, fallback);
                // After a failed status run nothing is known, so the old record goes too. The
                // state drops to StoppedWifiOff, and address() then gives an empty text.
                sw.status = {};
                sw.state = HelperState::StoppedWifiOff;
                sw.message.clear();
            }
            break;
        case HelperRequest::Start:
        case HelperRequest::Stop:
            if (success)
                sw.message = reply(out);
            else
                sw.error = helper_error_text(err, prefix, fallback);
            break;
        case HelperRequest::None:
            say(std::string(word) + ": a helper finished that nothing had started");
            break;
    }
}

}  // namespace

// Keys may come in any order, and for a repeated key the last value wins. A key that is not sent
// leaves its field at the default, and an unknown key is logged and skipped.
ShareStatus parse_share_status(std::string_view out) {
    ShareStatus s;
    for (auto& [key, value] : status_lines(out, "share").pairs) {
        if (key == "ip")
            s.ip = value;
        else if (key == "url")
            s.url = value;
        else if (key == "dir")
            s.dir = value;
        else if (key == "wifi")
            s.wifi_down = wifi_down_of(value, "share");
        else if (key == "server")
            s.server = service_of(value, "share: server");
        else
            say("share: status says " + key + ", which is not a key");
    }
    return s;
}

CalibreStatus parse_calibre_status(std::string_view out) {
    CalibreStatus s;
    for (auto& [key, value] : status_lines(out, "calibre").pairs) {
        if (key == "note")
            s.note = value;
        else if (key == "dir")
            s.dir = value;
        else if (key == "wifi")
            s.wifi_down = wifi_down_of(value, "calibre");
        else if (key == "daemon")
            s.daemon = service_of(value, "calibre: daemon");
        else
            say("calibre: status says " + key + ", which is not a key");
    }
    return s;
}

std::string share_reply_text(std::string_view out) { return first_line_sentence(out); }
std::string calibre_reply_text(std::string_view out) { return first_line_sentence(out); }

void ShareSwitch::set_pending(HelperRequest request) {
    pending = request;
    // A new start or stop clears the old error, but a status run does not; otherwise a routine
    // status check would wipe the reason for a failed start.
    if (request != HelperRequest::Status) error.clear();
}
// Only a start already under way blocks another one; a pending status run does not, so the button
// stays usable during it.
bool ShareSwitch::can_start() const { return below_running(state) && pending != HelperRequest::Start; }
bool ShareSwitch::can_stop() const { return state == HelperState::Running && pending != HelperRequest::Stop; }

void ShareSwitch::on_helper_finished(bool success, std::string_view out, std::string_view err) {
    finish(
        *this, success, out, err, "share", share_prefix, share_fallback,
        [](std::string_view o) {
            ShareStatus s = parse_share_status(o);
            // Must be read before the record is moved into the pair on the next line.
            HelperState st = state_of(s.server, s.wifi_down);
            return std::make_pair(std::move(s), st);
        },
        share_reply_text);
}

// The record may still hold a url when the server is stopped, so it is given out only while
// running.
std::string ShareSwitch::address() const { return is_running() ? status.url : std::string(); }

void CalibreSwitch::set_pending(HelperRequest request) {
    pending = request;
    if (request != HelperRequest::Status) error.clear();
}
bool CalibreSwitch::can_start() const { return below_running(state) && pending != HelperRequest::Start; }
bool CalibreSwitch::can_stop() const { return state == HelperState::Running && pending != HelperRequest::Stop; }

void CalibreSwitch::on_helper_finished(bool success, std::string_view out, std::string_view err) {
    finish(
        *this, success, out, err, "calibre", calibre_prefix, calibre_fallback,
        [](std::string_view o) {
            CalibreStatus s = parse_calibre_status(o);
            // Worked out before the move below, which would leave the record's contents
            // unspecified.
            HelperState st = state_of(s.daemon, s.wifi_down);
            return std::make_pair(std::move(s), st);
        },
        calibre_reply_text);
}

// The first text that applies wins: an error, then the notice that the device lacks the service,
// then the note of a running daemon. The last start or stop reply is shown when none of these has
// anything to say.
std::string CalibreSwitch::status_text() const {
    if (!error.empty()) return error;
    if (state == HelperState::Absent)
        return "This device cannot connect to calibre wirelessly. Books can still arrive over the cable, from Connect "
               "to computer.";
    if (state == HelperState::Running && !status.note.empty()) return status.note;
    return message;
}

void show_sharing(SharingWindow& w, const ShareSwitch& share) {
    w.sharing_running = share.is_running();
    w.sharing_address = share.address();
    switch (share.state) {
        case HelperState::StoppedWifiOff:
            w.sharing_notes = {
                "Wi-Fi is off, so this device has no address to give you. Turn Wi-Fi on and join a network first."};
            break;
        case HelperState::Running:
            w.sharing_notes = {
                "Open that address in a browser on the same network and drag your books into the page.",
                "Or add it as a network drive: in Finder, Go then Connect to Server; in Windows, Map network drive."};
            break;
        case HelperState::Absent:
            break;  // the sharing page writes its own line
        default:
            w.sharing_notes.clear();
    }
    w.calibre_status = share.shown_message();
    w.sharing_wifi_action = share.state == HelperState::StoppedWifiOff ? "Open" : "";
}

}  // namespace velmar_launcher
