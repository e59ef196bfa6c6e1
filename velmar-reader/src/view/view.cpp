/*
 * Works out from a View's stored state the rows, lines and page counts the window shows. The
 * derived methods are const and build their results afresh from the fields on a call, so a changed
 * field shows at the next one. Lists are counted by page_count and cut by page_slice, and the two
 * agree only while both get the same item count and capacity. Pages of a list count from 0, while
 * the book's own pages count from 1. Settings pages 0 and 1 have fixed rows, and from page 2 on
 * the rows come from the dictionaries.
 */
#include "view/view.h"

#include <algorithm>

#include "orvell_platform/text.h"

namespace velmar_reader::view {

namespace {

using u32 = std::uint32_t;
using orvell_records::settings::Row;
namespace notes = orvell_records::notes;
namespace text = orvell_platform::text;

// Keeps a capacity of 0 from becoming a division by zero in page_count.
u32 at_least_one(u32 c) { return c < 2 ? 1 : c; }

// While one of these two panels is open, shown_face reads the pending typography and
// face_page_rows takes the advanced list's capacity.
bool panel_is_advanced(std::uint8_t panel) { return panel == 5 || panel == 6; }

// Copies one page out of a list. page_slice keeps both ends within the list, so a page past the
// end gives an empty vector, not a bad iterator.
template <class T>
std::vector<T> slice(const std::vector<T>& all, u32 capacity, u32 page) {
    const auto [from, to] = page_slice(all.size(), capacity, page);
    return std::vector<T>(all.begin() + static_cast<std::ptrdiff_t>(from),
                          all.begin() + static_cast<std::ptrdiff_t>(to));
}

// Indexed by the `rotate` setting, so the order must match the numbers rotate_named gives.
const char* const kRotateLabels[] = {"Auto rotate", "Portrait", "Landscape"};
const char* const kTurnByLabels[] = {"Tapping or swiping", "Swiping only"};

// The fixed part of a settings row; set_rows adds the value, the switch state and the geometry.
struct RowSpec {
    Row row;
    const char* label;
    std::uint8_t kind;
};

// The order here is the order on screen: set_rows asks the geometry for each row by its index in
// this list.
std::vector<RowSpec> page_rows(u32 page, std::uint8_t page_buttons) {
    if (page == 0)
        return {{Row::Header, "Header:", SetRow::Choice},
                {Row::Footer, "Footer:", SetRow::Choice},
                {Row::Progress, "Show book progress bar:", SetRow::Switch},
                {Row::Refresh, "Refresh the screen every:", SetRow::Choice},
                {Row::Rotate, "Reading orientation:", SetRow::Choice},
                {Row::AdobePages, "Publisher page numbers:", SetRow::Switch},
                {Row::Dark, "Dark Mode:", SetRow::Switch}};
    if (page == 1) {
        std::vector<RowSpec> rows = {{Row::Layout, "", SetRow::Layouts},
                                     {Row::Pinch, "Pinch to adjust font size:", SetRow::Switch},
                                     {Row::EdgeBrightness, "Swipe left edge to adjust brightness:", SetRow::Switch},
                                     {Row::TurnBy, "Page forward and back by:", SetRow::Choice}};
        // A device without page buttons has nothing to set up for them.
        if (page_buttons != 2) rows.push_back({Row::Buttons, "", SetRow::Buttons});
        // The buttons row comes last, so leaving it out moves no other row to another index.
        return rows;
    }
    return {};
}

}  // namespace

// Rounds up by adding c - 1 before dividing: 21 items at 10 a page give 30 / 10 = 3 pages. No
// items give 0, raised to 1, so callers may divide by the result.
u32 page_count(std::size_t items, u32 capacity) {
    const u32 c = at_least_one(capacity);
    const std::size_t pages = (items + c - 1) / c;
    return pages < 1 ? 1 : static_cast<u32>(pages);
}

// Both ends are clamped to the item count. With 21 items at 10 a page, page 2 is [20, 21) and page
// 3 is the empty [21, 21).
std::pair<std::size_t, std::size_t> page_slice(std::size_t items, u32 capacity, u32 page) {
    const std::size_t c = at_least_one(capacity);
    const std::size_t from = std::min<std::size_t>(items, std::size_t{page} * c);
    const std::size_t to = std::min<std::size_t>(items, std::size_t{page} * c + c);
    return {from, to};
}

// Keeps the order of the installed list and stores the languages as finished label text.
std::vector<Shelved> Shelved::of(const std::vector<dict::Installed>& installed) {
    std::vector<Shelved> out;
    out.reserve(installed.size());
    for (const auto& d : installed) out.push_back({d.folder, d.name, d.languages.label(), d.enabled});
    return out;
}

// The reverse of menu_word: the words in the two must stay the same. An unknown word gives no
// menu.
std::optional<Menu> parse_menu(std::string_view name) {
    if (name == "filter") return Menu::Filter;
    if (name == "sort") return Menu::Sort;
    if (name == "more") return Menu::More;
    return std::nullopt;
}

std::string_view menu_word(Menu menu) noexcept {
    switch (menu) {
        case Menu::Filter:
            return "filter";
        case Menu::Sort:
            return "sort";
        case Menu::More:
            return "more";
    }
    return "";
}

std::optional<std::uint8_t> rotate_named(std::string_view name) {
    if (name == "auto") return 0;
    if (name == "portrait") return 1;
    if (name == "landscape") return 2;
    return std::nullopt;
}

// Above 838 the multiply and shift divide by about 45, so each 45 pixels add a line: 883 gives 45
// * 11651 >> 19 = 1, so 2 lines. The 13 added lines at most are reached at 1423.
u32 details_per_page(u32 height) {
    if (height >= 1680) return 14;
    const std::uint64_t above = std::max<u32>(height, 838) - 838;
    return 1 + std::min<u32>(13, static_cast<u32>((above * 11651) >> 19));
}

// The position starts as page 1 of 1, since book pages count from 1.
View::View(u32 w, u32 h) : width(w), height(h) {
    place.page = 1;
    place.pages = 1;
}

// With an advanced panel open the face is taken from the choices still pending there, otherwise
// from the typography in force; both are laid over the defaults first.
std::optional<std::string> View::shown_face() const {
    const auto& own = panel_is_advanced(panel) ? typography_pending : typography;
    const orvell_records::typography::Face face = own.over(typography_defaults).shown_face(typography_defaults);
    if (face.is_publisher()) return std::nullopt;
    return face.name();
}

// A filtered and ordered copy. Its indexes are not those of `annotations`, and pages must be
// counted from it, or a filter would leave empty pages at the end.
std::vector<notes::Annotation> View::arranged() const {
    return notes::arrange(annotations, annot_filter, annot_sort == 1);
}

// Uses the same capacities as toc_rows, annot_rows and match_rows; changing one side alone would
// hide rows or add empty pages.
u32 View::sheet_pages() const {
    const auto g = geom();
    switch (sheet) {
        case 1:
            return page_count(toc.size(), toc_capacity());
        case 2:
            return page_count(arranged().size(), g.annot_capacity());
        case 3:
            return page_count(matches.size(), g.search_capacity());
        default:
            return 1;
    }
}

// The row is given up only when more than one fits, so at least one entry still shows: 10 rows
// become 9, but 1 stays 1.
u32 View::toc_capacity() const {
    const u32 rows = geom().list_capacity();
    return toc_coming && rows > 1 ? rows - 1 : rows;
}

std::vector<ListRow> View::toc_rows() const {
    // The current entry: the last one that starts at or before the page.
    std::optional<std::size_t> current;
    // Searching from the end makes the last of several entries on one page the current one.
    // Entries with page 0 are passed over. At book page 5, an entry on page 5 passes (4 < 5) and
    // one on page 6 does not.
    for (std::size_t i = toc.size(); i-- > 0;)
        if (toc[i].page >= 1 && toc[i].page - 1 < place.page) {
            current = i;
            break;
        }
    const auto [from, to] = page_slice(toc.size(), toc_capacity(), toc_page);
    std::vector<ListRow> rows;
    for (std::size_t i = from; i < to; ++i) {
        const u32 depth = toc[i].depth;
        // Depths 0 and 1 both become level 0, depth 2 becomes 1, and anything deeper is held at 2.
        // With no current entry the empty optional equals no index.
        rows.push_back({toc[i].title, depth == 0 ? 0 : std::min<u32>(2, depth - 1), current == i});
    }
    return rows;
}

// "Publisher Default" takes row 0, so the face at index i in `faces` is row i + 1.
std::vector<std::string> View::face_rows() const {
    std::vector<std::string> rows{"Publisher Default"};
    rows.insert(rows.end(), faces.begin(), faces.end());
    return rows;
}

std::pair<std::vector<std::string>, bool> View::face_page_rows() const {
    const auto rows = face_rows();
    const auto g = geom();
    const u32 capacity = panel_is_advanced(panel) ? g.adv_font_list_capacity() : g.font_list_capacity();
    const u32 pages = page_count(rows.size(), capacity);
    // The font list pages round: past its last page it starts again.
    return {slice(rows, capacity, face_page % pages), pages > 1};
}

u32 View::settings_pages() const { return static_cast<u32>(orvell_records::settings::pages(dictionaries.size())); }

// One label with a page other than 0 and text that is not just blanks is enough; a list holding
// only a blank label or one for page 0 counts as not supplied.
bool View::publisher_pages_available() const {
    return std::any_of(publisher_labels.begin(), publisher_labels.end(),
                       [](const auto& l) { return l.second != 0 && !text::trim(l.first).empty(); });
}

// Stored numbers are held to the last label before indexing, so a `rotate` of 7 reads as
// "Landscape". Rows whose state is a switch get an empty value.
std::string View::set_value(Row row) const {
    switch (row) {
        case Row::Header:
            return orvell_records::settings::band_labels(true)[std::min<std::uint8_t>(header, 3)];
        case Row::Footer:
            return orvell_records::settings::band_labels(false)[std::min<std::uint8_t>(footer, 3)];
        case Row::Refresh:
            return refresh.label();
        case Row::Rotate:
            return kRotateLabels[std::min<std::uint8_t>(rotate, 2)];
        case Row::AdobePages:
            return publisher_pages_available() ? "" : "Not supplied";
        case Row::TurnBy:
            return kTurnByLabels[swipe_only ? 1 : 0];
        default:
            return "";
    }
}

std::vector<MenuRow> View::set_menu_rows(Row row) const {
    std::vector<MenuRow> out;
    switch (row) {
        case Row::Header:
        case Row::Footer: {
            const std::uint8_t chosen = row == Row::Header ? header : footer;
            const auto labels = orvell_records::settings::band_labels(row == Row::Header);
            for (std::size_t i = 0; i < labels.size(); ++i) out.push_back({labels[i], i == chosen});
            break;
        }
        case Row::Refresh:
            for (const auto& r : orvell_records::settings::Refresh::all()) out.push_back({r.label(), r == refresh});
            break;
        case Row::Rotate:
            // Without auto rotation the list starts at 1, so menu row 0 is "Portrait", whose
            // setting is 1: a row's position is then not the setting's value.
            for (std::uint8_t i = can_auto_rotate ? 0 : 1; i < 3; ++i) out.push_back({kRotateLabels[i], i == rotate});
            break;
        case Row::TurnBy:
            out.push_back({kTurnByLabels[0], !swipe_only});
            out.push_back({kTurnByLabels[1], swipe_only});
            break;
        default:
            break;
    }
    return out;
}

// Builds the fixed pages from page_rows and hands pages from 2 on to dict_rows.
std::vector<SetRow> View::set_rows() const {
    if (settings_page >= 2) return dict_rows();
    const auto g = geom();
    std::vector<SetRow> out;
    u32 index = 0;
    for (const RowSpec& plan : page_rows(settings_page, page_buttons)) {
        SetRow r;
        r.key = std::string(plan.row.key());
        r.label = plan.label;
        r.value = set_value(plan.row);
        r.label_cap_top = g.set_label_cap_top(settings_page, index);
        const auto box = g.set_row(settings_page, index);
        r.row_height = box.height;
        r.row_top = box.y;
        r.kind = plan.kind;
        const auto rule = g.set_row_rule(settings_page, index);
        r.rule = rule ? rule->y : 0;
        switch (plan.row) {
            case Row::Progress:
                r.on = progress_bar;
                break;
            case Row::AdobePages:
                // The stored wish alone does not turn the switch on; the book must supply page
                // numbers too. The kind is replaced here, so this has to follow the assignment
                // from the plan.
                r.on = publisher_pages && publisher_pages_available();
                if (!publisher_pages_available()) r.kind = SetRow::NotAvailable;
                break;
            case Row::Dark:
                r.on = dark;
                break;
            case Row::Pinch:
                r.on = pinch;
                break;
            case Row::EdgeBrightness:
                r.on = edge_brightness;
                break;
            default:
                break;
        }
        out.push_back(std::move(r));
        ++index;
    }
    return out;
}

std::vector<SetRow> View::dict_rows() const {
    const auto g = geom();
    const auto [from, to] = orvell_records::settings::dict_slice(dictionaries.size(), settings_page);
    std::vector<SetRow> out;
    for (std::size_t i = from; i < to; ++i) {
        const Shelved& d = dictionaries[i];
        // The geometry wants the row's place on this page, while `i` runs through the whole
        // dictionary list.
        const u32 index = static_cast<u32>(i - from);
        SetRow r;
        r.key = orvell_records::settings::dict_key(d.folder);
        r.label = d.name;
        r.value = d.label;
        r.label_cap_top = g.set_label_cap_top(settings_page, index);
        const auto box = g.set_row(settings_page, index);
        r.row_height = box.height;
        r.row_top = box.y;
        r.kind = SetRow::Dictionary;
        const auto rule = g.set_row_rule(settings_page, index);
        r.rule = rule ? rule->y : 0;
        r.on = d.enabled;
        out.push_back(std::move(r));
    }
    return out;
}

// detail_lines and detail_pages both start from this list, which keeps the shown page and the page
// count in step. Any tab but 1 gives the synopsis, or a notice when that is empty.
std::vector<details::Line> View::all_detail_lines() const {
    if (details_tab == 1) return details::lines_of(details);
    if (!synopsis.empty()) return synopsis;
    return details::wrap("This book carries no synopsis.", 58);
}

std::vector<details::Line> View::detail_lines() const {
    return slice(all_detail_lines(), details_per_page(height), details_page);
}

u32 View::detail_pages() const { return page_count(all_detail_lines().size(), details_per_page(height)); }

// Without a card there is still 1 page, while notecard_page_lines then gives no lines.
u32 View::notecard_pages() const {
    if (!note_card) return 1;
    return page_count(note_card->lines.size(), geom().notecard_lines());
}

std::vector<details::Line> View::notecard_page_lines() const {
    if (!note_card) return {};
    return slice(note_card->lines, geom().notecard_lines(), note_card->page);
}

std::vector<AnnotRow> View::annot_rows() const {
    const auto all = arranged();
    const auto [from, to] = page_slice(all.size(), geom().annot_capacity(), annot_page);
    std::vector<AnnotRow> rows;
    for (std::size_t i = from; i < to; ++i) {
        const auto& a = all[i];
        // A heading only where the chapter changes, also across pages.
        const bool new_chapter = i == 0 || all[i - 1].chapter != a.chapter;
        rows.push_back({new_chapter ? text::upper(a.chapter) : std::string(), notes::when(a.created, now, zone_offset),
                        a.note, a.passage, static_cast<std::uint8_t>(a.kind)});
    }
    return rows;
}

// Compares neighbours in the whole match list, so a chapter continued from the page before gets no
// second heading. Time and note stay empty for a search result.
std::vector<AnnotRow> View::match_rows() const {
    const auto [from, to] = page_slice(matches.size(), geom().search_capacity(), match_page);
    std::vector<AnnotRow> rows;
    for (std::size_t i = from; i < to; ++i) {
        const auto& m = matches[i];
        const bool new_chapter = i == 0 || matches[i - 1].chapter != m.chapter;
        rows.push_back({new_chapter ? text::upper(m.chapter) : std::string(), "", "", m.excerpt, 0});
    }
    return rows;
}

// `key_down` is an index into `caps`; a negative one, or one past the end, leaves all keys drawn
// unpressed.
std::vector<KeyCap> View::key_rows() const {
    std::vector<KeyCap> rows;
    rows.reserve(caps.size());
    for (std::size_t i = 0; i < caps.size(); ++i)
        rows.push_back({caps[i], key_down >= 0 && static_cast<std::size_t>(key_down) == i});
    return rows;
}

// Takes the smallest top among the keys, so their order does not matter. A first row at 620 gives
// 600; one at 20 or less gives 0, as the unsigned subtraction would otherwise wrap.
std::uint32_t keyboard_top_of(const velmar_ui::keyboard::Keyboard& keyboard) {
    const auto caps = keyboard.caps();
    if (caps.empty()) return 0;
    std::uint32_t first = caps.front().drawn.y;
    for (const auto& c : caps) first = std::min(first, c.drawn.y);
    return first > 20 ? first - 20 : 0;
}

}  // namespace velmar_reader::view
