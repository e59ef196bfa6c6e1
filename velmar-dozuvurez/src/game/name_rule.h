// The one rule for the names peers give their files. A received file is
// stored under its offered name (or a numbered variant), so the name must be
// a single plain file name: no path parts, not hidden, nothing a card's file
// system refuses, no control characters, at most 200 bytes.
#pragma once

#include <string_view>

#include "dozuvurez/model/dto.h"

namespace velmar_dozuvurez {

// The name exactly as it arrived; never split, trimmed or read as a path.
bool is_ordinary_file_name(std::string_view name);

namespace network {
// Whether any offered file's name breaks the rule (false for no files).
bool any_unordinary_file_name(const dozuvurez::model::IdMap<dozuvurez::model::FileDto>& files);
}  // namespace network

}  // namespace velmar_dozuvurez
