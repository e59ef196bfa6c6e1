/*
 * Moves the Advanced sheet through its life: opening copies the applied typography into a draft,
 * edits change only that draft, and applying or closing makes the two equal again. Handlers that
 * change what is laid out end in a retypeset, which picks its typography through
 * typography_laid_out and recuts the "After" pane through cut_after_pane. The "Before" pane is cut
 * only on opening and after Apply. The panel number decides which typography counts, so it has to
 * be set before a retypeset runs.
 */
#include "reading/acts_advanced.h"

#include <algorithm>
#include <utility>

#include "orvell_platform/text.h"
#include "reading/loop.h"
#include "say.h"
#include "velmar_ui/services/fuse.h"
#include "orvell_records/store.h"
#include "view/pages.h"

namespace velmar_reader::app {

namespace {

using orvell_records::typography::Control;
using orvell_records::typography::Typography;

constexpr std::uint8_t kAaPanel = 3, kAdvanced = 5, kAdvancedFaces = 6;

// One pane's picture, cut from the page as it is now. A dark page keeps
// its pictures the right way round, as the page image does.
QImage pane_of(const Reading& r, bool right) {
    const auto pane = r.view->geom().adv_pane(right);
    std::vector<view::Rect> pictures;
    // The crop reads finished pixels, so pending levels work is done first.
    if (!r.surface->levels_done) r.surface->levels_now();
    // On a light page the list stays empty and the crop gets no picture areas.
    if (r.view->dark)
        for (const auto& p : r.surface->record.valid()) pictures.push_back({p.x, p.y, p.w, p.h});
    return view::Panes::crop_with_pictures(pane.width, pane.height, std::as_const(*r.surface).pixels(), r.surface->width(),
                                           r.surface->height(), pictures);
}

// The two controls of the sheet and their step counts.
std::optional<std::pair<Control, std::uint32_t>> advanced_control(const std::string& key) {
    // The second value is a count, not the highest step: steps run from 0 to max_size, hence the +
    // 1.
    if (key == "font-size") return std::pair{Control::Size, orvell_records::typography::max_size + 1};
    if (key == "weight") return std::pair{Control::Weight, orvell_records::typography::max_weight + 1};
    return std::nullopt;
}

// Empty while the draft leaves the control untouched, which is different from a draft set to the
// default's step.
std::optional<std::uint32_t> draft_step(const Typography& t, Control c) {
    return c == Control::Size ? t.size : t.weight;
}

}  // namespace

bool advanced_open(const view::View& v) noexcept { return v.panel == kAdvanced || v.panel == kAdvancedFaces; }

const Typography& typography_laid_out(const view::View& v) noexcept {
    return advanced_open(v) ? v.typography_pending : v.typography;
}

void cut_after_pane(Reading& r) {
    if (advanced_open(*r.view)) r.window->set_after_image(pane_of(r, true));
}

void advanced_opened(Reading& r) {
    view::View& v = *r.view;
    // Any draft left from before is overwritten here, so the sheet starts with nothing to apply.
    v.typography_pending = v.typography;
    v.panel = kAdvanced;
    // The draft is the applied typography, so both panes show the page as
    // it is.
    r.window->set_before_image(pane_of(r, false));
    r.window->set_after_image(pane_of(r, true));
    r.dirty = true;
}

void advanced_closed(Reading& r) {
    view::View& v = *r.view;
    // Compared before the draft is reset below; afterwards the two are equal and the need for a
    // new layout could not be seen.
    const bool differed = v.typography_pending != v.typography;
    v.panel = kAaPanel;
    v.typography_pending = v.typography;
    r.dirty = true;
    if (!differed) return;
    say("the Advanced sheet was closed without applying.");
    // The page was laid out with the draft; it goes back to what applies.
    retypeset(r);
}

void advanced_reverted(Reading& r) {
    view::View& v = *r.view;
    const Typography before = v.typography_pending;
    // Only these three are cleared; the draft's vertical layout stays, since vertical_chosen keeps
    // it in step with the applied one.
    for (const Control c : {Control::Face, Control::Size, Control::Weight}) v.typography_pending.clear(c);
    say("Revert: the face, the size and the weight are back to untouched in the draft. Apply writes it.");
    r.dirty = true;
    // Reverting a draft that had none of the three set leaves the page as it is and spares a
    // layout.
    if (v.typography_pending != before) retypeset(r);
}

void advanced_applied(Reading& r) {
    view::View& v = *r.view;
    // The device takes what the draft sets and keeps the rest of its own,
    // so the page laid out stays the one the draft previewed.
    v.typography = v.typography_pending;
    // For example, a draft that sets only the size gives the device that size and leaves the
    // device's weight alone.
    v.typography_defaults = v.typography_pending.over(v.typography_defaults);
    orvell_records::store::save_typography(r.book_path, v.typography);
    say("Apply: the draft is this book's and the device's.");
    // The retypeset renews the "After" pane; "Before" has to be cut after it, from the new page.
    retypeset(r);
    // Nothing is drafted now: "Before" is the applied page too.
    if (advanced_open(v)) r.window->set_before_image(pane_of(r, false));
    r.dirty = true;
}

void advanced_dragged(Reading& r, const std::string& key, std::uint32_t x) {
    const auto control = advanced_control(key);
    if (!control) return;
    view::View& v = *r.view;
    // The finger's position becomes a step using the same count that bounds the nudges.
    const std::uint32_t step = v.geom().adv_step_at(x, control->second);
    // An untouched control compares as empty, so dragging it to the step it already shows still
    // records that step in the draft. Repeated drag events within one step stop here without a
    // layout.
    if (draft_step(v.typography_pending, control->first) == step) return;
    v.typography_pending.set_step(control->first, step);
    r.dirty = true;
    retypeset(r);
}

void advanced_nudged(Reading& r, const std::string& key, std::int32_t nudge) {
    const auto control = advanced_control(key);
    if (!control) return;
    view::View& v = *r.view;
    // The starting point is the step on show: the draft's own, or the device default's when the
    // draft has none.
    const std::uint32_t shown = v.typography_pending.shown_step(v.typography_defaults, control->first);
    // Worked out in 64 signed bits so that a nudge below 0 cannot wrap: shown 0 with nudge -1
    // gives -1, clamped to 0. The upper bound is the last step, one less than the count.
    const auto step = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(std::int64_t{shown} + nudge, 0, std::int64_t{control->second} - 1));
    // At either end a nudge changes nothing once the draft holds the value, but an untouched
    // control is still pinned to the step it shows.
    if (step == shown && !v.typography_pending.untouched(control->first)) return;
    v.typography_pending.set_step(control->first, step);
    r.dirty = true;
    retypeset(r);
}

void advanced_face_list_toggled(Reading& r) {
    view::View& v = *r.view;
    if (v.panel == kAdvancedFaces) {
        v.panel = kAdvanced;
    } else {
        v.panel = kAdvancedFaces;
        // The list opens at its first page each time, whatever page it was left on.
        v.face_page = 0;
    }
    r.dirty = true;
}

void advanced_face_chosen(Reading& r, std::uint32_t index) {
    view::View& v = *r.view;
    const auto rows = v.face_page_rows().first;
    // The index counts rows on the list page being shown. One past its end is ignored and the list
    // stays open.
    if (index >= rows.size()) return;
    const auto face = orvell_records::typography::Face::of_row(rows[index]);
    v.panel = kAdvanced;
    r.dirty = true;
    // Choosing the face already drafted only closes the list; no layout is needed.
    if (v.typography_pending.face == face) return;
    v.typography_pending.face = face;
    say("the Advanced sheet's draft face is " + orvell_platform::text::quoted(rows[index]) + ". Apply writes it.");
    retypeset(r);
}

void vertical_chosen(Reading& r, std::int32_t choice) {
    using orvell_records::typography::Vertical;
    view::View& v = *r.view;
    const Vertical vertical = choice == 1 ? Vertical::Compact : Vertical::Kobo;
    // This choice skips the draft: it goes at once to the book and the device defaults, and is
    // saved without an Apply.
    v.typography.vertical = vertical;
    v.typography_defaults.vertical = vertical;
    // A draft open beside it would otherwise lay the old box out again.
    v.typography_pending.vertical = vertical;
    orvell_records::store::save_typography(r.book_path, v.typography);
    const bool header = r.book->conf.header != velmar_ui::bands::Value::Off;
    const bool footer = r.book->conf.footer != velmar_ui::bands::Value::Off;
    const bool compact = vertical == Vertical::Compact;
    const auto rows = velmar_ui::fuse::rows(v.geom(), header, footer, compact);
    say(std::string("the page box is the ") + (compact ? "compact" : "kobo") + " one: rows " +
        std::to_string(rows.top) + " to " + std::to_string(rows.bottom) + ", header " + (header ? "on" : "off") +
        ", footer " + (footer ? "on" : "off"));
    r.dirty = true;
    retypeset(r);
}

}  // namespace velmar_reader::app
