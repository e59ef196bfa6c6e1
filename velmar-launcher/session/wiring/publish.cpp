#include "wiring/publish.h"

#include "wiring/window_values.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "modules/network.h"
#include "modules/packages.h"
#include "modules/power.h"
#include "modules/stock_updates.h"
#include "modules/terminal.h"
#include "velmar_launcher/apps_list.h"
#include "velmar_launcher/clock_page.h"
#include "velmar_launcher/home.h"
#include "velmar_launcher/power.h"
#include "modules/view.h"

namespace velmar_launcher::ui {

namespace {

using values::picture;
using values::text;
using values::texts;

BookRow cover_row(const recents::HomeCover& cover) {
    BookRow row;
    row.title = text(cover.title);
    row.subtitle = text(cover.progress);
    row.cover = picture(cover.picture);
    row.has_cover = cover.has_picture;
    row.cover_width = static_cast<float>(cover.width);
    return row;
}

CoverCard card(const home::Card& c) {
    CoverCard out;
    out.cover = picture(c.cover.picture);
    out.has_cover = c.cover.has_picture;
    out.line_one = text(c.cover.title);
    out.line_two = text(c.cover.progress);
    out.cover_width = static_cast<float>(c.width);
    return out;
}

}  // namespace

// ---- the session's modules ------------------------------------------------

void publish(const MainWindow& w, const modules::Navigation& v) {
    auto batch = w.batch();
    w.set_current_page(text(v.current_page));
    w.set_open_panel(text(v.open_panel));
}

void publish(const MainWindow& w, const modules::network::WifiView& v) {
    auto batch = w.batch();
    w.set_wifi_enabled(v.wifi_enabled);
    w.set_wifi_connected(v.wifi_connected);
    w.set_wifi_network_name(text(v.wifi_network_name));
    w.set_wifi_panel_network_name(text(v.wifi_panel_network_name));
    w.set_wifi_signal_bars(v.wifi_signal_bars);
    std::vector<NetworkRow> networks;
    networks.reserve(v.wifi_panel_networks.size());
    for (const auto& n : v.wifi_panel_networks) {
        networks.push_back(NetworkRow{n.bars, text(n.ssid), n.in_use, n.saved, n.secure});
    }
    w.set_wifi_panel_networks(std::move(networks));
    w.set_wifi_busy(v.wifi_busy);
    w.set_wifi_request_active(v.wifi_request_active);
    w.set_wifi_request_shown(v.wifi_request_shown);
    w.set_wifi_joining_saved(v.wifi_joining_saved);
    w.set_wifi_request_target(text(v.wifi_request_target));
    w.set_wifi_status(text(v.wifi_status));
    w.set_wifi_panel_status(text(v.wifi_panel_status));
    w.set_wifi_login_network(text(v.wifi_login_network));
    w.set_wifi_password(text(v.wifi_password));
    w.set_wifi_password_mask(text(v.wifi_password_mask));
    w.set_wifi_login_hidden(v.wifi_login_hidden);
    w.set_wifi_show_password(v.wifi_show_password);
    w.set_wifi_login_message(text(v.wifi_login_message));
    w.set_wifi_idle_off_text(text(v.wifi_idle_off_text));
    // The edit page: the saved networks by name, each with its tick (a
    // missing tick is no tick).
    w.set_wifi_networks(texts(v.wifi_networks));
    std::vector<SavedNetworkRow> saved;
    saved.reserve(v.wifi_networks.size());
    for (std::size_t i = 0; i < v.wifi_networks.size(); ++i) {
        saved.push_back(SavedNetworkRow{text(v.wifi_networks[i]),
                                        i < v.wifi_saved_networks.size() && v.wifi_saved_networks[i]});
    }
    w.set_wifi_saved_networks(std::move(saved));
    w.set_wifi_all_selected(v.wifi_all_selected);
    w.set_wifi_select_label(text(v.wifi_select_label));
}

void publish(const MainWindow& w, const modules::power::PowerView& v) {
    auto batch = w.batch();
    publish(w, static_cast<const velmar_launcher::power::TimeoutsWindow&>(v));
    w.set_low_battery_warning(text(v.low_battery_warning));
}

void publish(const MainWindow& w, const modules::stock_updates::StockUpdatesView& v) {
    auto batch = w.batch();
    w.set_stock_updates_state(text(v.stock_updates_state));
    w.set_stock_updates_note(text(v.stock_updates_note));
}

void publish(const MainWindow& w, const modules::device::DeviceView& v) {
    auto batch = w.batch();
    w.set_session_kind(text(v.session_kind));
}

void publish(const MainWindow& w, const modules::packages::UpdateView& v) {
    auto batch = w.batch();
    w.set_update_message(text(v.update_message));
    w.set_update_title(text(v.update_title));
    w.set_update_detail(text(v.update_detail));
    w.set_update_version_note(text(v.update_version_note));
    w.set_update_current_version(text(v.update_current_version));
    w.set_update_progress_label(text(v.update_progress_label));
    w.set_update_progress_text(text(v.update_progress_text));
    w.set_update_notes(texts(v.update_notes));
    w.set_update_actions(texts(v.update_actions));
    w.set_update_progress(v.update_progress);
    w.set_update_busy(v.update_busy);
    w.set_update_can_install(v.update_can_install);
    w.set_update_already_installed(v.update_already_installed);
}

void publish(const MainWindow& w, const modules::packages::AddAppsView& v) {
    auto batch = w.batch();
    std::vector<PackageRow> rows;
    rows.reserve(v.add_apps_rows.size());
    for (const auto& r : v.add_apps_rows) {
        rows.push_back(PackageRow{text(r.action), text(r.description), text(r.name), text(r.version_line)});
    }
    w.set_add_apps_rows(std::move(rows));
    w.set_add_apps_summary(text(v.add_apps_summary));
    w.set_add_apps_message(text(v.add_apps_message));
    w.set_add_apps_notes(texts(v.add_apps_notes));
    w.set_add_apps_busy(v.add_apps_busy);
    w.set_add_apps_page(v.add_apps_page);
}

void publish(const MainWindow& w, const slate_session::TerminalView& v) {
    auto batch = w.batch();
    w.set_terminal_open(v.terminal_open);
    w.set_terminal_scrolled_back(v.terminal_scrolled_back);
}

// ---- the launcher library's page records ----------------------------------

void publish(const MainWindow& w, const velmar_launcher::power::TimeoutsWindow& v) {
    auto batch = w.batch();
    w.set_sleep_after_text(text(v.sleep_after_text));
    w.set_power_off_after_text(text(v.power_off_after_text));
    w.set_sleep_after_choices(texts(v.sleep_after_choices));
    w.set_power_off_after_choices(texts(v.power_off_after_choices));
    w.set_sleep_after_index(v.sleep_after_index);
    w.set_power_off_after_index(v.power_off_after_index);
    w.set_power_open_choice(text(v.power_open_choice));
    w.set_power_note(text(v.power_note));
}

void publish(const MainWindow& w, const ClockWindow& v) {
    auto batch = w.batch();
    w.set_status_clock_text(text(v.clock_bar_text));
    w.set_clock_date_text(text(v.clock_date_text));
    w.set_clock_time_text(text(v.clock_time_text));
    w.set_zone_offset_text(text(v.clock_offset_text));
    // The zone's name shows on the date and time page and on the set-time
    // page.
    w.set_zone_display_text(text(v.clock_zone_text));
    w.set_time_zone_name(text(v.clock_zone_text));
    w.set_clock_24h(v.clock_24h);
    w.set_clock_message(text(v.clock_message));
    w.set_set_time_pending(v.clock_busy);
    std::vector<ZoneRow> rows;
    rows.reserve(v.time_zone_rows.size());
    for (const auto& r : v.time_zone_rows) rows.push_back(ZoneRow{text(r.title), text(r.detail), r.selected});
    w.set_time_zone_rows(std::move(rows));
    w.set_time_zone_label(text(v.time_zone_title));
    w.set_time_zone_page_text(text(v.time_zone_page_text));
    w.set_time_zone_page_count(v.time_zone_page_count);
    w.set_time_zone_page(v.time_zone_page);
    w.set_date_time_text(text(v.date_time_text));
    w.set_time_hour_text(text(v.set_time_hour_text));
    w.set_time_minute_text(text(v.set_time_minute_text));
}

void publish(const MainWindow& w, const library::AppsListView& v) {
    auto batch = w.batch();
    w.set_apps_category_choices(texts(v.apps_filter_labels));
    w.set_apps_category_index(v.apps_filter_index);
    w.set_apps_sort_label(text(v.apps_sort_label));
    std::vector<AppEntryRecord> rows;
    rows.reserve(v.apps_rows.size());
    for (const auto& r : v.apps_rows) {
        rows.push_back(AppEntryRecord{text(r.blurb), text(std::string(velmar_ui::apps::name(r.category))), text(r.version),
                                      text(r.name), static_cast<int>(r.glyph)});
    }
    w.set_app_rows(std::move(rows));
    w.set_apps_page_count(v.apps_page_count);
    w.set_apps_page(v.apps_page);
    w.set_apps_empty_title(text(v.apps_empty_title));
    w.set_apps_empty_text(text(v.apps_empty_hint));
}

void publish(const MainWindow& w, const home::HomeView& v) {
    auto batch = w.batch();
    std::vector<BookRow> shelf, recent;
    for (const auto& c : v.first_strip) shelf.push_back(cover_row(c));
    for (const auto& c : v.second_strip) recent.push_back(cover_row(c));
    w.set_home_shelf_rows(std::move(shelf));
    w.set_home_book_rows(std::move(recent));
    w.set_home_lists_caption(text(v.count_label));
    w.set_home_books_empty_text(text(v.empty_hint));

    // The carousel's cards: left, centre, right in the record; the window's
    // card 1 is right of the current book, 2 left of it, 3 the book.
    const home::Card* three[3] = {&v.carousel[2], &v.carousel[0], &v.carousel[1]};
    w.set_carousel_card_1(card(*three[0]));
    w.set_carousel_card_2(card(*three[1]));
    w.set_carousel_card_3(card(*three[2]));
    w.set_carousel_card_1_shown(three[0]->shown);
    w.set_carousel_card_2_shown(three[1]->shown);
    w.set_carousel_card_3_shown(three[2]->shown);
    w.set_carousel_card_1_width(static_cast<float>(three[0]->width));
    w.set_carousel_card_2_width(static_cast<float>(three[1]->width));
    w.set_carousel_card_3_width(static_cast<float>(three[2]->width));
    w.set_carousel_card_1_x(static_cast<float>(three[0]->x));
    w.set_carousel_card_2_x(static_cast<float>(three[1]->x));
    w.set_carousel_card_3_x(static_cast<float>(three[2]->x));
    // The wide carousel, far left to far right in the record; the window's
    // cards 1 and 2 are right and left of the book, 3 the book, 4 and 5 the
    // far right and far left. Its centre and inner covers show by the
    // carousel's flags (the same books); wide_card_1_shown and
    // wide_card_2_shown are the far right's and the far left's.
    const home::Card* five[5] = {&v.wide[3], &v.wide[1], &v.wide[2], &v.wide[4], &v.wide[0]};
    w.set_wide_card_1_shown(v.wide[4].shown);
    w.set_wide_card_2_shown(v.wide[0].shown);
    const auto put_wide = [&](int n, const home::Card& c) {
        switch (n) {
        case 1:
            w.set_wide_card_1(card(c)), w.set_wide_card_1_width(static_cast<float>(c.width)),
                w.set_wide_card_1_x(static_cast<float>(c.x));
            break;
        case 2:
            w.set_wide_card_2(card(c)), w.set_wide_card_2_width(static_cast<float>(c.width)),
                w.set_wide_card_2_x(static_cast<float>(c.x));
            break;
        case 3:
            w.set_wide_card_3(card(c)), w.set_wide_card_3_width(static_cast<float>(c.width)),
                w.set_wide_card_3_x(static_cast<float>(c.x));
            break;
        case 4:
            w.set_wide_card_4(card(c)), w.set_wide_card_4_width(static_cast<float>(c.width)),
                w.set_wide_card_4_x(static_cast<float>(c.x));
            break;
        default:
            w.set_wide_card_5(card(c)), w.set_wide_card_5_width(static_cast<float>(c.width)),
                w.set_wide_card_5_x(static_cast<float>(c.x));
            break;
        }
    };
    for (int n = 1; n <= 5; ++n) put_wide(n, *five[n - 1]);

    // The two side cards. Their nine texts, in order: the card's key, its
    // title, the figure, the line under it, the phrases, the note, the
    // figure's label, the caller's own line, and none; their lines are the
    // seven day bars, oldest first, as numbers 0 to 1.
    const auto side = [&](const home::CardSlot& c, bool left) {
        const QString t[9] = {text(c.key),       text(c.title),      text(c.lines.figure),
                              text(c.lines.heading), text(c.lines.line), text(c.lines.note),
                              text(c.lines.label), text(c.lines.detail), QString()};
        QStringList bars;
        for (float b : c.lines.bars) bars << QString::number(static_cast<double>(b));
        if (left) {
            w.set_left_card_kind(static_cast<int>(c.kind));
            w.set_left_card_fraction(c.lines.progress);
            w.set_left_card_lines(bars);
            w.set_left_card_width(static_cast<float>(c.cover_width));
            w.set_left_card_picture(picture(c.cover));
            w.set_left_card_text_1(t[0]), w.set_left_card_text_2(t[1]), w.set_left_card_text_3(t[2]);
            w.set_left_card_text_4(t[3]), w.set_left_card_text_5(t[4]), w.set_left_card_text_6(t[5]);
            w.set_left_card_text_7(t[6]), w.set_left_card_text_8(t[7]), w.set_left_card_text_9(t[8]);
        } else {
            w.set_right_card_kind(static_cast<int>(c.kind));
            w.set_right_card_fraction(c.lines.progress);
            w.set_right_card_lines(bars);
            w.set_right_card_width(static_cast<float>(c.cover_width));
            w.set_right_card_picture(picture(c.cover));
            w.set_right_card_text_1(t[0]), w.set_right_card_text_2(t[1]), w.set_right_card_text_3(t[2]);
            w.set_right_card_text_4(t[3]), w.set_right_card_text_5(t[4]), w.set_right_card_text_6(t[5]);
            w.set_right_card_text_7(t[6]), w.set_right_card_text_8(t[7]), w.set_right_card_text_9(t[8]);
        }
    };
    side(v.left_card, true);
    side(v.right_card, false);
}

}  // namespace velmar_launcher::ui
