// The kernel wake lock the bridge holds while a frame is on its way, so the
// device does not suspend half way through a panel update. The folder of
// the kernel's wake_lock and wake_unlock files comes from
// ORVELL_KERNEL_WAKE_LOCK (read once); without it nothing is written.
#pragma once

#include <optional>
#include <string>

namespace panel_bridge {

class BridgeWakeLock {
public:
    // Reads ORVELL_KERNEL_WAKE_LOCK.
    BridgeWakeLock();
    explicit BridgeWakeLock(std::optional<std::string> folder) : folder_(std::move(folder)) {}

    // "orvell-panel-bridge 30000000000" into wake_lock: held for at most 30 s
    // should the release never come.
    void take() const;
    // "orvell-panel-bridge" into wake_unlock.
    void release() const;

private:
    void write_to(const char* file, const std::string& text) const;
    std::optional<std::string> folder_;
};

}  // namespace panel_bridge
