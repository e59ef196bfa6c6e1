// Word breaking by hyphenation patterns (Liang's method, as TeX and
// libhyphen use it). MuPDF breaks lines at soft hyphens and draws a hyphen
// there, so the shim hyphenates a book by putting soft hyphens (U+00AD)
// into the prepared copy's text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace crengine_shim {

class Hyphenator {
public:
    // Reads a libhyphen dictionary (".dic": a charset line, then one
    // pattern a line) or an XML pattern file (".pattern": one pattern per
    // <pattern> element). False when nothing usable was read. A dictionary
    // of two levels (German's: the patterns after a NEXTLEVEL line) breaks
    // a word first where its parts meet, by the first level, then each part
    // by the second, as libhyphen does; one level's patterns mixed with the
    // other's break German words where neither would.
    bool load(const std::string& path);
    // Adds one pattern such as ".ab1c" or "1ba".
    void add_pattern(std::string_view pattern);
    bool empty() const { return pattern_count_ == 0 && !next_; }
    // The places (counted in characters from the word's start, 1 to
    // length - 1) where the word may break.
    std::vector<std::size_t> breaks(const std::u32string& word) const;
    // The text with soft hyphens at every break of its words. Words of
    // letters only are hyphenated; character references are left whole.
    std::string hyphenate_text(std::string_view text) const;
    // A chapter with its body's text hyphenated and its markup unchanged;
    // runs no line could hold broken (break_long_runs). A hyphenator with
    // no patterns breaks only those.
    std::string hyphenate_chapter(const std::string& chapter) const;

    std::size_t left_min = 2, right_min = 2;
    // The least letters beside a break next to where two parts meet.
    std::size_t compound_left_min = 0, compound_right_min = 0;

private:
    // The patterns as a trie of their letters, walked in place from each
    // position of a word: one step a letter, no substring and no hash. A
    // node that ends a pattern names its values (one more than its letters)
    // in values_. Patterns go into a growing trie (Node); lookups read a
    // packed copy of it (Packed) made after they are added, with each
    // node's children a sorted run of one edge array and the root's ASCII
    // children in a table.
    struct Edge {
        char32_t letter;
        std::uint32_t node;
    };
    struct Node {
        std::vector<Edge> edges;
        std::uint32_t values_at = 0, values_count = 0;  // values_count 0: no pattern ends here
    };
    struct Packed {
        std::uint32_t first_edge = 0, edge_count = 0;
        std::uint32_t values_at = 0, values_count = 0;
    };
    void insert(std::string_view pattern);
    // Packs the trie and lets the growing one go; unpack makes it again.
    void pack();
    void unpack();
    std::uint32_t child(std::uint32_t node, char32_t letter) const;
    std::uint32_t add_child(std::uint32_t node, char32_t letter);
    // The odd points of w (the folded word between dots), into points
    // (w.size() + 1 of them, zeroed).
    void points_of(const char32_t* w, std::size_t n, unsigned char* points) const;
    // The breaks of a decoded word into out (cleared first), with scratch
    // buffers reused by the caller.
    void breaks_into(const char32_t* word, std::size_t n, std::vector<std::size_t>& out, std::u32string& w,
                     std::vector<unsigned char>& points) const;

    std::vector<Node> nodes_ = std::vector<Node>(1);  // empty once packed
    std::vector<Packed> packed_ = std::vector<Packed>(1);
    std::vector<char32_t> letters_;       // the packed edges' letters
    std::vector<std::uint32_t> targets_;  // and the nodes they lead to
    std::uint32_t root_ascii_[128] = {};
    std::vector<unsigned char> values_;
    std::size_t pattern_count_ = 0;
    // A libhyphen dictionary is read as libhyphen reads it: its patterns
    // were made and checked with libhyphen, whose reading of them German's
    // two levels depend on (its second level alone breaks "sammen-arbeit"
    // as "samme-narbeit" when each pattern inside another counts).
    bool read_as_libhyphen_ = false;
    // The second level, when this is the first of two.
    std::unique_ptr<Hyphenator> next_;
    // The breaks of folded letters w[0, n) by the two levels (positions
    // 1 to n - 1), before the word's margins; left_edge and right_edge say
    // whether the part starts or ends the word, else the compound margins
    // hold there.
    void compound_breaks(const char32_t* w, std::size_t n, bool left_edge, bool right_edge,
                         std::vector<std::size_t>& out) const;
    // The odd points of one level over the folded letters w[0, n) with
    // dots around them: the positions 1 to n - 1 after which w may break.
    void level_breaks(const char32_t* w, std::size_t n, std::vector<std::size_t>& out) const;
};

// A run of characters with nowhere to end a line (no space, hyphen or
// soft hyphen, as in a text with no spaces) longer than this is no word:
// MuPDF would draw it on one line past the margin, and draws a page of it
// in a time that grows with the whole run. Such a run may break every
// kRunPiece characters (a zero-width space, so nothing is drawn at the
// break); shorter runs are left as they are.
inline constexpr std::size_t kRunMost = 24, kRunPiece = 8;
// The text (XML character data) with those breaks in its long runs, none
// of them inside a character's cluster (a letter and its marks).
std::string break_long_runs(std::string_view text);
// The text (XML character data) with a zero-width space between the words
// of the scripts written without spaces (Thai, Lao, Khmer, Myanmar), as
// ICU's dictionaries of them tell the words apart, and after each Tibetan
// syllable's tsheg or shad: MuPDF ends a line there, and nowhere inside a
// word or syllable of theirs.
std::string break_between_words(std::string_view text);

// The punctuation a script shares with no alphabet (the Arabic comma,
// semicolon and question mark, the Indic danda...) is of no script of its
// own to MuPDF, which draws it from the face of the text around it: beside
// Latin words, from a Latin face, which lacks it, as a box. Such a
// character with a left-to-right letter before or after it in its text is
// put in a span of the class kMarkClassPrefix + the script's name, which
// the stylesheet sets in the fallback face of that script; the text
// otherwise as it was (XML character data).
inline constexpr const char* kMarkClassPrefix = "velmar-script-";
struct MarkScript {
    const char* name;     // ICU's short name, lowered
    char32_t letter;      // one of its letters
    const char* marks[6]; // its shared punctuation, in UTF-8
};
// In the order a character of several of them takes the first.
inline constexpr MarkScript kMarkScripts[] = {
    {"arab", U'\u0627', {"\u060C", "\u061B", "\u061F", "\u0640", "\uFD3E", "\uFD3F"}},
    {"deva", U'\u0915', {"\u0964", "\u0965", "\u0951", "\u0952"}},
    {"geor", U'\u10D0', {"\u10FB"}},
    {"mong", U'\u1820', {"\u1802", "\u1803", "\u1805"}},
};
std::string set_marks_in_their_faces(std::string_view text);

// The hyphenator of the active dictionary, or null when none is active.
const Hyphenator* active_hyphenator();
// The active dictionary's tag, empty when none.
std::string active_hyphenation_tag();

}  // namespace crengine_shim
