// InnerMainWindow: the root of the session's window, 1264 x 1680 logical
// pixels (the panel shows it scaled, 1404 / 1264 on the reMarkables).
//
// Everything it shows comes from `win` (the window's properties,
// WindowModel); everything the user does leaves through `win.raise` (the
// callbacks) or a write of a property tied to a control. It reacts to no
// gesture itself: page turns, swipes and keys are the session loop's.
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
// A slot's component reaches `root.win` across the component's edge, a
// lookup qmllint does not follow; those lines say so to it.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: root
    objectName: "InnerMainWindow"

    required property WindowModel win

    // The chrome hides on these pages; the overlays on the lock.
    readonly property bool locked: root.win.current_page === "lock"
    readonly property bool chrome_key: root.locked || root.win.current_page === "sleep"
                                       || root.win.current_page === "handover"

    width: 1264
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
    RootSlot {
        index: 1; name: "HomePage"
        active: root.win.current_page === "home"
        sourceComponent: Component { HomeHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 2; name: "AppsPage"
        active: root.win.current_page === "apps"
        sourceComponent: Component { AppsHost { win: root.win } } // qmllint disable unqualified
    }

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
    // padding, glyph and gaps.
    Binding {
        target: root.win
        property: "library_filter_button_width"
        value: filter_text.implicitWidth + 97
    }
    Binding {
        target: root.win
        property: "library_sort_button_width"
        value: library_sort_text.implicitWidth + 97
    }
    Binding {
        target: root.win
        property: "library_sort_button_x"
        value: root.win.library_filter_label === "" ? 67 : filter_text.implicitWidth + 97 + 67 + 9
    }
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
    RootSlot {
        index: 3; name: "LibraryPage"
        active: root.win.current_page === "library"
        sourceComponent: Component { LibraryHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 4; name: "GetBooksPage"
        active: root.win.current_page === "get-books"
        sourceComponent: Component { GetBooksHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 5; name: "ManagePage"
        active: root.win.current_page === "manage"
        sourceComponent: Component { ManageBooksHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 6; name: "DeviceNoticePage"
        active: root.win.current_page === "device-notice"
        // qmllint disable unqualified
        sourceComponent: Component {
            // Back returns to the page the notice belongs to, else to the
            // settings, never to a blank window.
            DeviceNoticePage {
                title: root.win.device_notice_title
                detail: root.win.device_notice_detail
                onBack: root.win.current_page = root.win.device_notice_text !== "" ? root.win.device_notice_text : "settings"
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 7; name: "SettingsPage"
        active: root.win.current_page === "settings"
        sourceComponent: Component { SettingsHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 8; name: "CloudFolderPage"
        active: root.win.current_page === "cloud"
        // qmllint disable unqualified
        sourceComponent: Component {
            CloudFolderPage {
                account: root.win.cloud_account_text
                syncing: root.win.cloud_syncing
                folder: root.win.cloud_folder_text
                hint: root.win.cloud_hint
                status: root.win.cloud_status_text
                auto_sync: root.win.cloud_auto_sync
                onBack: root.win.current_page = "settings"
                onAction: (key) => root.win.raise.cloud_action(key)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 9; name: "FrontlightPage"
        active: root.win.current_page === "frontlight"
        sourceComponent: Component { FrontlightHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 10; name: "NaturalLightPage"
        active: root.win.current_page === "natural"
        sourceComponent: Component { NaturalLightHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 11; name: "LockPage"
        active: root.win.current_page === "lock"
        sourceComponent: Component { LockHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 12; name: "WelcomePage"
        active: root.win.current_page === "welcome"
        sourceComponent: Component { WelcomeStep {} }
    }
    RootSlot {
        index: 13; name: "SetupLayoutPage"
        active: root.win.current_page === "setup-layout"
        sourceComponent: Component { SetupLayoutHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 14; name: "AddBooksPage"
        active: root.win.current_page === "add-books"
        sourceComponent: Component { AddBooksStep {} }
    }
    RootSlot {
        index: 15; name: "WifiPage"
        active: root.win.current_page === "wifi"
        // qmllint disable unqualified
        sourceComponent: Component {
            WifiPage {
                wifi_enabled: root.win.wifi_enabled
                connected: root.win.wifi_connected
                network_name: root.win.wifi_network_name
                status: root.win.wifi_status
                idle_off_text: root.win.wifi_idle_off_text
                notes: root.win.wifi_notes
                onBack: root.win.fn_select_page("settings")
                onSwitch_toggled: (on) => root.win.raise.wifi_toggled(on)
                onIdle_off_tapped: root.win.raise.open_wifi_power_saving()
                onOpen_available: root.win.raise.open_wifi_join()
                onOpen_saved: root.win.raise.open_wifi_edit()
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 16; name: "WifiJoinPage"
        active: root.win.current_page === "wifi-join"
        // qmllint disable unqualified
        sourceComponent: Component {
            WifiNetworksPage {
                networks: root.win.wifi_panel_networks
                busy: root.win.wifi_busy
                joining_saved: root.win.wifi_joining_saved
                request_target: root.win.wifi_request_target
                status: root.win.wifi_status
                page: root.win.wifi_join_page
                onBack: root.win.current_page = "wifi"
                onRescan: root.win.raise.wifi_scan()
                onAdd_network: root.win.raise.wifi_join_other()
                onNetwork_tapped: (row) => root.win.raise.wifi_network_chosen(row)
                onPaged: (n) => root.win.raise.wifi_join_paged(n)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 17; name: "WifiEditPage"
        active: root.win.current_page === "wifi-edit"
        // qmllint disable unqualified
        sourceComponent: Component {
            WifiEditPage {
                networks: root.win.wifi_networks
                saved_networks: root.win.wifi_saved_networks
                wifi_all_selected: root.win.wifi_all_selected
                wifi_select_label: root.win.wifi_select_label
                wifi_panel_status: root.win.wifi_panel_status
                page: root.win.wifi_edit_page
                onBack: root.win.current_page = "wifi"
                onSelect_all_clicked: root.win.raise.wifi_select_all()
                onSaved_tapped: (row) => root.win.raise.wifi_saved_toggled(row)
                onForget_clicked: root.win.raise.wifi_marked_confirmed()
                onPaged: (n) => root.win.raise.wifi_edit_paged(n)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 18; name: "WifiLoginPage"
        active: root.win.current_page === "wifi-login"
        // qmllint disable unqualified
        sourceComponent: Component {
            WifiLoginPage {
                manual: root.win.wifi_login_hidden
                network: root.win.wifi_login_network
                password: root.win.wifi_password
                wifi_request_shown: root.win.wifi_request_shown
                wifi_password_mask: root.win.wifi_password_mask
                wifi_login_message: root.win.wifi_login_message
                wifi_show_password: root.win.wifi_show_password
                onBack: root.win.raise.wifi_login_back()
                onCancel_clicked: root.win.raise.wifi_login_back()
                onJoin_clicked: (network, password) => root.win.raise.wifi_login_submitted(network, password)
                onPassword_edited: (password) => root.win.raise.wifi_password_edited(password)
                onShow_password_clicked: root.win.raise.wifi_show_password_toggled()
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 19; name: "TimePage"
        active: root.win.current_page === "time"
        sourceComponent: Component { TimeHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 20; name: "TimeZonePage"
        active: root.win.current_page === "time-zone"
        sourceComponent: Component { TimeZoneHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 21; name: "SetTimePage"
        active: root.win.current_page === "time-set"
        sourceComponent: Component { SetTimeHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 22; name: "SearchPage"
        active: root.win.current_page === "search"
        // Back opens the page the search was opened from.
        // qmllint disable unqualified
        sourceComponent: Component {
            SearchPage {
                search_query: root.win.search_query
                search_status: root.win.search_status
                search_status_y: root.win.search_status_y
                search_rows: root.win.search_rows
                onBack: root.win.fn_open_page(root.win.search_return_page)
                onSearch_submitted: (query) => root.win.raise.search_submitted(query)
                onSearch_query_edited: (query) => root.win.raise.search_query_edited(query)
                onSearch_result_chosen: (row) => root.win.raise.search_result_chosen(row)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 23; name: "UpdatePage"
        active: root.win.current_page === "update"
        sourceComponent: Component { UpdateHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 24; name: "AddAppsPage"
        active: root.win.current_page === "addapps"
        sourceComponent: Component { AddAppsHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 25; name: "BluetoothPage"
        // No Bluetooth service exists on a board without it: a page there would
        // only pretend its switch and scans work.
        active: root.win.current_page === "bluetooth" && root.win.has_bluetooth
        sourceComponent: Component { BluetoothHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 26; name: "PowerPage"
        active: root.win.current_page === "power"
        sourceComponent: Component { PowerHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 27; name: "SleepAppearancePage"
        active: root.win.current_page === "sleep-appearance"
        // The switches are the page's from a tap until the preferences
        // write them again.
        // qmllint disable unqualified
        sourceComponent: Component {
            SleepAppearancePage {
                id: sleep_page

                sleep_folder: root.win.sleep_folder
                Binding { target: sleep_page; property: "covers_full_screen"; value: root.win.covers_full_screen }
                Binding { target: sleep_page; property: "sleep_without_text"; value: root.win.sleep_without_text }
                Binding { target: sleep_page; property: "sleep_images"; value: root.win.sleep_images }
                onBack: root.win.current_page = "appearance"
                onCovers_full_screen_toggled: (on) => root.win.raise.covers_full_screen_toggled(on)
                onSleep_without_text_toggled: (on) => root.win.raise.sleep_without_text_toggled(on)
                onSleep_screen_chosen: (images) => root.win.raise.sleep_images_toggled(images)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 28; name: "AppearancePage"
        active: root.win.current_page === "appearance"
        sourceComponent: Component { AppearanceHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 29; name: "DeviceInfoPage"
        active: root.win.current_page === "device"
        // qmllint disable unqualified
        sourceComponent: Component {
            DeviceInfoPage {
                device_model: root.win.device_model
                device_board: root.win.device_board
                device_display: root.win.device_display
                device_serial: root.win.device_serial
                runtime_version: root.win.runtime_version
                session_kind: root.win.session_kind
                linux_version: root.win.linux_version
                has_rotation_sensor: root.win.has_rotation_sensor
                orientation_key: root.win.auto_rotate ? "auto" : "portrait"
                books_size: root.win.books_size
                storage_label: root.win.storage_label
                storage_used: root.win.storage_used
                storage_available: root.win.storage_free
                storage_used_fraction: root.win.storage_used_fraction
                books_folder: root.win.books_folder
                fonts_folder: root.win.fonts_folder
                storage_notes: root.win.storage_notes
                folders_on_card: root.win.folders_on_card
                return_served: root.win.return_served
                network_address: root.win.network_address
                device_page: root.win.device_page
                onBack: root.win.current_page = "settings"
                onPaged: (page) => root.win.raise.device_paged(page)
                onOrientation_chosen: (key) => root.win.raise.auto_rotate_toggled(key === "auto")
                onSerial_tapped: root.win.raise.device_serial_tapped()
                onReturn_tapped: root.win.raise.open_return()
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 30; name: "ReturnPage"
        active: root.win.current_page === "return"
        sourceComponent: Component { ReturnHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 31; name: "AccountsPage"
        active: root.win.current_page === "accounts"
        sourceComponent: Component { AccountsHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 32; name: "TransferPage"
        active: root.win.current_page === "transfer"
        sourceComponent: Component { TransferHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 33; name: "DeveloperAccessPage"
        active: root.win.current_page === "developer"
        // Back goes to "transfer" however the page was reached; the help row
        // is developer_action with "help".
        // qmllint disable unqualified
        sourceComponent: Component {
            DeveloperAccessPage {
                ssh_address: root.win.ssh_address
                ssh_key_present: root.win.ssh_key_present
                ssh_key_text: root.win.ssh_key_text
                ssh_message: root.win.ssh_message
                ssh_status: root.win.ssh_status
                ssh_import_fingerprint: root.win.ssh_import_fingerprint
                onBack: root.win.current_page = "transfer"
                onDeveloper_help: root.win.raise.developer_action("help")
                onDeveloper_action: (action) => root.win.raise.developer_action(action)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 34; name: "ConnectComputerPage"
        active: root.win.current_page === "usb"
        sourceComponent: Component { ConnectComputerHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 35; name: "ProgressSyncPage"
        active: root.win.current_page === "sync"
        // qmllint disable unqualified
        sourceComponent: Component {
            ProgressSyncPage {
                sync_enabled: root.win.sync_enabled
                sync_last_text: root.win.sync_last_text
                sync_login_caption: root.win.sync_login_caption
                sync_login_label: root.win.sync_login_label
                sync_status: root.win.sync_status
                sync_password_mask: root.win.sync_password_mask
                sync_register_caption: root.win.sync_register_caption
                sync_register_label: root.win.sync_register_label
                sync_server: root.win.sync_server
                sync_user: root.win.sync_user
                onBack: root.win.current_page = "accounts"
                onSync_field_tapped: (field) => root.win.raise.sync_field_tapped(field)
                onSync_log_in_out: root.win.raise.sync_log_in_out()
                onSync_register: root.win.raise.sync_register()
                onSync_toggled: root.win.raise.sync_toggled()
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 36; name: "WifiSharePage"
        active: root.win.current_page === "share"
        sourceComponent: Component { WifiSharePage { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 37; name: "UsbSharePage"
        active: root.win.current_page === "usb-share"
        sourceComponent: Component { UsbSharePage { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 38; name: "AboutPage"
        active: root.win.current_page === "about"
        // qmllint disable unqualified
        sourceComponent: Component {
            AboutPage {
                product_name: root.win.product_name
                onBack: root.win.current_page = "settings"
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 39; name: "LanguagePage"
        active: root.win.current_page === "language"
        // qmllint disable unqualified
        sourceComponent: Component {
            // Back selects "settings", which during the first-run setup
            // steps the setup back instead.
            LanguagePage {
                onBack: root.win.fn_select_page("settings")
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 40; name: "WeatherPage"
        active: root.win.current_page === "weather"
        // Back opens Home however the page was reached; "Location and units"
        // opens the set-up, which remembers this page to return to. The
        // headline shows only while there are no days.
        // qmllint disable unqualified
        sourceComponent: Component {
            WeatherPage {
                weather_temperature: root.win.weather_temperature
                weather_condition: root.win.weather_condition
                weather_feels_like: root.win.weather_feels_like
                weather_high_low: root.win.weather_high_low
                weather_wind: root.win.weather_wind
                weather_humidity: root.win.weather_humidity
                weather_icon: root.win.weather_icon
                weather_days: root.win.weather_days
                weather_place_name: root.win.weather_place_name
                weather_updated_text: root.win.weather_updated_text
                weather_status: root.win.weather_headline
                onBack: root.win.fn_open_page("home")
                onOpen_setup: root.win.fn_open_page("weather-setup")
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 41; name: "WeatherSetupPage"
        active: root.win.current_page === "weather-setup"
        // Back selects the page the set-up was opened from, which during the
        // first-run setup steps the setup back instead.
        // qmllint disable unqualified
        sourceComponent: Component {
            WeatherSetupPage {
                weather_places: root.win.weather_places
                weather_search_message: root.win.weather_search_message
                weather_place_name: root.win.weather_place_name
                weather_units_label: root.win.weather_units_label
                onBack: root.win.fn_select_page(root.win.weather_return_page)
                onOpen_place_entry: root.win.raise.open_place_entry()
                onWeather_units_toggled: root.win.raise.weather_units_toggled()
                onWeather_place_chosen: (row) => root.win.raise.weather_place_chosen(row)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 42; name: "TerminalPage"
        active: root.win.current_page === "terminal"
        sourceComponent: Component { TerminalHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 43; name: "SleepBlank"
        active: root.win.current_page === "sleep"
        sourceComponent: Component { SleepBlank { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 44; name: "HandoverScreen"
        active: root.win.current_page === "handover"
        sourceComponent: Component { HandoverScreen { win: root.win } } // qmllint disable unqualified
    }

    // ---- slots 45 to 48: the chrome around the page ----------------------------
    RootSlot {
        index: 45; name: "StatusBar"
        active: !root.chrome_key
        sourceComponent: Component { StatusBarHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 46; name: "SetupFooter"
        active: root.win.setup_step >= 0 && !root.locked
        sourceComponent: Component { SetupFooterHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 47; name: "NavBar"
        active: !root.chrome_key && root.win.setup_step < 0
        sourceComponent: Component { NavBarHost { win: root.win } } // qmllint disable unqualified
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
    RootSlot {
        index: 52; name: "LightPanel"
        active: root.win.open_panel === "light" && !root.locked
        sourceComponent: Component { LightPanelHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 53; name: "WifiPanel"
        active: root.win.open_panel === "wifi" && !root.locked
        // qmllint disable unqualified
        sourceComponent: Component {
            WifiPanel {
                wifi_on: root.win.wifi_enabled
                wifi_busy: root.win.wifi_busy
                wifi_joining_saved: root.win.wifi_joining_saved
                wifi_request_target: root.win.wifi_request_target
                wifi_panel_networks: root.win.wifi_panel_networks
                wifi_status: root.win.wifi_status
                battery_text_width: root.win.show_battery_percentage ? 88 : 0
                onClose: root.win.open_panel = ""
                onOpen_settings: (key) => root.win.fn_open_page(key)
                onWifi_network_chosen: (row) => root.win.raise.wifi_network_chosen(row)
                onWifi_toggled: (on) => root.win.raise.wifi_toggled(on)
            }
        }
        // qmllint enable unqualified
    }
    RootSlot {
        index: 54; name: "BluetoothPanel"
        active: root.win.open_panel === "bt" && root.win.has_bluetooth && !root.locked
        sourceComponent: Component { BluetoothPanelHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 55; name: "BatteryPanel"
        active: root.win.open_panel === "batt" && !root.locked
        sourceComponent: Component { BatteryPanelHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 56; name: "AppDetailsSheet"
        active: root.win.app_details_id !== "" && !root.locked
        sourceComponent: Component { AppDetailsHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 57; name: "BookDetailsSheet"
        active: root.win.details_title !== "" && !root.locked
        sourceComponent: Component { BookDetailsHost { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 58; name: "CollectionChooserSheet"
        active: root.win.chooser_collection !== "" && !root.locked
        sourceComponent: Component { CollectionChooserSheet { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 59; name: "BookDeleteDialog"
        active: root.win.opening_title !== "" && !root.locked
        sourceComponent: Component { BookDeleteDialog { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 60; name: "CollectionNameDialog"
        active: root.win.collection_entry_open && !root.locked
        sourceComponent: Component { CollectionNameEntry { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 61; name: "PlaceEntryDialog"
        active: root.win.place_entry_open && !root.locked
        sourceComponent: Component { PlaceEntry { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 62; name: "CatalogueFormDialog"
        active: root.win.catalogue_form_open && !root.locked
        sourceComponent: Component { CatalogueForm { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 63; name: "CloudFolderDialog"
        active: root.win.cloud_folder_entry_open && !root.locked
        sourceComponent: Component { CloudFolderEntry { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 64; name: "BluetoothNameDialog"
        active: root.win.bluetooth_name_entry_open && !root.locked
        sourceComponent: Component { BluetoothNameEntry { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 65; name: "SyncFormDialog"
        active: root.win.sync_form_open && !root.locked
        sourceComponent: Component { SyncForm { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 66; name: "ScreenKeyboard"
        active: root.win.text_input_active && !root.locked
        sourceComponent: Component { ScreenKeyboard { win: root.win } } // qmllint disable unqualified
    }
    RootSlot {
        index: 67; name: "MessageDialog"
        active: root.win.message_dialog_open && !root.locked
        sourceComponent: Component { MessageDialog { win: root.win } } // qmllint disable unqualified
    }
}
