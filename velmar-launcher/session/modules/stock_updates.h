// The stock-updates switch of the device page ("Block reMarkable OS
// updates") and the session kind the device page shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "machinery/channel.h"

namespace velmar_launcher::modules::stock_updates {

// The switch's members of the main window.
struct StockUpdatesView {
    std::string stock_updates_state;  // "On", "Off" or "Saving…"
    std::string stock_updates_note;
};

inline constexpr const char* kBlockedMarker = "/usr/lib/orvell-stock-updates-blocked";

// Idle, or the one script run in flight, which answers with the note.
class StockUpdates {
public:
    // The first look ("On" while the marker is a regular file) and the
    // note; whether the root has "startup/stock-updates.sh".
    static std::shared_ptr<StockUpdates> wire(const std::filesystem::path& root, StockUpdatesView& view);
    // The switch: "Saving…", then the script with "block" or "allow".
    void toggled(StockUpdatesView& view, bool block);
    // Takes the script's answer without waiting; called on every turn.
    void show(StockUpdatesView& view);

    bool script_present = false;
    std::optional<machinery::Receiver<std::string>> job;
    std::filesystem::path root;
};

bool blocked();

}  // namespace velmar_launcher::modules::stock_updates

namespace velmar_launcher::modules::device {

// The device page's session kind.
struct DeviceView {
    std::string session_kind;
};

// "Temporary trial", "Installed" or "Temporary session", with " · Build N"
// when the build is known.
void session_kind_text(std::optional<std::uint64_t> build, DeviceView& view);

}  // namespace velmar_launcher::modules::device
