/*
 * Puts a titled message page on the window. The three specific notices only choose a title, a
 * return page and their lines, then pass them to show_notice, which joins the lines and hands the
 * text to the window's model.
 */
#include "features/device/notice.h"

#include <QString>

namespace velmar_launcher::features::device {

void show_notice(const ui::MainWindow& w, const std::string& title, ui::Page return_page,
                 const std::vector<std::string>& lines) {
    std::string detail;
    for (const auto& line : lines) {
        // The gap goes in only once there is text, so nothing precedes the first line; an empty
        // list gives an empty detail.
        if (!detail.empty()) detail += "\n\n";
        detail += line;
    }
    const std::string_view back = ui::key(return_page);
    auto batch = w.batch();
    // The open panel is cleared in the same batch as the notice is shown.
    w.set_open_panel({});
    // A string_view need not end in a null byte, so the size is passed along.
    w.model()->fn_show_notice(QString::fromStdString(title), QString::fromStdString(detail),
                              QString::fromUtf8(back.data(), static_cast<qsizetype>(back.size())));
}

void power_off_failed(const ui::MainWindow& w, const std::string& error) {
    show_notice(w, "Power off", ui::Page::Power,
                {"Could not power off: " + error, "The device is still running. You can try again or use Sleep."});
}

void restart_failed(const ui::MainWindow& w, const std::string& error) {
    show_notice(w, "Restart", ui::Page::Power,
                {"Could not restart: " + error, "The device is still running. You can try again or use Power off."});
}

void wifi_power_saving(const ui::MainWindow& w) {
    show_notice(w, "Wi-Fi power saving", ui::Page::Wifi,
                {"Automatic Wi-Fi idle shutoff is not enabled in this development session.",
                 "The Wi-Fi switch works normally. Turning it off also closes the development connection."});
}

}  // namespace velmar_launcher::features::device
