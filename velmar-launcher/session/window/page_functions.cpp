// The root's page functions: every way the window itself moves between pages.
#include "window/pages.h"
#include "window/window_model.h"

namespace velmar_launcher::ui {

namespace {

// The page a key names, None for a key no row has.
Page page_of(const QString& key) { return page_named(key.toStdString()); }

QString key_text(Page page) {
    const std::string_view k = key(page);
    return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size()));
}

}  // namespace

void WindowModel::fn_show_page(const QString& key) { set_current_page(key); }

void WindowModel::fn_open_panel(const QString& key) { set_open_panel(key); }

void WindowModel::fn_open_page(const QString& key) {
    begin_batch();
    if (page_of(key) == Page::WeatherSetup) set_weather_return_page(current_page_);
    clear_on_page_open();
    set_current_page(key);
    end_batch();
}

bool WindowModel::fn_close_popup() {
    // The popups over a page, topmost first (the slots' order, their rows'
    // popup= ranks): the open one is cancelled as its own cancel control
    // would, so the session's state follows, and its property is cleared here
    // too, so it closes also where no handler answers. A quick panel is not
    // one of them: it stays open over a page reached by a back control.
    begin_batch();
    const bool closed = close_topmost_popup();
    end_batch();
    return closed;
}

void WindowModel::fn_show_notice(const QString& title, const QString& detail, const QString& return_page) {
    begin_batch();
    set_device_notice_title(title);
    set_device_notice_detail(detail);
    set_device_notice_return_page(return_page);
    set_current_page(key_text(Page::DeviceNotice));
    end_batch();
}

void WindowModel::fn_select_page(const QString& key) {
    // A back control first closes what lies open over its page.
    if (fn_close_popup()) return;
    if (setup_step_ >= 0) {
        // A back control during the first-run setup steps the setup back;
        // moving on is the setup's own buttons' work.
        callbacks_.setup_back();
        return;
    }
    set_current_page(key);
}

void WindowModel::fn_page_opened(const QString& key, int page) {
    // The pages whose data is read when they open (their rows' open=): their
    // callback's handler refreshes it and shows the page (under the key it
    // chooses).
    const Page shown = page_of(key);
    begin_batch();
    clear_on_page_open();
    if (shown == Page::Power) {
        set_power_open_choice({});
        set_power_page(page);
    } else if (shown == Page::Device) {
        set_device_page(page);
    }
    if (load_on_opening(shown)) {
        end_batch();
        return;
    }
    if (shown == Page::WeatherSetup) set_weather_return_page(key_text(Page::Appearance));
    set_current_page(key);
    end_batch();
}

}  // namespace velmar_launcher::ui
