// The two helpers the user turns on and off from the sharing page: Wi-Fi
// book sharing ("slate-share") and the calibre connection
// ("slate-calibre"). The helpers do the network work; a switch remembers
// the pending run, what the helper last said of itself, and what to show.
// The state always follows the helper's status reply, never the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_launcher/helper_text.h"

namespace velmar_launcher {

enum class HelperRequest : std::uint8_t { Status = 0, Start = 1, Stop = 2, None = 255 };

enum class HelperState : std::uint8_t { Unknown = 0, StoppedWifiOff = 1, StoppedWifiOn = 2, Running = 3, Absent = 4 };

enum class ServerState : std::uint8_t { Running = 0, Stopped = 1, Absent = 2 };

struct ShareStatus {
    std::string ip;
    std::string url;
    std::string dir;
    bool wifi_down = true;
    ServerState server = ServerState::Stopped;
    friend bool operator==(const ShareStatus&, const ShareStatus&) = default;
};

struct CalibreStatus {
    std::string note;
    std::string dir;
    bool wifi_down = true;
    ServerState daemon = ServerState::Stopped;
    friend bool operator==(const CalibreStatus&, const CalibreStatus&) = default;
};

ShareStatus parse_share_status(std::string_view standard_output);
CalibreStatus parse_calibre_status(std::string_view standard_output);
std::string share_reply_text(std::string_view standard_output);
std::string calibre_reply_text(std::string_view standard_output);

inline constexpr std::string_view share_prefix = "velmar-share-wifi: ";
inline constexpr std::string_view calibre_prefix = "velmar-calibre: ";
inline constexpr std::string_view share_fallback = "Books could not be shared over Wi-Fi, and nothing said why.";
inline constexpr std::string_view calibre_fallback =
    "The calibre connection could not be changed, and nothing said why.";

class ShareSwitch {
public:
    ShareStatus status;
    std::string message;
    std::string error;
    HelperRequest pending = HelperRequest::None;
    HelperState state = HelperState::Unknown;

    ShareSwitch() = default;
    void set_pending(HelperRequest request);
    bool is_running() const { return state == HelperState::Running; }
    bool can_start() const;
    bool can_stop() const;
    void on_helper_finished(bool success, std::string_view standard_output, std::string_view standard_error);
    // error when there is one, else message.
    const std::string& shown_message() const { return error.empty() ? message : error; }
    std::string address() const;
};

class CalibreSwitch {
public:
    CalibreStatus status;
    std::string message;
    std::string error;
    HelperRequest pending = HelperRequest::None;
    HelperState state = HelperState::Unknown;

    CalibreSwitch() = default;
    void set_pending(HelperRequest request);
    bool is_running() const { return state == HelperState::Running; }
    bool can_start() const;
    bool can_stop() const;
    void on_helper_finished(bool success, std::string_view standard_output, std::string_view standard_error);
    std::string status_text() const;
};

// The sharing page's members of the main window.
struct SharingWindow {
    bool sharing_running = false;
    std::string sharing_address;
    std::vector<std::string> sharing_notes;
    std::string calibre_status;
    std::string sharing_wifi_action;
};

void show_sharing(SharingWindow& window, const ShareSwitch& share);

}  // namespace velmar_launcher
