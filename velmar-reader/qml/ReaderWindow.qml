// ReaderWindow: the root of the reader's window.
//
// It shows the rendered page at the window's size and stacks the reader's
// screens over it, each a conditional child (ChildSlot) that exists only
// while its condition over the window's properties holds. Everything it
// shows comes from `win` (the window's properties, WindowModel); everything
// the user does leaves through `win.raise` (the window's callbacks).
//
// Drawing order, lowest first (a later element takes a touch first):
//   the measuring text (never drawn), the page picture, the page's touch
//   area, children 0 to 29 (page chrome and the toolbar's panels), the
//   look-up card frame with children 30 to 37, children 38 to 56 (overlays,
//   sheets, keyboard, screens), child 57 (the message dialog).
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: root
    objectName: "ReaderWindow"

    required property WindowModel win

    width: root.win.surface_width
    height: root.win.surface_height
    // Paper.
    color: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    // The measuring text: the reader writes a candidate line into
    // `probe_text` and reads the width it takes back as `probe_width`.
    Text {
        id: probe
        objectName: "ProbeText"
        x: root.width / 2
        y: root.height / 2
        visible: false
        text: root.win.probe_text
        textFormat: Text.PlainText
        font: Fonts.font(root.win.probe_bold ? "Noto Sans Bold" : "Noto Sans", 34)
    }
    Binding {
        target: root.win
        property: "probe_width"
        value: probe.implicitWidth
    }

    // The rendered page, stretched to the window without smoothing.
    PictureItem {
        objectName: "PageImage"
        x: 0
        y: 0
        width: root.width
        height: root.height
        smooth: false
        image: root.win.page_image
    }

    // Touches that nothing above takes land on the page: down, then a tap
    // (where the finger went down and where it left), then up. Moves and
    // cancelled touches say nothing.
    TouchArea {
        id: page_area
        objectName: "PageTouchArea"
        x: 0
        y: 0
        width: root.width
        height: root.height
        onPointer_event: (kind) => {
            if (kind === TouchArea.Down)
                root.win.raise.page_touched(true, page_area.mouse_x, page_area.mouse_y);
            else if (kind === TouchArea.Up)
                root.win.raise.page_touched(false, page_area.mouse_x, page_area.mouse_y);
        }
        onClicked: root.win.raise.page_tapped(page_area.pressed_x, page_area.pressed_y,
                                                 page_area.mouse_x, page_area.mouse_y)
    }

    // ---- children 0 to 29: page chrome and the toolbar's panels -------------
    ChildSlot {
        index: 0; name: "BookmarkCorner"
        active: !root.win.bars_shown
        sourceComponent: Component { BookmarkCorner { win: root.win } }
    }
    ChildSlot {
        index: 1; name: "ChromeTopPanel"
        active: root.win.bars_shown
        sourceComponent: Component { ChromeTopPanel { win: root.win } }
    }
    ChildSlot {
        index: 2; name: "ChromeBottomPanel"
        active: root.win.bars_shown
        sourceComponent: Component { ChromeBottomPanel { win: root.win } }
    }
    ChildSlot {
        index: 3; name: "HeaderText"
        active: !root.win.bars_shown && root.win.header_text !== ""
        sourceComponent: Component { HeaderText { win: root.win } }
    }
    ChildSlot {
        index: 4; name: "FooterText"
        active: !root.win.bars_shown && root.win.footer_text !== ""
        sourceComponent: Component { FooterText { win: root.win } }
    }
    ChildSlot {
        index: 5; name: "ProgressTrack"
        active: !root.win.bars_shown && root.win.show_progress
        sourceComponent: Component { ProgressTrack { win: root.win } }
    }
    ChildSlot {
        index: 6; name: "ProgressFill"
        active: !root.win.bars_shown && root.win.show_progress
        sourceComponent: Component { ProgressFill { win: root.win } }
    }
    ChildSlot {
        index: 7; name: "ClockText"
        active: root.win.bars_shown && root.win.clock_text !== ""
        sourceComponent: Component { ClockText { win: root.win } }
    }
    ChildSlot {
        index: 8; name: "StatusRule"
        active: root.win.bars_shown
        sourceComponent: Component { StatusRule { win: root.win } }
    }
    ChildSlot {
        index: 9; name: "BatterySlot"
        active: root.win.bars_shown
        sourceComponent: Component { BatterySlot { win: root.win } }
    }
    ChildSlot {
        index: 10; name: "BackControl"
        active: root.win.bars_shown
        sourceComponent: Component { BackControl { win: root.win } }
    }
    ChildSlot {
        index: 11; name: "RotateButton"
        active: root.win.bars_shown
        sourceComponent: Component { RotateButton { win: root.win } }
    }
    ChildSlot {
        index: 12; name: "LightButton"
        active: root.win.bars_shown && root.win.has_frontlight
        sourceComponent: Component { LightButton { win: root.win } }
    }
    ChildSlot {
        index: 13; name: "AaButton"
        active: root.win.bars_shown
        sourceComponent: Component { AaButton { win: root.win } }
    }
    ChildSlot {
        index: 14; name: "GearButton"
        active: root.win.bars_shown
        sourceComponent: Component { GearButton { win: root.win } }
    }
    ChildSlot {
        index: 15; name: "MoreButton"
        active: root.win.bars_shown
        sourceComponent: Component { MoreButton { win: root.win } }
    }
    ChildSlot {
        index: 16; name: "ChromeTopRule"
        active: root.win.bars_shown
        sourceComponent: Component { ChromeTopRule { win: root.win } }
    }
    ChildSlot {
        index: 17; name: "ChromeBottomRule"
        active: root.win.bars_shown
        sourceComponent: Component { ChromeBottomRule { win: root.win } }
    }
    ChildSlot {
        index: 18; name: "ProgressText"
        active: root.win.bars_shown
        sourceComponent: Component { ProgressText { win: root.win } }
    }
    ChildSlot {
        index: 19; name: "BackToPageButton"
        active: root.win.bars_shown && root.win.back_to_page_text !== ""
        sourceComponent: Component { BackToPageButton { win: root.win } }
    }
    ChildSlot {
        index: 20; name: "PageSlider"
        active: root.win.bars_shown
        sourceComponent: Component { PageSlider { win: root.win } }
    }
    ChildSlot {
        index: 21; name: "ChapterButton"
        active: root.win.bars_shown
        sourceComponent: Component { ChapterButton { win: root.win } }
    }
    ChildSlot {
        index: 22; name: "AnnotationsButton"
        active: root.win.bars_shown
        sourceComponent: Component { AnnotationsButton { win: root.win } }
    }
    ChildSlot {
        index: 23; name: "SearchButton"
        active: root.win.bars_shown
        sourceComponent: Component { SearchButton { win: root.win } }
    }
    ChildSlot {
        index: 24; name: "RotationSheet"
        active: root.win.bars_shown && root.win.open_panel === "rotate"
        sourceComponent: Component { RotateSheet { win: root.win } }
    }
    ChildSlot {
        index: 25; name: "LightSheet"
        active: root.win.bars_shown && root.win.open_panel === "light"
        // The toolkit's light sheet over the window: a drag previews the
        // light, a release is stored in the window (so the card shows it)
        // before it is applied, the AUTO switch writes `natural_light`.
        sourceComponent: Component {
            LightSheet {
                width: root.win.surface_width
                height: root.win.surface_height
                card_x: root.win.light_x
                tip_x: root.win.surface_width - 344
                brightness: root.win.brightness
                warmth: root.win.warmth
                natural_light: root.win.natural_light
                has_warmth: root.win.has_warmth
                onPreview: (b, w) => root.win.raise.light_changed(b, w)
                onChosen: (b, w) => {
                    root.win.brightness = b;
                    root.win.warmth = w;
                    root.win.raise.light_changed(b, w);
                }
                onNatural_light_set: (on) => { root.win.natural_light = on; }
                onDismissed: root.win.raise.panel_dismissed()
            }
        }
    }
    ChildSlot {
        index: 26; name: "FontSheet"
        active: root.win.bars_shown && (root.win.open_panel === "aa" || root.win.open_panel === "facelist")
        sourceComponent: Component { FontSheet { win: root.win } }
    }
    ChildSlot {
        index: 27; name: "FontFaceList"
        active: root.win.bars_shown && root.win.open_panel === "facelist"
        sourceComponent: Component { FaceList { win: root.win } }
    }
    ChildSlot {
        index: 28; name: "AdvancedTextSheet"
        active: root.win.open_panel === "advanced" || root.win.open_panel === "advfacelist"
        sourceComponent: Component { AdvancedTextSheet { win: root.win } }
    }
    ChildSlot {
        index: 29; name: "MarginsSheet"
        active: root.win.open_panel === "margins"
        sourceComponent: Component { MarginsSheet { win: root.win } }
    }

    // ---- the look-up card with children 30 to 37 ----------------------------
    LookupCardFrame {
        objectName: "LookupCardFrame"
        win: root.win
    }

    // ---- children 38 to 56: overlays, sheets, keyboard, screens -------------
    ChildSlot {
        index: 38; name: "NoteCard"
        active: root.win.note_card_open
        sourceComponent: Component { NoteCard { win: root.win } }
    }
    ChildSlot {
        index: 39; name: "CardTabStripArea"
        active: root.win.card_tabs_shown
        sourceComponent: Component { PreviewTapCatcher { win: root.win } }
    }
    ChildSlot {
        index: 40; name: "CardTabFirst"
        active: root.win.card_tabs_shown
        sourceComponent: Component { CardTab { x: 0; y: root.win.card_tabs_y; width: root.win.card_tab_width; height: root.win.card_tab_height; back: true; onTapped: root.win.raise.card_stepped(-1) } }
    }
    ChildSlot {
        index: 41; name: "CardTabSecond"
        active: root.win.card_tabs_shown
        sourceComponent: Component { CardTab { x: root.win.card_tab2_x; y: root.win.card_tabs_y; width: root.win.card_tab_width; height: root.win.card_tab_height; back: false; onTapped: root.win.raise.card_stepped(1) } }
    }
    ChildSlot {
        index: 42; name: "CardTabStrip"
        active: root.win.card_tabs_shown
        sourceComponent: Component { PreviewCard { win: root.win } }
    }
    ChildSlot {
        index: 43; name: "SelectionPopup"
        active: root.win.popup_kind !== ""
        sourceComponent: Component { SelectionPopup { win: root.win } }
    }
    ChildSlot {
        index: 44; name: "SelectionHandleStart"
        active: root.win.handles_shown
        sourceComponent: Component { SelectionHandle { win: root.win; first: true } }
    }
    ChildSlot {
        index: 45; name: "SelectionHandleEnd"
        active: root.win.handles_shown
        sourceComponent: Component { SelectionHandle { win: root.win; first: false } }
    }
    ChildSlot {
        index: 46; name: "AskDialog"
        active: root.win.ask_kind !== ""
        sourceComponent: Component { AskDialog { win: root.win } }
    }
    ChildSlot {
        index: 47; name: "ContentsSheet"
        active: root.win.sheet === "toc" || root.win.sheet === "annot"
        sourceComponent: Component { ContentsSheet { win: root.win } }
    }
    ChildSlot {
        index: 48; name: "SearchSheet"
        active: root.win.sheet === "search"
        sourceComponent: Component { SearchSheet { win: root.win } }
    }
    ChildSlot {
        index: 49; name: "SheetPagingBar"
        active: root.win.show_scroll_bar
        sourceComponent: Component { SheetPagingBar { win: root.win } }
    }
    ChildSlot {
        index: 50; name: "NoteEditor"
        active: root.win.note_open
        sourceComponent: Component { NoteEditor { win: root.win } }
    }
    ChildSlot {
        index: 51; name: "Keyboard"
        active: root.win.show_keyboard
        sourceComponent: Component {
            Keyboard {
                width: root.win.surface_width
                height: root.win.surface_height
                band_top: root.win.keyboard_top
                keys: root.win.keys
                onKey_tapped: (index) => root.win.raise.key_tapped(index)
            }
        }
    }
    ChildSlot {
        index: 52; name: "MoreMenu"
        active: root.win.bars_shown && root.win.more_open
        sourceComponent: Component { MoreMenu { win: root.win } }
    }
    ChildSlot {
        index: 53; name: "SettingsScreen"
        active: root.win.settings_shown
        sourceComponent: Component { SettingsPage { win: root.win } }
    }
    ChildSlot {
        index: 54; name: "DetailsScreen"
        active: root.win.details_view !== ""
        sourceComponent: Component { BookDetailsPage { win: root.win } }
    }
    ChildSlot {
        index: 55; name: "StatsScreen"
        active: root.win.stats_shown
        sourceComponent: Component { ReadingStatsPage { win: root.win } }
    }
    ChildSlot {
        index: 56; name: "NotYetNotice"
        active: root.win.bars_shown && root.win.open_panel === "notyet"
        sourceComponent: Component { TipBubble { win: root.win } }
    }

    // ---- child 57, above everything ------------------------------------------
    ChildSlot {
        index: 57; name: "MessageDialog"
        active: root.win.annot_message !== ""
        sourceComponent: Component { MessageBox { win: root.win } }
    }
}
