// The test window's derived properties, and its one computed property.
#include "window_test/window_model.h"

namespace velmar_ui::toolkit::window_test {

void WindowModel::recompute_derived() {
    put(half_width_, surface_width_ / 2.0f, Prop::half_width);
    put(wide_, surface_width_ > surface_height_, Prop::wide);
    put(typing_, field_focus_, Prop::typing);
    if (bound(Prop::caption)) put(caption_, QString::number(count_) + QStringLiteral(" items"), Prop::caption);
}

}  // namespace velmar_ui::toolkit::window_test
