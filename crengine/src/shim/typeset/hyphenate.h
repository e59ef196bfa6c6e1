// Word breaking by hyphenation patterns (Liang's method, as TeX and
// libhyphen use it). MuPDF breaks lines at soft hyphens and draws a hyphen
// there, so the shim hyphenates a book by putting soft hyphens (U+00AD)
// into the prepared copy's text.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace crengine_shim {

class Hyphenator {
public:
    // Reads a libhyphen dictionary (".dic": a charset line, then one
    // pattern a line) or an XML pattern file (".pattern": one pattern per
    // <pattern> element). False when nothing usable was read.
    bool load(const std::string& path);
    // Adds one pattern such as ".ab1c" or "1ba".
    void add_pattern(std::string_view pattern);
    bool empty() const { return patterns_.empty(); }
    // The places (counted in characters from the word's start, 1 to
    // length - 1) where the word may break.
    std::vector<std::size_t> breaks(const std::u32string& word) const;
    // The text with soft hyphens at every break of its words. Words of
    // letters only are hyphenated; character references are left whole.
    std::string hyphenate_text(std::string_view text) const;
    // A chapter with its body's text hyphenated and its markup unchanged.
    std::string hyphenate_chapter(const std::string& chapter) const;

    std::size_t left_min = 2, right_min = 2;

private:
    std::unordered_map<std::u32string, std::vector<unsigned char>> patterns_;
    std::size_t longest_ = 0;
};

// The hyphenator of the active dictionary, or null when none is active.
const Hyphenator* active_hyphenator();
// The active dictionary's tag, empty when none.
std::string active_hyphenation_tag();

}  // namespace crengine_shim
