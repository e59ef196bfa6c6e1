// InnerMainWindow: the root of the session's window, WindowSize.width x 1680
// logical pixels (the panel shows it scaled, 1404 / WindowSize.width on the
// reMarkables).
//
// Everything it shows comes from `win` (the window's properties,
// WindowModel); everything the user does leaves through `win.raise` (the
// callbacks), the root's page functions (`win.fn_show_page(Pages.<name>)`:
// QML never writes the page keys) or a write of a property tied to a
// control. It reacts to no gesture itself: page turns, swipes and keys are
// the session loop's.
//
// Its children are 67 slots (RootSlot), each existing only while its
// condition holds, drawn in this order (a later one lies above and takes a
// touch first): the pages by `current_page` (one key each, compared whole
// and case by case: a key no page has shows none, the chrome stays), the
// sleep and hand-over covers, the status bar, the setup's buttons, the
// navigation bar, the pen ring, the message line's three parts, the quick
// panels by `open_panel`, the sheets and dialogs by their own properties,
// the keyboard while a text field has the focus, and the message dialog
// over everything. Slot n of the 67, counted from 0, has index n + 1.
// Between slots 2 and 3 stand the measuring texts, whose widths size the
// header buttons and the apps page's tabs.
//
// The chrome by page and setup step:
//   an ordinary page   status bar, navigation bar (the setup's buttons
//                      instead while the setup runs), pen ring
//   sleep, hand-over   nothing (the setup's buttons while the setup runs)
//   lock               nothing at all
//
// While the PIN lock screen shows, no panel, sheet, dialog or keyboard
// exists, whatever their properties hold: nothing may lie over the lock
// with a way past it (the message line, which takes no touch, still shows). They come back with their properties when the lock
// is left.
//
// A feature's slot is a file in its feature's folder (`HomePageSlot`,
// `WifiPanelSlot`, ...): its name, its condition and its page's bindings,
// over the window it is given (`win`) and, where its condition or its page
// needs them, the lock flag and the library header's measured buttons. This
// file only places them, in drawing order, by their index; the slots it
// still holds itself are the window's own: the return page, the covers, the
// chrome, the message line and the message dialog. A slot's component
// reaches `root.win` (`slot.win` in a slot's file) across the component's
// edge, a lookup qmllint does not follow; those lines say so to it.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: root
    objectName: "InnerMainWindow"

    required property WindowModel win

    // The chrome hides on these pages; the overlays on the lock.
    readonly property bool locked: root.win.current_page === Pages.lock
    readonly property bool chrome_key: root.locked || root.win.current_page === Pages.sleep
                                       || root.win.current_page === Pages.handover

    width: WindowSize.width
    height: 1680
    color: Style.ground

    // A panel taller than the window shows the window's own colour below it.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "color"
        value: root.color
    }

    // ---- slots 1 and 2 --------------------------------------------------------
    HomePageSlot { index: 1; win: root.win }
    AppsPageSlot { index: 2; win: root.win }

    // ---- the measuring texts: never seen (two window widths to the left) ----
    Text {
        id: filter_text
        objectName: "MeasureFilter"
        x: -2528; y: 0
        text: "Filter: " + root.win.library_filter_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
    }
    Text {
        id: library_sort_text
        objectName: "MeasureLibrarySort"
        x: -2528; y: 0
        text: "Sort: " + root.win.library_sort_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
    }
    Text {
        id: all_text
        x: -2528; y: 0
        text: "All"
        font: Fonts.font("Noto Sans Bold", 32)
    }
    Text {
        id: reading_text
        x: -2528; y: 0
        text: "Reading"
        font: Fonts.font("Noto Sans Bold", 32)
    }
    Text {
        id: tools_text
        x: -2528; y: 0
        text: "Tools"
        font: Fonts.font("Noto Sans Bold", 32)
    }
    Text {
        id: games_text
        x: -2528; y: 0
        text: "Games"
        font: Fonts.font("Noto Sans Bold", 32)
    }
    Text {
        id: apps_sort_text
        objectName: "MeasureAppsSort"
        x: -2528; y: 0
        text: "Sort: " + root.win.apps_sort_label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif Italic", 36)
    }
    // A header button is its label and 97 more: 25 + 27 + 19 + 26 of
    // padding, glyph and gaps. The library's Sort stands 9 after its Filter,
    // or at 67 without one; a header menu's toggle carries its button's x
    // and width, which place the menu.
    readonly property real library_filter_button_width: filter_text.implicitWidth + 97
    readonly property real library_sort_button_width: library_sort_text.implicitWidth + 97
    readonly property real library_sort_button_x: root.win.library_filter_label === "" ? 67
                                                  : root.library_filter_button_width + 67 + 9
    Binding {
        target: root.win
        property: "sort_button_width"
        value: apps_sort_text.implicitWidth + 97
    }
    // The apps page's tab edges: each tab starts 42 after the label before
    // it; a category the choices leave empty takes no room.
    Binding {
        target: root.win
        property: "apps_tab_edges"
        value: {
            const choices = root.win.apps_category_choices;
            const shown = (i) => i < choices.length && choices[i] !== "";
            const x0 = Style.stops.length > 0 ? Style.stops[0] : 0;
            const x1 = x0 + all_text.implicitWidth + 42;
            const x2 = shown(1) ? x1 + reading_text.implicitWidth + 42 : x1;
            const x3 = shown(2) ? x2 + tools_text.implicitWidth + 42 : x2;
            const x4 = shown(3) ? x3 + games_text.implicitWidth + 42 : x3;
            return [x0, x1, x2, x3, x4];
        }
    }

    // ---- slots 3 to 44: the pages and the two covers ---------------------------
    LibraryPageSlot {
        index: 3; win: root.win
        library_filter_button_width: root.library_filter_button_width
        library_sort_button_width: root.library_sort_button_width
        library_sort_button_x: root.library_sort_button_x
    }
    GetBooksPageSlot { index: 4; win: root.win }
    ManagePageSlot { index: 5; win: root.win }
    DeviceNoticePageSlot { index: 6; win: root.win }
    SettingsPageSlot { index: 7; win: root.win }
    CloudFolderPageSlot { index: 8; win: root.win }
    FrontlightPageSlot { index: 9; win: root.win }
    NaturalLightPageSlot { index: 10; win: root.win }
    LockPageSlot { index: 11; win: root.win }
    WelcomePageSlot { index: 12; win: root.win }
    SetupLayoutPageSlot { index: 13; win: root.win }
    AddBooksPageSlot { index: 14; win: root.win }
    WifiPageSlot { index: 15; win: root.win }
    WifiJoinPageSlot { index: 16; win: root.win }
    WifiEditPageSlot { index: 17; win: root.win }
    WifiLoginPageSlot { index: 18; win: root.win }
    TimePageSlot { index: 19; win: root.win }
    TimeZonePageSlot { index: 20; win: root.win }
    SetTimePageSlot { index: 21; win: root.win }
    SearchPageSlot { index: 22; win: root.win }
    UpdatePageSlot { index: 23; win: root.win }
    AddAppsPageSlot { index: 24; win: root.win }
    BluetoothPageSlot { index: 25; win: root.win }
    PowerPageSlot { index: 26; win: root.win }
    SleepAppearancePageSlot { index: 27; win: root.win }
    AppearancePageSlot { index: 28; win: root.win }
    DeviceInfoPageSlot { index: 29; win: root.win }
    RootSlot {
        index: 30; name: "ReturnPage"
        active: root.win.current_page === Pages.return_to_stock
        // qmllint disable unqualified
        sourceComponent: Component {
            ReturnPage {
                return_happens: root.win.return_what_happens
                return_put_back: root.win.return_putting_back
                return_note: root.win.return_note
                return_hint: root.win.return_detail
                return_primary_label: root.win.return_primary_label
                return_secondary_label: root.win.return_secondary_label
                return_close_label: root.win.return_back_label
                // Back and the close button go to the device page; the two
                // buttons reach callbacks nothing answers yet.
                onBack: root.win.fn_show_page(Pages.device)
                onPrimary: root.win.raise.return_primary()
                onSecondary: root.win.raise.return_secondary()
            }
        }
        // qmllint enable unqualified
    }
    AccountsPageSlot { index: 31; win: root.win }
    TransferPageSlot { index: 32; win: root.win }
    DeveloperAccessPageSlot { index: 33; win: root.win }
    ConnectComputerPageSlot { index: 34; win: root.win }
    ProgressSyncPageSlot { index: 35; win: root.win }
    WifiSharePageSlot { index: 36; win: root.win }
    UsbSharePageSlot { index: 37; win: root.win }
    AboutPageSlot { index: 38; win: root.win }
    LanguagePageSlot { index: 39; win: root.win }
    WeatherPageSlot { index: 40; win: root.win }
    WeatherSetupPageSlot { index: 41; win: root.win }
    TerminalPageSlot { index: 42; win: root.win }
    RootSlot {
        index: 43; name: "SleepBlank"
        active: root.win.current_page === Pages.sleep
        sourceComponent: Component { SleepBlank { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 44; name: "HandoverScreen"
        active: root.win.current_page === Pages.handover
        sourceComponent: Component { HandoverScreen { win: root.win } } // qmllint disable unqualified
    }

    // ---- slots 45 to 48: the chrome around the page ----------------------------
    RootSlot {
        index: 45; name: "StatusBar"
        active: !root.chrome_key
        // qmllint disable unqualified
        sourceComponent: Component {
            StatusBar {
                battery_percent: root.win.battery_percent
                battery_status: root.win.battery_status
                show_battery_percentage: root.win.show_battery_percentage
                status_bar_items: root.win.status_bar_items
                has_bluetooth: root.win.has_bluetooth
                has_frontlight: root.win.has_frontlight
                wifi_enabled: root.win.wifi_enabled
                wifi_connected: root.win.wifi_connected
                wifi_signal_bars: root.win.wifi_signal_bars
                wifi_request_active: root.win.wifi_request_active
                status_clock_text: root.win.status_clock_text
                bluetooth_on: root.win.bluetooth_on
                bluetooth_connected: root.win.bluetooth_connected
                sync_badge: root.win.sync_badge
                // Its taps open the quick panels ("wifi", "batt", "light",
                // "bt"); "find" reaches open_search and "sync" open_update,
                // leaving the panel alone. While a panel is open its
                // backdrop lies over the bar, so a tap only closes it.
                onIcon_tapped: (key) => {
                    if (key === "find") root.win.raise.open_search();
                    else if (key === "sync") root.win.raise.open_update();
                    else root.win.fn_open_panel(key);
                }
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 46; name: "SetupFooter"
        active: root.win.setup_step >= 0 && !root.locked
        // Skip reaches setup_skip, continue setup_next (the step forward).
        // qmllint disable unqualified
        sourceComponent: Component {
            SetupFooter {
                skip_label: root.win.setup_skip_label
                continue_label: root.win.setup_next_label
                onSkip_tapped: root.win.raise.setup_skip()
                onContinue_tapped: root.win.raise.setup_next()
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 47; name: "NavBar"
        active: !root.chrome_key && root.win.setup_step < 0
        // qmllint disable unqualified
        sourceComponent: Component {
            NavBar {
                // The current entry follows the page: Home for "home" and
                // "weather"; My Library for "library", "manage", and
                // "get-books" reached from the library; My Apps for "apps",
                // "terminal", and "device-notice" reached from the apps;
                // Settings for every other page.
                selected_key: {
                    const page = root.win.current_page;
                    if (page === Pages.home || page === Pages.weather) return Pages.home;
                    if (page === Pages.library || page === Pages.manage
                        || (page === Pages.get_books && root.win.get_books_return_page === Pages.library))
                        return Pages.library;
                    if (page === Pages.apps || page === Pages.terminal
                        || (page === Pages.device_notice && root.win.device_notice_return_page === Pages.apps))
                        return Pages.apps;
                    return Pages.settings;
                }
                // An entry opens its page, closing any quick panel.
                onEntry_chosen: (key) => root.win.fn_open_page(key)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 48; name: "PenRing"
        active: root.win.pen_known && !root.chrome_key
        sourceComponent: Component { PenBatteryRing { win: root.win } } // qmllint disable unqualified
    }


    // ---- slots 49 to 51: the message line over the page, in three parts ------
    RootSlot {
        index: 49; name: "MessageLineBand"
        active: root.win.message_text !== ""
        sourceComponent: Component { MessageLine { win: root.win; part: 0 } } // qmllint disable unqualified
    }
    RootSlot {
        index: 50; name: "MessageLineRule"
        active: root.win.message_text !== ""
        sourceComponent: Component { MessageLine { win: root.win; part: 1 } } // qmllint disable unqualified
    }
    RootSlot {
        index: 51; name: "MessageLineText"
        active: root.win.message_text !== ""
        sourceComponent: Component { MessageLine { win: root.win; part: 2 } } // qmllint disable unqualified
    }

    // ---- slots 52 to 67: quick panels, sheets, dialogs, the keyboard -----------
    LightPanelSlot {
        index: 52; win: root.win
        locked: root.locked
    }
    WifiPanelSlot {
        index: 53; win: root.win
        locked: root.locked
    }
    BluetoothPanelSlot {
        index: 54; win: root.win
        locked: root.locked
    }
    BatteryPanelSlot {
        index: 55; win: root.win
        locked: root.locked
    }
    AppDetailsSheetSlot {
        index: 56; win: root.win
        locked: root.locked
    }
    BookDetailsSheetSlot {
        index: 57; win: root.win
        locked: root.locked
    }
    CollectionChooserSheetSlot {
        index: 58; win: root.win
        locked: root.locked
    }
    BookDeleteDialogSlot {
        index: 59; win: root.win
        locked: root.locked
    }
    CollectionNameDialogSlot {
        index: 60; win: root.win
        locked: root.locked
    }
    PlaceEntryDialogSlot {
        index: 61; win: root.win
        locked: root.locked
    }
    CatalogueFormDialogSlot {
        index: 62; win: root.win
        locked: root.locked
    }
    CloudFolderDialogSlot {
        index: 63; win: root.win
        locked: root.locked
    }
    BluetoothNameDialogSlot {
        index: 64; win: root.win
        locked: root.locked
    }
    SyncFormDialogSlot {
        index: 65; win: root.win
        locked: root.locked
    }
    ScreenKeyboardSlot {
        index: 66; win: root.win
        locked: root.locked
    }
    RootSlot {
        index: 67; name: "MessageDialog"
        active: root.win.message_dialog_open && !root.locked
        sourceComponent: Component { MessageDialog { win: root.win } } // qmllint disable unqualified
    }
}
