// Base64 as records carry it (one run) and as books carry their pictures
// (lines): both readings of the input, held to each other.
#include <algorithm>
#include <string>

#include "fuzz.h"
#include "orvell_platform/base64.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using orvell_platform::Base64Spaces;
    const auto strict = orvell_platform::from_base64(bytes);
    const auto lines = orvell_platform::from_base64(bytes, Base64Spaces::skipped);
    if (strict.has_value() != orvell_platform::is_base64(bytes)) __builtin_trap();
    if (lines.has_value() != orvell_platform::is_base64(bytes, Base64Spaces::skipped)) __builtin_trap();
    // Skipping white space is reading the text without it.
    std::string bare(bytes);
    std::erase_if(bare, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
    if (lines != orvell_platform::from_base64(bare, Base64Spaces::skipped)) __builtin_trap();
    // Where the padding is not left out, that is the strict reading.
    if (bare.size() % 4 == 0 && lines != orvell_platform::from_base64(bare)) __builtin_trap();
    if (strict && (strict != lines || strict->size() > bytes.size() / 4 * 3)) __builtin_trap();
}
