// The row records of the main window's lists, and its one card record. Each
// list's rows carry what the widget showing them reads; the publish
// functions (publish.h) fill them from the session's own records. QML reads
// a row's fields by name (`required property string title`).
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_launcher::ui {

// An entry of a popup menu: its label, a second line, and a check mark.
// clang-format off
#define VELMAR_SESSION_MENU_ENTRY(F) F(QString, label) F(QString, detail) F(bool, marked)
// clang-format on
VELMAR_UI_ROW_RECORD(MenuEntry, VELMAR_SESSION_MENU_ENTRY)

// A book, a group or a catalogue entry in a list of books: the library and
// its cover view, the collection chooser (`marked`: a member), Get books
// (`note`, `has_menu`, `kind`) and Home's recent books.
// clang-format off
#define VELMAR_SESSION_BOOK_ROW(F)                                                                     \
    F(QString, title) F(QString, subtitle) F(QString, count) F(QString, detail) F(QString, note)      \
    F(QImage, cover) F(bool, has_cover) F(float, cover_width) F(bool, marked) F(bool, has_menu) F(int, kind)
// clang-format on
VELMAR_UI_ROW_RECORD(BookRow, VELMAR_SESSION_BOOK_ROW)

// A row of Get books: a catalogue, an entry of its feed, "Add a catalogue"
// or the format switch (`kind`), its lines and whether it has a menu.
// clang-format off
#define VELMAR_SESSION_CATALOGUE_ROW(F) \
    F(QString, title) F(QString, detail) F(QString, note) F(bool, has_menu) F(int, kind)
// clang-format on
VELMAR_UI_ROW_RECORD(CatalogueRow, VELMAR_SESSION_CATALOGUE_ROW)

// An app tile: its name, its line under the name, its glyph and category
// codes.
// clang-format off
#define VELMAR_SESSION_APP_ROW(F) F(QString, name) F(QString, blurb) F(int, glyph) F(int, category)
// clang-format on
VELMAR_UI_ROW_RECORD(AppRow, VELMAR_SESSION_APP_ROW)

// An app of the apps page: its line under the name, its category's label
// (upper right), a note (lower right: its version), its name and its glyph.
// clang-format off
#define VELMAR_SESSION_APP_ENTRY(F) \
    F(QString, subtitle) F(QString, tag) F(QString, note) F(QString, title) F(int, glyph)
// clang-format on
VELMAR_UI_ROW_RECORD(AppEntryRecord, VELMAR_SESSION_APP_ENTRY)

// An app package offered on the Add apps page.
// clang-format off
#define VELMAR_SESSION_PACKAGE_ROW(F) \
    F(QString, action) F(QString, description) F(QString, name) F(QString, version_line)
// clang-format on
VELMAR_UI_ROW_RECORD(PackageRow, VELMAR_SESSION_PACKAGE_ROW)

// A network in reach: signal in bars (0 to 3), its name, and whether it is
// the one in use, saved and secured.
// clang-format off
#define VELMAR_SESSION_NETWORK_ROW(F) \
    F(int, bars) F(QString, ssid) F(bool, in_use) F(bool, saved) F(bool, secure)
// clang-format on
VELMAR_UI_ROW_RECORD(NetworkRow, VELMAR_SESSION_NETWORK_ROW)

// A saved network on the edit page, ticked or not.
// clang-format off
#define VELMAR_SESSION_SAVED_NETWORK_ROW(F) F(QString, name) F(bool, marked)
// clang-format on
VELMAR_UI_ROW_RECORD(SavedNetworkRow, VELMAR_SESSION_SAVED_NETWORK_ROW)

// A row of the time-zone list.
// clang-format off
#define VELMAR_SESSION_ZONE_ROW(F) F(QString, title) F(QString, detail) F(bool, selected)
// clang-format on
VELMAR_UI_ROW_RECORD(ZoneRow, VELMAR_SESSION_ZONE_ROW)

// A search result or a heading among them; `result` is the index among the
// results (-1 for a heading), `y` the row's top on the page.
// clang-format off
#define VELMAR_SESSION_SEARCH_ROW(F) \
    F(QString, title) F(QString, subtitle) F(float, y) F(int, result) F(bool, heading)
// clang-format on
VELMAR_UI_ROW_RECORD(SearchRow, VELMAR_SESSION_SEARCH_ROW)

// A forecast day: its label, condition, high, low, rain and glyph code.
// clang-format off
#define VELMAR_SESSION_FORECAST_DAY(F) \
    F(QString, day) F(QString, condition) F(QString, high) F(QString, low) F(QString, rain) F(int, icon)
// clang-format on
VELMAR_UI_ROW_RECORD(ForecastDay, VELMAR_SESSION_FORECAST_DAY)

// A place found by the weather's place search.
// clang-format off
#define VELMAR_SESSION_PLACE_ROW(F) F(QString, name) F(QString, area)
// clang-format on
VELMAR_UI_ROW_RECORD(PlaceRow, VELMAR_SESSION_PLACE_ROW)

// An entry on the card of the manage-books page: its name, the detail at
// the right of the name, and whether it is a book or a folder.
// clang-format off
#define VELMAR_SESSION_MANAGE_ROW(F) F(QString, detail) F(QString, name) F(bool, book) F(bool, folder)
// clang-format on
VELMAR_UI_ROW_RECORD(ManageRowData, VELMAR_SESSION_MANAGE_ROW)

// A Bluetooth device.
// clang-format off
#define VELMAR_SESSION_DEVICE_ROW(F) \
    F(QString, name) F(QString, detail) F(bool, connected) F(int, bars) F(bool, busy)
// clang-format on
VELMAR_UI_ROW_RECORD(DeviceRow, VELMAR_SESSION_DEVICE_ROW)

// One book cover of Home's carousels: the picture (or the book glyph when
// `has_cover` is false), the two caption lines and the width the cover is
// drawn at. QML reads it as a value (`win.carousel_card_3.line_one`).
struct CoverCard {
    Q_GADGET
    QML_VALUE_TYPE(coverCard)
    Q_PROPERTY(QImage cover MEMBER cover)
    Q_PROPERTY(bool has_cover MEMBER has_cover)
    Q_PROPERTY(QString line_one MEMBER line_one)
    Q_PROPERTY(QString line_two MEMBER line_two)
    Q_PROPERTY(float cover_width MEMBER cover_width)
public:
    QImage cover;
    bool has_cover = false;
    QString line_one;
    QString line_two;
    float cover_width = 0;

    bool operator==(const CoverCard&) const = default;
};

}  // namespace velmar_launcher::ui
