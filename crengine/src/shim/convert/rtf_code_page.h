// The code page of an RTF document's 8-bit text.
#pragma once

#include <string>
#include <string_view>

namespace crengine_shim::encoding {

// The code page of an RTF document's 8-bit text ("\\'hh" and bytes above
// ASCII) when it names none (no "\\ansicpg"): the one detected, or
// empty when it names one, has no 8-bit text or is read as its default
// (cp1252) anyway.
std::string rtf_code_page(std::string_view rtf, std::string_view what);

}  // namespace crengine_shim::encoding
