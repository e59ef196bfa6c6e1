// The SVG renderer hook (orvell_set_svg_renderer in crengine_shim.h).
#pragma once

#include <string>
#include <vector>

#include "book.h"
#include "crengine_shim.h"

namespace crengine_shim {

bool svg_renderer_installed();
// The chapter with its SVG pictures (files it points at, and SVG written
// into it) replaced by the installed renderer's pictures, which are added
// to added; the chapter as it is when no renderer is installed.
std::string rasterize_svg(mu_engine* mu, const Book& book, const std::string& chapter_name, const std::string& chapter,
                          std::vector<Entry>& added);

}  // namespace crengine_shim
