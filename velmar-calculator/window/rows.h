// The calculator window's row record: one key of the pad, the toolkit's one
// key record (its field names are the shared ones; see key_cap.h).
#pragma once

#include "velmar_ui/toolkit/key_cap.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_calculator::ui {

using RowList = velmar_ui::toolkit::RowList;
template <class R>
using RowListOf = velmar_ui::toolkit::RowListOf<R>;

}  // namespace velmar_calculator::ui
