// The switch of the update page that blocks the stock system's updates
// ("Block reMarkable OS updates"), offered where the root has the script
// "startup/stock-updates.sh": the system's marker says whether they are
// blocked; the script, run on a worker, blocks or allows them and answers
// with the note.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "machinery/channel.h"
#include "views/updates_view.h"

namespace velmar_launcher::features::updates {

inline constexpr const char* kBlockedMarker = "/usr/lib/orvell-stock-updates-blocked";

// Idle, or the one script run in flight, which answers with the note.
class StockUpdates {
public:
    // The first look ("On" while the marker is a regular file), the note,
    // and whether the root has the script (the switch is offered then).
    static std::shared_ptr<StockUpdates> load(const std::filesystem::path& root, ui::UpdatesView& view);
    // The switch: "Saving…", then the script with "block" or "allow".
    // Nothing while a run is in flight.
    void toggled(ui::UpdatesView& view, bool block);
    // Takes the script's answer without waiting; called on every turn.
    void show(ui::UpdatesView& view);

    bool script_present = false;
    std::optional<machinery::Receiver<std::string>> job;
    std::filesystem::path root;
};

// Whether the marker is a regular file.
bool stock_updates_blocked();

}  // namespace velmar_launcher::features::updates
