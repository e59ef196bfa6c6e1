// PEM blocks of a text file: "-----BEGIN LABEL-----", base64 lines,
// "-----END LABEL-----". Text outside blocks is ignored; inside a block
// only base64 (and line ends, "\r\n" too) may stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dozuvurez/util/error.h"

namespace velmar_dozuvurez::pem {

struct Block {
    std::string label;
    std::string der;
};

// Every block in order; an error for a block that is not closed, closed
// under another label, or whose body is not base64.
dozuvurez::Result<std::vector<Block>> parse(std::string_view text);

}  // namespace velmar_dozuvurez::pem
