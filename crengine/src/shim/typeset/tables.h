// Type scaling of tables too wide for the page (see tables.cpp).
#pragma once

#include <string>
#include <vector>

#include "dom.h"

namespace crengine_shim {

// The scale of each table of a chapter, in document order, in 1/1024 (1024:
// full size), for a page whose text is available pixels wide at a base
// size of em pixels; negative for a table that does not fit even at the
// smallest type and wraps within its columns.
std::vector<int> table_scales(const ChapterDom& dom, double available, double em);
// The chapter with each scaled table's type set at its scale.
std::string scale_tables(const std::string& chapter, const std::vector<int>& scales, double em);

}  // namespace crengine_shim
