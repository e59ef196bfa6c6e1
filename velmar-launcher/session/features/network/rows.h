// The Wi-Fi pages' plain rows, as the feature's view record holds them (the
// window's tables name them for its NetworkRow and SavedNetworkRow lists).
#pragma once

#include <cstdint>
#include <string>

namespace velmar_launcher::features::network {

// A network in reach: signal in bars (0 to 3), its name, and whether it is
// the one in use, saved and secured.
struct WifiRow {
    std::int32_t bars = 0;
    std::string ssid;
    bool in_use = false;
    bool saved = false;
    bool secure = false;
    friend bool operator==(const WifiRow&, const WifiRow&) = default;
};

// A saved connection on the edit page, by its network's name, ticked or not.
struct SavedRow {
    std::string name;
    bool marked = false;
    friend bool operator==(const SavedRow&, const SavedRow&) = default;
};

}  // namespace velmar_launcher::features::network
