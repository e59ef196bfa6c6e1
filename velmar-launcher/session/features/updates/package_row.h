// An app package as the Add apps page lists it: the action its row offers
// ("Verify", "Install", "Installed", "Working"), its description, its name
// and "{version} · Build {build}". A plain row of the feature's view record.
#pragma once

#include <string>

namespace velmar_launcher::features::updates {

struct AddAppsRow {
    std::string action;
    std::string description;
    std::string name;
    std::string version_line;
    friend bool operator==(const AddAppsRow&, const AddAppsRow&) = default;
};

}  // namespace velmar_launcher::features::updates
