// The reader window's derived properties (derived.def) and the look-up
// card's two requests beside its callbacks; the rest of the model is written
// from the tables (velmar_ui_add_window).
#include "window/window_model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace velmar_reader::readerui {

namespace {

// Positions written as sums of the window's size are formed in double
// precision and stored back as single precision; std::fmax and std::fmin
// take the other operand when one is not a number.
float keep_inside(double width, double anchor, double half, double box) {
    return static_cast<float>(std::fmax(10.0, std::fmin(anchor - half, width - 10.0 - box)));
}

}  // namespace

// ---- the look-up card's own requests -------------------------------------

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
        wiki_stepped(static_cast<int>(std::clamp<long long>(step, INT32_MIN, INT32_MAX)));
    } else {
        dict_paged(page);
    }
}

// ---- derived properties --------------------------------------------------

void WindowModel::recompute_derived() {
    const double w = surface_width_;
    const double h = surface_height_;
#define VELMAR_PUT(name, value) put(name##_, value, Prop::name)

    VELMAR_PUT(bottom_buttons, page_buttons_ == 1);
    VELMAR_PUT(has_page_buttons, page_buttons_ != 2);
    VELMAR_PUT(fit_width, surface_width_);
    VELMAR_PUT(rotation_x, keep_inside(w, w - 423.0, 198.0, 396.0));
    VELMAR_PUT(light_x, keep_inside(w, w - 332.0, 401.0, 803.0));
    VELMAR_PUT(more_x, keep_inside(w, w - 65.0, 198.0, 396.0));
    VELMAR_PUT(notice_box_x, keep_inside(w, static_cast<double>(notice_x_), 280.0, 560.0));
    VELMAR_PUT(has_cover, !cover_image_.isNull());

    // The Wikipedia card's own measures, kept whether or not it shows.
    const float wiki_height = static_cast<float>(wiki_article_ ? h : std::fmin(h, 840.0));
    const float wiki_y =
        static_cast<float>(wiki_article_ ? 0.0 : std::fmax(0.0, h - static_cast<double>(wiki_height) - 31.0));
    VELMAR_PUT(lookup_wiki_height, wiki_height);
    VELMAR_PUT(lookup_wiki_y, wiki_y);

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
    VELMAR_PUT(lookup_lines, wiki ? static_cast<velmar_ui::toolkit::RowList*>(&wiki_lines_)
                                  : static_cast<velmar_ui::toolkit::RowList*>(&dict_senses_));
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
    const float bar_dy = static_cast<float>(double{bar_y} - double{y});
    VELMAR_PUT(lookup_title_dy, static_cast<float>(double{title_y} - double{y}));
    VELMAR_PUT(lookup_bar_dy, bar_dy);
    VELMAR_PUT(lookup_tail_height, static_cast<float>(double{height} - double{bar_dy}));
#undef VELMAR_PUT
}

}  // namespace velmar_reader::readerui
