// The SVG renderer hook (orvell_set_svg_renderer in crengine_shim.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"
#include "crengine_shim.h"

namespace crengine_shim {

bool svg_renderer_installed();
// Whether a text may hold an SVG picture ("<svg", "<x:svg" or a name
// ending ".svg"); false says it holds none.
bool may_hold_svg(std::string_view text);
// The chapter with its SVG pictures (files it points at, and SVG written
// into it) replaced by PNG pictures, which are added to added: drawn by the
// installed renderer, or by MuPDF's SVG code within the shim's bounds when
// none is installed. A refused picture is replaced by none.
// A picture found in kept under its name, drawn from the same source, is
// taken from there (moved out) rather than drawn; each picture drawn here
// is named in drawn (its source; its PNG is the added entry of that name).
std::string rasterize_svg(mu_engine* mu, const Book& book, const std::string& chapter_name, const std::string& chapter,
                          std::vector<Entry>& added, std::vector<KeptPicture>* kept = nullptr,
                          std::vector<DrawnPicture>* drawn = nullptr);

// A FictionBook or HTML page with its SVG pictures (written into it, and for
// an HTML page the SVG files it points at, read from folder) replaced by
// the same PNG pictures as data: addresses; an HTML page's other pictures
// by file come in as data: addresses too, since a page with changes is
// read from memory. Nothing when it has no SVG picture.
std::optional<std::string> svg_pictures_inline(mu_engine* mu, const Book& book, const std::string& text,
                                               const std::string& folder);
// The bytes MuPDF reads for a FictionBook or HTML page held in the model
// (book.entries[0]), which is at path: with its SVG pictures drawn as
// above, or as it is.
void page_with_pictures(mu_engine* mu, const Book& book, const std::string& path, std::string& out);

}  // namespace crengine_shim
