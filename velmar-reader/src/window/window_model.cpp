/*
 * Holds the window's property values, works out the derived ones, and passes callbacks to their
 * handlers. A setter stores its value and calls changed(), which marks the property in pending_,
 * refreshes the derived fields and, outside a batch, runs flush() to emit the signals. Inside a
 * batch the marks gather until the outermost end_batch(), so a property written several times is
 * normally announced once, with its last value. The setters, callbacks and announce() cases are
 * generated from the .def tables.
 */
#include "window/window_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmar_reader::readerui {

namespace {

// Equal values change nothing; for floats a NaN written over a NaN is equal
// too, so a publish that repeats one wakes nobody.
template <class T>
bool same(const T& a, const T& b) {
    return a == b;
}
template <>
bool same<float>(const float& a, const float& b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Positions written as sums of the window's size are formed in double
// precision and stored back as single precision; std::fmax and std::fmin
// take the other operand when one is not a number.
float keep_inside(double width, double anchor, double half, double box) {
    // The left limit is applied last and so wins when the box does not fit: at width 400 a box of
    // 396 has the upper limit -6 and lands at 10. An anchor that is not a number gives the upper
    // limit.
    return static_cast<float>(std::fmax(10.0, std::fmin(anchor - half, width - 10.0 - box)));
}

// The handler is moved out of its slot for the call, so one that registers a replacement for
// itself does not destroy the function that is running. Until it returns the slot is empty, and
// raising the same callback from within it does nothing.
template <class F, class... A>
void raise_slot(F& slot, A&&... args) {
    F handler = std::move(slot);
    // A moved-from std::function has an unspecified value, and the test after the call needs a
    // truly empty slot.
    slot = nullptr;
    if (!handler) return;
    handler(std::forward<A>(args)...);
    // A handler registered meanwhile (handlers never do) would win.
    if (!slot) slot = std::move(handler);
}

}  // namespace

// ---- callbacks -------------------------------------------------------------

WindowCallbacks::WindowCallbacks(WindowModel* model) : QObject(model), model_(model) {}

#define VELMAR_CALLBACK0(name)                                                        \
    void WindowCallbacks::name() { raise_slot(name##_); }                             \
    void WindowCallbacks::on_##name(std::function<void()> handler) { name##_ = std::move(handler); }
#define VELMAR_CALLBACK1(name, T1, a1)                                                \
    void WindowCallbacks::name(T1 a1) { raise_slot(name##_, a1); }                    \
    void WindowCallbacks::on_##name(std::function<void(T1)> handler) { name##_ = std::move(handler); }
#define VELMAR_CALLBACK2(name, T1, a1, T2, a2)                                        \
    void WindowCallbacks::name(T1 a1, T2 a2) { raise_slot(name##_, a1, a2); }         \
    void WindowCallbacks::on_##name(std::function<void(T1, T2)> handler) { name##_ = std::move(handler); }
#define VELMAR_CALLBACK3(name, T1, a1, T2, a2, T3, a3)                                \
    void WindowCallbacks::name(T1 a1, T2 a2, T3 a3) { raise_slot(name##_, a1, a2, a3); } \
    void WindowCallbacks::on_##name(std::function<void(T1, T2, T3)> handler) { name##_ = std::move(handler); }
#define VELMAR_CALLBACK4(name, T1, a1, T2, a2, T3, a3, T4, a4)                                 \
    void WindowCallbacks::name(T1 a1, T2 a2, T3 a3, T4 a4) { raise_slot(name##_, a1, a2, a3, a4); } \
    void WindowCallbacks::on_##name(std::function<void(T1, T2, T3, T4)> handler) {              \
        name##_ = std::move(handler);                                                           \
    }
#include "window/callbacks.def"
#undef VELMAR_CALLBACK0
#undef VELMAR_CALLBACK1
#undef VELMAR_CALLBACK2
#undef VELMAR_CALLBACK3
#undef VELMAR_CALLBACK4

// The Wikipedia card goes first when both are open, the same choice recompute_derived() makes for
// the lookup_* values.
void WindowCallbacks::close_lookup() {
    if (model_->get_wiki_open()) {
        wiki_closed();
    } else {
        dict_closed();
    }
}

void WindowCallbacks::step_lookup(int page) {
    if (model_->get_wiki_open()) {
        // A relative step; the difference of two ints cannot be formed for
        // every pair, so it is kept within the int range.
        const long long step = static_cast<long long>(page) - model_->get_wiki_page();
        // The two cards count differently: with wiki_page at 3, a request for page 5 is sent as
        // the step 2, while the dictionary gets the page number itself.
        wiki_stepped(static_cast<int>(std::clamp<long long>(step, INT32_MIN, INT32_MAX)));
    } else {
        dict_paged(page);
    }
}

// ---- properties ------------------------------------------------------------

WindowModel::WindowModel(QObject* parent) : QObject(parent) {
    // Fills the derived fields from the defaults, then drops the marks this made; otherwise the
    // first write would announce them as changes.
    recompute_derived();
    pending_.reset();
}

WindowModel::~WindowModel() = default;

#define VELMAR_SCALAR(type, name)                   \
    void WindowModel::set_##name(type value) {      \
        if (same(name##_, value)) return;           \
        name##_ = std::move(value);                 \
        changed(Prop::name);                        \
    }
#define VELMAR_TEXT(name, def) VELMAR_SCALAR(QString, name)
#define VELMAR_LENGTH(name, def) VELMAR_SCALAR(float, name)
#define VELMAR_INT(name, def) VELMAR_SCALAR(int, name)
#define VELMAR_FLOAT(name, def) VELMAR_SCALAR(float, name)
#define VELMAR_BOOL(name, def) VELMAR_SCALAR(bool, name)
// QImage compares by content, so an equal picture in another buffer is not stored and the earlier
// one stays.
#define VELMAR_IMAGE(name) VELMAR_SCALAR(QImage, name)
// A list is always new: it is announced whatever it holds.
#define VELMAR_TEXTS(name)                           \
    void WindowModel::set_##name(QStringList value) { \
        name##_ = std::move(value);                  \
        changed(Prop::name);                         \
    }
// The list model takes its rows at once, even inside a batch; only the property's own signal
// waits. That signal follows even when the rows are equal.
#define VELMAR_ROWS(Record, name)                               \
    void WindowModel::set_##name(std::vector<Record> rows) {    \
        name##_.assign(std::move(rows));                        \
        changed(Prop::name);                                    \
    }
#include "window/properties.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_SCALAR

float WindowModel::get_probe_width() {
    // The measuring text follows `probe_text` when it is announced; inside
    // a batch that has not happened yet.
    const auto text = static_cast<std::size_t>(Prop::probe_text);
    if (pending_.test(text)) {
        // Cleared before emitting, so the flush that ends the batch does not announce the same
        // text again.
        pending_.reset(text);
        emit probe_text_changed();
    }
    return probe_width_;
}

void WindowModel::set_probe_width(float width) {
    if (same(probe_width_, width)) return;
    probe_width_ = width;
    changed(Prop::probe_width);
}

void WindowModel::end_batch() {
    // Batches nest: going from depth 2 to 1 announces nothing, from 1 to 0 everything pending. The
    // test keeps an extra call from taking the depth below zero.
    if (batch_depth_ > 0) --batch_depth_;
    if (batch_depth_ == 0) flush();
}

void WindowModel::changed(Prop prop) {
    pending_.set(static_cast<std::size_t>(prop));
    // Derived values follow at once, so a getter inside a batch answers
    // with them too; announcing waits for the batch.
    recompute_derived();
    if (batch_depth_ == 0) flush();
}

void WindowModel::flush() {
    // A binding that writes a property while changes are being announced
    // (the light sheet's sliders, the measuring text) adds to what is
    // pending; the outer pass announces it.
    if (flushing_) return;
    flushing_ = true;
    // Each pass works on a copy of the marks, so a write made by a signal's receiver lands in
    // pending_ for the next pass. The loop ends once a pass causes no new change; a receiver that
    // rewrites a list on that list's own signal would keep it running, as lists skip the equality
    // test.
    while (pending_.any()) {
        recompute_derived();
        const auto now = pending_;
        pending_.reset();
        for (int i = 0; i < kPropCount; ++i) {
            if (now.test(static_cast<std::size_t>(i))) announce(static_cast<Prop>(i));
        }
    }
    flushing_ = false;
}

void WindowModel::announce(Prop prop) {
    switch (prop) {
#define VELMAR_ANNOUNCE(name)  \
    case Prop::name:           \
        emit name##_changed(); \
        break;
#define VELMAR_TEXT(name, def) VELMAR_ANNOUNCE(name)
#define VELMAR_LENGTH(name, def) VELMAR_ANNOUNCE(name)
#define VELMAR_INT(name, def) VELMAR_ANNOUNCE(name)
#define VELMAR_FLOAT(name, def) VELMAR_ANNOUNCE(name)
#define VELMAR_BOOL(name, def) VELMAR_ANNOUNCE(name)
#define VELMAR_IMAGE(name) VELMAR_ANNOUNCE(name)
#define VELMAR_TEXTS(name) VELMAR_ANNOUNCE(name)
#define VELMAR_ROWS(Record, name) VELMAR_ANNOUNCE(name)
#define VELMAR_DERIVED(type, name) VELMAR_ANNOUNCE(name)
#include "window/properties.def"
#include "window/derived.def"
#undef VELMAR_TEXT
#undef VELMAR_LENGTH
#undef VELMAR_INT
#undef VELMAR_FLOAT
#undef VELMAR_BOOL
#undef VELMAR_IMAGE
#undef VELMAR_TEXTS
#undef VELMAR_ROWS
#undef VELMAR_DERIVED
        // probe_width has a handwritten setter and its own case here, outside the two tables.
        VELMAR_ANNOUNCE(probe_width)
#undef VELMAR_ANNOUNCE
    case Prop::count_:
        break;
    }
}

void WindowModel::recompute_derived() {
    const double w = surface_width_;
    const double h = surface_height_;
    auto put = [this](auto& slot, auto value, Prop prop) {
        // Compared in the slot's own type, after any rounding to float, so only a derived value
        // that really differs is marked. Nothing is emitted here; the caller's flush does that.
        if (same(slot, static_cast<std::decay_t<decltype(slot)>>(value))) return;
        slot = value;
        pending_.set(static_cast<std::size_t>(prop));
    };
#define VELMAR_PUT(name, value) put(name##_, value, Prop::name)

    // For page_buttons_ 0, 1 and 2 the pair (bottom_buttons, has_page_buttons) is (false, true),
    // (true, true) and (false, false).
    VELMAR_PUT(bottom_buttons, page_buttons_ == 1);
    VELMAR_PUT(has_page_buttons, page_buttons_ != 2);
    VELMAR_PUT(fit_width, surface_width_);
    // At a width of 1000, rotation_x is 577 - 198 = 379, while light_x is held back from 267 to
    // 187 and more_x from 737 to 594.
    VELMAR_PUT(rotation_x, keep_inside(w, w - 423.0, 198.0, 396.0));
    VELMAR_PUT(light_x, keep_inside(w, w - 332.0, 401.0, 803.0));
    VELMAR_PUT(more_x, keep_inside(w, w - 65.0, 198.0, 396.0));
    VELMAR_PUT(notice_box_x, keep_inside(w, static_cast<double>(notice_x_), 280.0, 560.0));
    VELMAR_PUT(has_cover, !cover_image_.isNull());

    // The Wikipedia card's own measures, kept whether or not it shows.
    const float wiki_height = static_cast<float>(wiki_article_ ? h : std::fmin(h, 840.0));
    // At h = 1000 the card is 840 high and starts at 129, leaving 31 below; at h = 860 the sum
    // would be -11, so it starts at 0.
    const float wiki_y =
        static_cast<float>(wiki_article_ ? 0.0 : std::fmax(0.0, h - static_cast<double>(wiki_height) - 31.0));
    VELMAR_PUT(lookup_wiki_height, wiki_height);
    VELMAR_PUT(lookup_wiki_y, wiki_y);

    // With neither card open, the lookup_* values are the dictionary's.
    const bool wiki = wiki_open_;
    VELMAR_PUT(lookup_open, dict_open_ || wiki_open_);
    const float x = wiki ? (wiki_article_ ? 0.0f : 31.0f) : dict_x_;
    const float y = wiki ? wiki_y : dict_y_;
    const float height = wiki ? wiki_height : dict_height_;
    VELMAR_PUT(lookup_x, x);
    VELMAR_PUT(lookup_width, wiki ? static_cast<float>(w - 2.0 * x) : dict_width_);
    VELMAR_PUT(lookup_height, height);
    VELMAR_PUT(lookup_y, y);
    VELMAR_PUT(lookup_source, wiki ? QStringLiteral("Wikipedia \u00b7 CC BY-SA") : dict_name_);
    // What is compared is the pointer, so new rows in the list already shown do not mark
    // lookup_lines; switching cards does.
    VELMAR_PUT(lookup_lines, wiki ? static_cast<RowList*>(&wiki_lines_) : static_cast<RowList*>(&dict_senses_));
    VELMAR_PUT(lookup_next, wiki ? -1 : dict_next_);
    VELMAR_PUT(lookup_page, wiki ? wiki_page_ : dict_page_);
    VELMAR_PUT(lookup_pages, wiki ? wiki_pages_ : dict_pages_);
    const float title_y = wiki ? static_cast<float>(double{y} + 101.0) : dict_title_y_;
    const float bar_y = wiki ? static_cast<float>(double{y} + double{height} - 120.0) : dict_bar_y_;
    VELMAR_PUT(lookup_title_y, title_y);
    VELMAR_PUT(lookup_text_y, wiki ? static_cast<float>(double{y} + 139.0) : dict_text_y_);
    VELMAR_PUT(lookup_body_height, wiki ? static_cast<float>(double{height} - 278.0) : dict_body_height_);
    VELMAR_PUT(lookup_body_y, wiki ? static_cast<float>(double{y} + 102.0) : dict_body_y_);
    VELMAR_PUT(lookup_bar_y, bar_y);
    // The _dy values are measured from the card's top. For the card at 129 with height 840 the bar
    // is at 849, so bar_dy is 720 and the tail below it 120.
    const float bar_dy = static_cast<float>(double{bar_y} - double{y});
    VELMAR_PUT(lookup_title_dy, static_cast<float>(double{title_y} - double{y}));
    VELMAR_PUT(lookup_bar_dy, bar_dy);
    VELMAR_PUT(lookup_tail_height, static_cast<float>(double{height} - double{bar_dy}));
#undef VELMAR_PUT
}

}  // namespace velmar_reader::readerui
