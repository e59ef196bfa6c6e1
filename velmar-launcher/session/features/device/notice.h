// The device notice page ("device-notice"): a title, the lines of what
// happened a blank line apart, and the page back returns to ("power",
// "wifi", ...). Showing it closes any quick panel.
//
//     features::device::show_notice(window, "Restart", ui::Page::Power, {"Could not restart: ..."});
#pragma once

#include <string>
#include <vector>

#include "window/main_window.h"

namespace velmar_launcher::features::device {

void show_notice(const ui::MainWindow& window, const std::string& title, ui::Page return_page,
                 const std::vector<std::string>& lines);

// The power page's notices when the device would not power off or restart.
void power_off_failed(const ui::MainWindow& window, const std::string& error);
void restart_failed(const ui::MainWindow& window, const std::string& error);

// The Wi-Fi page's notice about the radio's idle shut-off.
void wifi_power_saving(const ui::MainWindow& window);

}  // namespace velmar_launcher::features::device
