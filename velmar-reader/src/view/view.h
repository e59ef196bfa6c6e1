// The reader's UI model: everything the window shows over and around the
// page, and the small state behind it (which page of a list is shown,
// which menu is open). The event loop owns one View for the open book and
// changes it while it handles actions; publishing copies it into the
// window, which is never the source of truth.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "details/details.h"
#include "dict/shelf.h"
#include "marks/marks.h"
#include "select/select.h"
#include "sheets/sheets.h"
#include "velmar_ui/services/bands.h"
#include "velmar_ui/services/geom.h"
#include "velmar_ui/services/keyboard.h"
#include "orvell_records/notes.h"
#include "orvell_records/prefs.h"
#include "orvell_records/settings.h"
#include "orvell_records/speed.h"
#include "orvell_records/typography.h"
#include "view/rows.h"

namespace velmar_reader::view {

// The paging rule every list follows: a capacity below 2 counts as 1; the
// page count is ceil(n / capacity), at least 1.
std::uint32_t page_count(std::size_t items, std::uint32_t capacity);
// The [start, end) items of page p.
std::pair<std::size_t, std::size_t> page_slice(std::size_t items, std::uint32_t capacity, std::uint32_t page);

// One dictionary as the dictionaries settings page lists it.
struct Shelved {
    std::string folder, name, label;
    bool enabled = true;
    static std::vector<Shelved> of(const std::vector<dict::Installed>& installed);
    bool operator==(const Shelved&) const = default;
};

// One dictionary's part of the look-up card.
struct Entry {
    std::string name;  // the dictionary; "Dictionary" for a notice
    std::string headword;
    std::vector<sheets::Line> lines;
    bool operator==(const Entry&) const = default;
};

// The open dictionary card: its entries, each starting on a page of its
// own, wrapped for the window width.
// Where the wrapping of one entry's lines stands: the next of its lines as
// they came, the byte in it where the next word starts (or the next
// character, inside a word too wide for a line) and the piece being filled.
struct WrapAt {
    std::size_t line = 0;
    std::size_t at = 0;
    std::string current;
    bool splitting = false;  // inside a word cut character by character
    // How many words the last search found still fitting: the next line's
    // first guess, lines of one text holding about as many words.
    std::size_t guess = 0;
    bool operator==(const WrapAt&) const = default;
};

// An entry's lines are wrapped only as far as the card has been shown (and
// a page beyond), at most this many pages; past them a last line says the
// entry goes on.
inline constexpr std::uint32_t kEntryPagesMost = 64;
// The last line of an entry cut short, at its most pages or at the most of
// its text the look-up reads (dict::kCardTextBytes).
inline constexpr std::string_view kEntryGoesOn = "This entry goes on past what the card shows.";

struct Lookup {
    std::vector<Entry> entries;
    // The lines as they came, kept to wrap again for another width.
    std::optional<std::vector<std::vector<sheets::Line>>> unwrapped;
    std::uint32_t wrapped_width = 0;  // 0: not wrapped yet
    std::uint32_t page = 0;           // across all entries
    // Per entry, where its wrapping stands; none once all its lines are
    // wrapped. Empty: every entry's lines are as given.
    std::vector<std::optional<WrapAt>> wrapping;
    // The entry whose first page a "next answer" asked for, taken up at the
    // next wrap once the entries before it are wrapped to their end.
    std::optional<std::size_t> answer;
    bool operator==(const Lookup&) const = default;
};

// The note card (a footnote, or an outside address).
struct NoteCard {
    std::vector<details::Line> lines;
    std::string target;  // empty for an outside address
    std::uint32_t page = 0;
    std::uint8_t kind = 0;  // as links::Kind; 2 gives the foot button "Back"
    NoteCard clone() const { return *this; }
    bool operator==(const NoteCard&) const = default;
};

// A yes/no question: the progress-sync offer.
struct Question {
    std::string position;
    std::string title;
    std::string text;
    bool operator==(const Question&) const = default;
};

// The menus of the annotations sheet.
enum class Menu : std::uint8_t { Filter = 0, Sort = 1, More = 2 };
std::optional<Menu> parse_menu(std::string_view name);
std::string_view menu_word(Menu menu) noexcept;

// "auto" 0, "portrait" 1, "landscape" 2.
std::optional<std::uint8_t> rotate_named(std::string_view name);

// Details card lines per page for a window height: 1 at 838 and below,
// 14 from 1680.
std::uint32_t details_per_page(std::uint32_t height);

// Where the on-screen keyboard's band starts (the view's `keyboard_top`):
// 20 pixels above its first row of keys, as its rows end 20 pixels above
// the surface's bottom; 0 for a keyboard without keys.
std::uint32_t keyboard_top_of(const velmar_ui::keyboard::Keyboard& keyboard);

// The dictionary card's text width is the window width less this.
inline constexpr std::uint32_t kDictInset = 62;

class View {
public:
    View(std::uint32_t width, std::uint32_t height);

    velmar_ui::geom::Geom geom() const { return {width, height}; }

    // ---- window and position
    std::uint32_t width = 0, height = 0;
    velmar_ui::bands::Where place;
    // The book's author line as the engine gives it (the details and the
    // statistics show it under the title).
    std::string author;
    std::optional<std::uint32_t> slider_page;
    std::optional<std::uint32_t> back_page;
    // A jump that waits for the book to be counted as far as its target:
    // what the header says in the chapter's place meanwhile.
    std::optional<std::string> coming;
    orvell_records::speed::Speed total_speed, book_speed;
    orvell_records::speed::Roll roll;
    std::vector<std::pair<std::string, std::uint32_t>> publisher_labels;
    std::string origin = "home";
    std::string clock, battery;
    std::int32_t battery_level = -1;

    // ---- reading settings
    bool bars = false;
    bool progress_bar = true;
    bool publisher_pages = false;
    bool dark = false;
    bool pinch = true;
    bool edge_brightness = true;
    bool swipe_only = false;
    std::uint8_t layout = 0;  // 0 thirds, 1 sides, 2 sides-swapped, 3 stacked
    std::uint8_t rotate = 0;  // 0 auto, 1 portrait, 2 landscape
    std::uint8_t header = 0, footer = 0;
    orvell_records::settings::Refresh refresh;
    bool buttons_inverted = false;  // key buttons: the page keys turn the other way

    // ---- typography
    orvell_records::typography::Typography typography, typography_defaults, typography_pending;
    std::vector<std::string> faces;
    std::uint32_t face_page = 0;

    // ---- light and device
    float brightness = 0, warmth = 0;
    bool can_auto_rotate = true;
    bool has_warmth = false;
    std::uint8_t page_buttons = 0;

    // ---- panels, sheets and lists
    std::uint8_t panel = 0;  // 0 none ... 10 hints
    std::uint8_t coach_step = 0;
    std::uint8_t sheet = 0;  // 0 none, 1 contents, 2 annotations, 3 search
    std::vector<sheets::TocItem> toc;
    std::uint32_t toc_page = 0;
    // The contents are still being read (the book counted, or its entries
    // placed on their pages): `toc` holds those read so far.
    bool toc_coming = false;
    std::vector<orvell_records::notes::Annotation> annotations;
    std::uint32_t annot_page = 0;
    orvell_records::notes::Filter annot_filter = orvell_records::notes::Filter::All;
    std::uint8_t annot_sort = 1;  // 0 by time, 1 by location
    std::optional<Menu> annot_menu;
    // The message box over the annotations (the export's outcome); empty
    // while none is shown.
    std::string annot_message;
    std::string search_query;
    std::vector<std::string> recent_searches;
    std::vector<sheets::Match> matches;
    std::uint32_t match_page = 0;
    bool searching = false;
    bool searched = false;
    // The running search's way on: the chapter its next step begins in,
    // when the step before ran out of time between two matches.
    std::optional<std::uint32_t> search_goes_on_at;
    // How many of the matches (from the first) carry their chapter: those
    // found before the book's pages and contents were known get theirs once
    // they are.
    std::size_t matches_placed = 0;
    std::vector<Shelved> dictionaries;
    bool settings_open = false;
    bool stats_open = false;
    std::uint32_t settings_page = 0;
    std::optional<orvell_records::settings::Row> settings_menu;
    std::vector<velmar_ui::keyboard::Cap> caps;  // empty: the keyboard is down
    std::int32_t key_down = -1;                  // unwritten: no key is drawn held down yet
    std::uint32_t keyboard_top = 0;

    // ---- cards and questions
    std::optional<Lookup> dict_card;
    std::optional<std::uint32_t> picture_card;
    bool book_picture = false;
    std::string language;
    std::optional<NoteCard> note_card;
    select::Editor note_editor;  // mode 2: closed
    std::uint8_t ask = 255;      // 0 highlight, 1 annotation with a note, 2 bookmark, 255 none
    std::uint32_t ask_index = 0;
    std::optional<Question> question;
    std::optional<select::Mark> selection;
    std::vector<select::Shown> page_marks;
    bool bookmarked = false;
    std::uint8_t popup = 2;  // 2 none, 3 selection, 4 made, 5 noted, 6 search
    details::Facts details;
    std::vector<details::Line> synopsis;
    std::uint8_t details_tab = 2;  // 0 synopsis, 1 the file's details, 2 closed
    std::uint32_t details_page = 0;
    std::int64_t now = 0;
    std::int32_t zone_offset = 0;

    // ---- derived
    // The face shown, none for "Publisher Default".
    std::optional<std::string> shown_face() const;
    std::uint32_t sheet_pages() const;
    std::vector<ListRow> toc_rows() const;
    // The contents' rows a sheet page: one fewer while they are being read,
    // the last row saying so.
    std::uint32_t toc_capacity() const;
    std::vector<std::string> face_rows() const;
    std::pair<std::vector<std::string>, bool> face_page_rows() const;
    std::uint32_t settings_pages() const;
    std::vector<SetRow> set_rows() const;
    std::vector<SetRow> dict_rows() const;
    std::vector<MenuRow> set_menu_rows(orvell_records::settings::Row row) const;
    std::string set_value(orvell_records::settings::Row row) const;
    bool details_open() const { return details_tab != 2; }
    std::vector<details::Line> detail_lines() const;
    std::uint32_t detail_pages() const;
    std::uint32_t notecard_pages() const;
    std::vector<details::Line> notecard_page_lines() const;
    bool publisher_pages_available() const;
    std::vector<orvell_records::notes::Annotation> arranged() const;
    std::vector<AnnotRow> annot_rows() const;
    std::vector<AnnotRow> match_rows() const;
    std::vector<KeyCap> key_rows() const;
    bool keyboard_up() const { return !caps.empty(); }

    // ---- the dictionary card
    std::uint32_t dict_pages() const;
    std::string dict_headword() const;
    std::string dict_answering() const;
    std::vector<sheets::Line> dict_page_lines() const;
    std::int32_t dict_next_answer() const;

private:
    std::vector<details::Line> all_detail_lines() const;
    // The entry and its local page for the card's page; none past the end.
    std::optional<std::pair<std::size_t, std::uint32_t>> dict_locate() const;
    friend void page_dictionary(View& view, std::uint32_t page);
    friend void prepare_dictionary(const std::function<double(std::string_view, bool)>& measure, View& view);
};

// The width of a text in the card's body font, in its example style when
// `example` is set: the window's own measure.
using DictMeasure = std::function<double(std::string_view text, bool example)>;
// Wraps the open card's lines for the window width when it changed, as far
// as its page needs, and keeps the page within the card.
void prepare_dictionary(const DictMeasure& measure, View& view);
// The card's page set from the window: a page, or the next answer's first
// page (dict_next_answer), which may lie past what is wrapped yet.
void page_dictionary(View& view, std::uint32_t page);

// ---- taps, swipes and paging

enum Tap : std::uint8_t { TapPrevious = 0, TapNext = 1, TapChrome = 2, TapNone = 255 };
enum Swipe : std::uint8_t { SwipePrevious = 0, SwipeNext = 1, SwipeNone = 255 };
enum Target : std::uint8_t {
    TargetDictionary = 0,
    TargetSettings = 1,
    TargetDetails = 2,
    TargetSheet = 3,
    TargetNone = 255
};

std::uint8_t tap_means_at(std::uint8_t layout, bool taps_turn, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height);
std::uint8_t swipe_means(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1);
std::uint8_t paged_by_swipe(const View& view);
bool page_by_swipe(View& view, std::int32_t step);
// 1 changed, 0 nothing changed or paging blocked, 2 the book page turns.
std::uint8_t page_overlay(View& view, std::int32_t step);
bool on_paging_bar(const View& view, const velmar_ui::geom::Geom& geom, std::uint32_t x);
// "rotate" 0, "light" 1, "aa" 2, "gear" 3, "more" 4.
std::optional<std::uint8_t> icon_named(std::string_view name);
// "font-face" 0 ... "vertical" 6.
std::optional<std::uint8_t> control_named(std::string_view name);
// Applies typed key text; true when it carried Return (what follows it is
// not applied).
bool type_key(std::string& text, std::string_view key);
// The marks' highlights, then a fresh selection's boxes.
std::vector<marks::PageOp> page_ops(const View& view);

}  // namespace velmar_reader::view
