// The Wi-Fi pages' view record on the window: each field lands on its row
// (the two lists as their rows, the edit list with its ticks), in one batch,
// and a repeat announces nothing.
#include "features/network/network.h"

#include <QAbstractItemModel>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "window/window_handle.h"
#include "window/window_model.h"

namespace {

namespace nw = velmar_launcher::features::network;
namespace ui = velmar_launcher::ui;
using ui::WindowModel;

QString q(const char* s) { return QString::fromUtf8(s); }

class Handle : public ui::MainWindowBase {
public:
    explicit Handle(WindowModel* m) : ui::MainWindowBase(m) {}
};

nw::WifiView wifi_view() {
    nw::WifiView v;
    v.wifi_enabled = true;
    v.wifi_connected = true;
    v.wifi_network_name = "Garden";
    v.wifi_signal_bars = 2;
    v.wifi_panel_networks = {{3, "Garden", true, true, true}, {1, "Caf\u00e9", false, false, false}};
    v.wifi_busy = true;
    v.wifi_status = "Connecting\u2026";
    v.wifi_networks = {"Garden", "Office", "Home"};
    v.wifi_saved_networks = {{"Garden", false}, {"Office", true}, {"Home", false}};
    v.wifi_select_label = "Select all";
    return v;
}

TEST(WifiView, FieldsLandOnTheirRowsAndTheEditListGetsItsTicks) {
    WindowModel m;
    Handle w(&m);
    wifi_view().apply(w);
    EXPECT_TRUE(m.get_wifi_enabled());
    EXPECT_EQ(m.get_wifi_signal_bars(), 2);
    EXPECT_EQ(m.get_wifi_network_name(), q("Garden"));
    ASSERT_EQ(m.wifi_panel_networks_list().size(), 2u);
    EXPECT_EQ(m.wifi_panel_networks_list()[1], (ui::NetworkRow{1, q("Caf\u00e9"), false, false, false}));
    EXPECT_EQ(m.wifi_saved_networks_list(),
              (std::vector<ui::SavedNetworkRow>{{q("Garden"), false}, {q("Office"), true}, {q("Home"), false}}));
    EXPECT_EQ(w.get_wifi_edit_page_count(), 1);
    EXPECT_EQ(m.get_wifi_select_label(), q("Select all"));
}

TEST(WifiView, AnApplyIsOneBatchAndARepeatAnnouncesNothing) {
    WindowModel m;
    Handle w(&m);
    // A binding that reads two rows sees both new when the first is
    // announced.
    bool busy_seen = false;
    QObject::connect(&m, &WindowModel::wifi_status_changed, [&] { busy_seen = m.get_wifi_busy(); });
    QSignalSpy status(&m, &WindowModel::wifi_status_changed);
    QSignalSpy notes(&m, &WindowModel::wifi_networks_changed);
    QSignalSpy saved_rows(m.get_wifi_saved_networks(), &QAbstractItemModel::dataChanged);
    wifi_view().apply(w);
    EXPECT_TRUE(busy_seen);
    EXPECT_EQ(status.count(), 1);
    ASSERT_EQ(notes.count(), 1);
    wifi_view().apply(w);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(saved_rows.count(), 0);  // the rows are handed over again, and none changed
    // One row that changes is announced alone.
    auto v = wifi_view();
    v.wifi_saved_networks[2].marked = true;
    v.apply(w);
    ASSERT_EQ(saved_rows.count(), 1);
    EXPECT_EQ(saved_rows[0][0].value<QModelIndex>().row(), 2);
}

}  // namespace
