#include "hyphenate.h"

#include <iconv.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out += orvell_platform::text::decode_utf8(s, i);
    return out;
}

// ASCII, most of most books' text, answered at once; the rest by ICU,
// not by the C library, whose answers follow the process's locale: in the
// "C" locale a reader runs in, "ä" and every Cyrillic letter were no
// letters, so German words broke apart at their umlauts and Russian ones
// were never hyphenated.
// The combining marks of a word are part of it: a Devanagari vowel sign
// or a Thai tone mark splits no word in two (the patterns of those
// languages hold them), and no soft hyphen goes in before one.
bool is_letter(char32_t c) {
    if (c < 128) return (c | 0x20) >= U'a' && (c | 0x20) <= U'z';
    return u_isalpha(UChar32(c)) != 0 || (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0;
}

// Whether a line may end between before and c without cutting a
// character as its reader sees it (a grapheme cluster: a letter with its
// marks, a Hangul syllable of jamo, an emoji with its joiners and
// modifiers, a flag's two letters): the rules of Unicode's text
// segmentation that a run of letters meets.
bool cluster_boundary(char32_t before, char32_t c) {
    if (before < 0x300 && c < 0x300) return true;  // no mark, joiner or jamo here
    const auto kind = [](char32_t x) {
        return UGraphemeClusterBreak(u_getIntPropertyValue(UChar32(x), UCHAR_GRAPHEME_CLUSTER_BREAK));
    };
    const UGraphemeClusterBreak b = kind(before), a = kind(c);
    if (a == U_GCB_EXTEND || a == U_GCB_ZWJ || a == U_GCB_SPACING_MARK || b == U_GCB_PREPEND) return false;
    if (b == U_GCB_ZWJ && u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC)) return false;
    if (b == U_GCB_REGIONAL_INDICATOR && a == U_GCB_REGIONAL_INDICATOR) return false;
    if (b == U_GCB_L && (a == U_GCB_L || a == U_GCB_V || a == U_GCB_LV || a == U_GCB_LVT)) return false;
    if ((b == U_GCB_LV || b == U_GCB_V) && (a == U_GCB_V || a == U_GCB_T)) return false;
    if ((b == U_GCB_LVT || b == U_GCB_T) && a == U_GCB_T) return false;
    return true;
}

// The scripts written without spaces between their words, whose lines
// ICU ends where they may: between words by a dictionary of their words
// (Thai, Lao, Khmer, Myanmar), after a syllable's tsheg or a shad
// (Tibetan, Dzongkha's script). MuPDF ends lines only at spaces, so the
// rest of such a text was cut wherever the line was full, inside a word or
// a syllable.
bool unspaced_script(UChar32 c) {
    if (c < 0x0E00 || c > 0x1AFF) return false;
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &error);
    return U_SUCCESS(error) && (script == USCRIPT_THAI || script == USCRIPT_LAO || script == USCRIPT_KHMER ||
                                script == USCRIPT_MYANMAR || script == USCRIPT_TIBETAN);
}
char32_t fold(char32_t c) {
    if (c < 128) return c >= U'A' && c <= U'Z' ? c + 32 : c;
    return char32_t(u_tolower(UChar32(c)));
}

const std::string kSoftHyphen = "\xC2\xAD";
const std::string kZeroWidthSpace = "\xE2\x80\x8B";

// Where MuPDF may end a line whatever the word: after a space, a soft
// hyphen, a hyphen or a zero-width space, and between the ideographs and
// kana it breaks on its own.
bool ends_a_run(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-' || c == 0xAD || c == 0x200B || c == 0x2010 ||
           c == 0x2013 || c == 0x2014 || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000;
}

// The dictionaries of Debian's hyphen-* packages name their charset on the
// first line, and many are not UTF-8 (ISO8859-1, ISO8859-2, KOI8-R); the
// patterns are read as UTF-8, so the rest is converted first. False for a
// charset iconv does not know or bytes that are not in it.
bool to_utf8(const std::string& charset, std::string& text) {
    if (charset == "UTF-8" || charset == "utf-8" || charset.empty()) return true;
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size();
    char* at = out.data();
    std::size_t out_left = out.size();
    const bool ok = ::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1);
    ::iconv_close(cd);
    if (!ok) return false;
    out.resize(out.size() - out_left);
    text = std::move(out);
    return true;
}

}  // namespace

std::uint32_t Hyphenator::child(std::uint32_t node, char32_t letter) const {
    if (node == 0 && letter < 128) return root_ascii_[letter];
    const Packed& n = packed_[node];
    const char32_t* first = letters_.data() + n.first_edge;
    const char32_t* last = first + n.edge_count;
    // Most nodes have a few children: a scan beats a search there.
    if (n.edge_count <= 8) {
        for (const char32_t* at = first; at != last; ++at)
            if (*at >= letter) return *at == letter ? targets_[std::size_t(at - letters_.data())] : 0;
        return 0;
    }
    const char32_t* at = std::lower_bound(first, last, letter);
    return at != last && *at == letter ? targets_[std::size_t(at - letters_.data())] : 0;
}

void Hyphenator::pack() {
    if (nodes_.empty()) return;  // packed already, nothing added since
    packed_.assign(nodes_.size(), Packed{});
    letters_.clear();
    targets_.clear();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        packed_[i] = Packed{std::uint32_t(letters_.size()), std::uint32_t(n.edges.size()), n.values_at, n.values_count};
        for (const Edge& e : n.edges) {
            letters_.push_back(e.letter);
            targets_.push_back(e.node);
        }
    }
    std::fill(std::begin(root_ascii_), std::end(root_ascii_), 0);
    for (const Edge& e : nodes_[0].edges)
        if (e.letter < 128) root_ascii_[e.letter] = e.node;
    // The growing trie is a small allocation a node (some 2 MB for a
    // language's patterns) that no lookup reads; a pattern added later
    // makes it again from the packed copy.
    nodes_ = {};
}

void Hyphenator::unpack() {
    nodes_.assign(packed_.size(), Node{});
    for (std::size_t i = 0; i < packed_.size(); ++i) {
        const Packed& p = packed_[i];
        Node& n = nodes_[i];
        n.values_at = p.values_at;
        n.values_count = p.values_count;
        n.edges.reserve(p.edge_count);
        for (std::uint32_t k = p.first_edge; k < p.first_edge + p.edge_count; ++k)
            n.edges.push_back(Edge{letters_[k], targets_[k]});
    }
}

std::uint32_t Hyphenator::add_child(std::uint32_t node, char32_t letter) {
    auto& edges = nodes_[node].edges;
    auto it =
        std::lower_bound(edges.begin(), edges.end(), letter, [](const Edge& e, char32_t c) { return e.letter < c; });
    if (it != edges.end() && it->letter == letter) return it->node;
    const auto next = std::uint32_t(nodes_.size());
    edges.insert(it, Edge{letter, next});
    nodes_.emplace_back();  // after the insert: it may move edges' owner
    return next;
}

void Hyphenator::add_pattern(std::string_view pattern) {
    insert(pattern);
    pack();
}

void Hyphenator::insert(std::string_view pattern) {
    std::u32string letters;
    std::vector<unsigned char> values(1, 0);
    for (char32_t c : decode(pattern)) {
        if (c >= U'0' && c <= U'9') {
            values.back() = static_cast<unsigned char>(c - U'0');
        } else {
            letters += fold(c);
            values.push_back(0);
        }
    }
    if (letters.empty()) return;
    if (nodes_.empty()) unpack();
    std::uint32_t node = 0;
    for (char32_t c : letters) node = add_child(node, c);
    // A pattern given again replaces the earlier one.
    Node& n = nodes_[node];
    if (n.values_count == 0) ++pattern_count_;
    n.values_at = std::uint32_t(values_.size());
    n.values_count = std::uint32_t(values.size());
    values_.insert(values_.end(), values.begin(), values.end());
}

bool Hyphenator::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (path.ends_with(".pattern")) {
        xml::Scanner s(text);
        xml::Token t;
        std::size_t from = 0;
        bool inside = false;
        while (s.next(t)) {
            if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "pattern" && !t.self_closing) {
                inside = true;
                from = t.end;
            } else if (t.kind == xml::Kind::End && inside && xml::local_name(t.name) == "pattern") {
                std::string body = xml::unescape(std::string_view(text).substr(from, t.begin - from));
                std::istringstream words(body);
                std::string p;
                while (words >> p) insert(p);
                inside = false;
            }
        }
    } else {
        const std::size_t eol = text.find('\n');
        std::string charset = text.substr(0, eol);
        while (!charset.empty() && (charset.back() == '\r' || charset.back() == ' ')) charset.pop_back();
        std::string body = eol == std::string::npos ? std::string() : text.substr(eol + 1);
        if (!to_utf8(charset, body)) return false;
        std::istringstream lines(body);
        std::string line;
        read_as_libhyphen_ = true;
        Hyphenator* level = this;  // the level the patterns go to
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] == '%' || line[0] == '#') continue;
            if (line.starts_with("NEXTLEVEL") && level == this) {
                next_ = std::make_unique<Hyphenator>();
                next_->read_as_libhyphen_ = true;
                level = next_.get();
                continue;
            }
            // The margins are the word's, read on the first level.
            if (level == this && line.starts_with("LEFTHYPHENMIN")) {
                left_min = std::size_t(std::max(1, std::atoi(line.c_str() + 13)));
                continue;
            }
            if (level == this && line.starts_with("RIGHTHYPHENMIN")) {
                right_min = std::size_t(std::max(1, std::atoi(line.c_str() + 14)));
                continue;
            }
            if (level == this && line.starts_with("COMPOUNDLEFTHYPHENMIN")) {
                compound_left_min = std::size_t(std::max(0, std::atoi(line.c_str() + 21)));
                continue;
            }
            if (level == this && line.starts_with("COMPOUNDRIGHTHYPHENMIN")) {
                compound_right_min = std::size_t(std::max(0, std::atoi(line.c_str() + 22)));
                continue;
            }
            // Other keywords and non-standard patterns are not ours.
            if (line.find('/') != std::string::npos || std::isupper(static_cast<unsigned char>(line[0]))) continue;
            level->insert(line);
        }
        if (next_) {
            next_->pack();
            if (next_->pattern_count_ == 0) next_.reset();
        }
    }
    pack();
    // (A first level may be empty: French's dictionary opens with its
    // NEXTLEVEL, so that every word is one part.)
    return !empty();
}

void Hyphenator::points_of(const char32_t* w, std::size_t n, unsigned char* points) const {
    if (read_as_libhyphen_) {
        // libhyphen's reading: after each letter, only the pattern that is
        // the longest run ending there and starting some pattern counts
        // (not the shorter patterns inside that run).
        std::size_t open_from = 0;  // the earliest start whose run still goes on
        for (std::size_t e = 0; e < n; ++e) {
            std::uint32_t node = 0;
            for (std::size_t s = open_from; s <= e; ++s) {
                node = 0;
                std::size_t j = s;
                for (; j <= e; ++j) {
                    node = child(node, w[j]);
                    if (node == 0) break;
                }
                if (node != 0) {
                    open_from = s;
                    break;
                }
            }
            if (node == 0) {
                open_from = e + 1;
                continue;
            }
            const Packed& at = packed_[node];
            const std::size_t from = open_from;
            for (std::uint32_t k = 0; k < at.values_count; ++k)
                points[from + k] = std::max(points[from + k], values_[at.values_at + k]);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t node = 0;
        for (std::size_t j = i; j < n; ++j) {
            node = child(node, w[j]);
            if (node == 0) break;
            const Packed& at = packed_[node];
            for (std::uint32_t k = 0; k < at.values_count; ++k)
                points[i + k] = std::max(points[i + k], values_[at.values_at + k]);
        }
    }
}

void Hyphenator::breaks_into(const char32_t* word, std::size_t n, std::vector<std::size_t>& out, std::u32string& w,
                             std::vector<unsigned char>& points) const {
    out.clear();
    if (n < left_min + right_min || empty()) return;
    if (next_) {
        w.clear();
        for (std::size_t i = 0; i < n; ++i) w += fold(word[i]);
        compound_breaks(w.data(), n, true, true, out);
        std::erase_if(out, [&](std::size_t i) { return i < left_min || i + right_min > n; });
        return;
    }
    w.assign(1, U'.');
    for (std::size_t i = 0; i < n; ++i) w += fold(word[i]);
    w += U'.';
    points.assign(w.size() + 1, 0);
    points_of(w.data(), w.size(), points.data());
    // points[i + 1] is the value between word[i - 1] and word[i].
    for (std::size_t i = left_min; i + right_min <= n; ++i)
        if (points[i + 1] % 2 == 1) out.push_back(i);
}

void Hyphenator::level_breaks(const char32_t* w, std::size_t n, std::vector<std::size_t>& out) const {
    out.clear();
    std::u32string dotted(1, U'.');
    dotted.append(w, n);
    dotted += U'.';
    std::vector<unsigned char> points(dotted.size() + 1, 0);
    points_of(dotted.data(), dotted.size(), points.data());
    for (std::size_t i = 1; i < n; ++i)
        if (points[i + 1] % 2 == 1) out.push_back(i);
}

void Hyphenator::compound_breaks(const char32_t* w, std::size_t n, bool left_edge, bool right_edge,
                                 std::vector<std::size_t>& out) const {
    out.clear();
    std::vector<std::size_t> meets;
    level_breaks(w, n, meets);
    if (meets.empty()) {
        // One part: the second level's breaks, away from the parts beside it.
        next_->level_breaks(w, n, out);
        std::erase_if(out, [&](std::size_t i) {
            return (!left_edge && i < compound_left_min) || (!right_edge && i + compound_right_min > n);
        });
        return;
    }
    // Each part between two meeting places broken on its own (a part may
    // hold parts of its own); the meeting places are breaks.
    meets.push_back(n);
    std::size_t from = 0;
    std::vector<std::size_t> inner;
    for (std::size_t to : meets) {
        compound_breaks(w + from, to - from, from == 0 && left_edge, to == n && right_edge, inner);
        for (std::size_t i : inner) out.push_back(from + i);
        if (to < n) out.push_back(to);
        from = to;
    }
}

std::vector<std::size_t> Hyphenator::breaks(const std::u32string& word) const {
    std::vector<std::size_t> out;
    std::u32string w;
    std::vector<unsigned char> points;
    breaks_into(word.data(), word.size(), out, w, points);
    return out;
}

std::string Hyphenator::hyphenate_text(std::string_view text) const {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // Scratch reused from word to word.
    std::u32string word, folded;
    std::vector<std::size_t> starts;  // byte offsets of each letter
    std::vector<std::size_t> at;
    std::vector<unsigned char> points;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '&') {  // a reference is copied whole
            auto semi = text.find(';', i);
            std::size_t end = semi == std::string_view::npos || semi - i > 12 ? i + 1 : semi + 1;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        // The next run of letters.
        std::size_t j = i;
        word.clear();
        starts.clear();
        while (j < text.size() && text[j] != '&') {
            std::size_t next = j;
            const char32_t cp = static_cast<unsigned char>(text[j]) < 0x80
                                    ? char32_t(text[next++])
                                    : orvell_platform::text::decode_utf8(text, next);
            if (!is_letter(cp)) break;
            starts.push_back(j);
            word += cp;
            j = next;
        }
        if (word.empty()) {
            out += text[i++];
            continue;
        }
        breaks_into(word.data(), word.size(), at, folded, points);
        std::size_t prev = i;
        for (std::size_t k : at) {
            out.append(text.substr(prev, starts[k] - prev));
            out += kSoftHyphen;
            prev = starts[k];
        }
        out.append(text.substr(prev, j - prev));
        i = j;
    }
    return out;
}

std::string break_between_words(std::string_view text) {
    // Nothing to do in most text: no character of those scripts (all of
    // them are three bytes of UTF-8, from 0xE0 0xB8).
    std::size_t first = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = std::int32_t(text.size());
    auto next_unspaced = [&](std::int32_t from) {
        for (std::int32_t i = from; i < n;) {
            if (bytes[i] < 0xE0) {
                ++i;
                continue;
            }
            const std::int32_t at = i;
            UChar32 c;
            U8_NEXT(bytes, i, n, c);
            if (c >= 0 && unspaced_script(c)) return at;
        }
        return n;
    };
    std::int32_t run = next_unspaced(0);
    if (run == n) return std::string(text);
    // One line break iterator a thread: making one reads ICU's rules and
    // dictionaries (milliseconds), breaking a run costs microseconds.
    thread_local std::unique_ptr<icu::BreakIterator> lines;
    if (!lines) {
        UErrorCode error = U_ZERO_ERROR;
        lines.reset(icu::BreakIterator::createLineInstance(icu::Locale("th"), error));
        if (U_FAILURE(error)) lines.reset();
    }
    if (!lines) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    while (run < n) {
        out.append(text.substr(first, std::size_t(run - first)));
        // The run: those scripts' characters and the marks among them, up to
        // a space, a reference or a character of another script.
        std::int32_t end = run;
        for (std::int32_t i = run; i < n;) {
            UChar32 c;
            U8_NEXT(bytes, i, n, c);
            if (c < 0 || !(unspaced_script(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0)) break;
            end = i;
        }
        std::string_view piece = text.substr(std::size_t(run), std::size_t(end - run));
        const icu::UnicodeString units =
            icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), std::int32_t(piece.size())));
        lines->setText(units);
        // Each boundary inside the run gets a zero-width space, where MuPDF
        // may end a line and draws nothing. Units and bytes are walked
        // together: every character of the run is one unit and three bytes.
        std::int32_t unit = 0, byte = 0;
        for (std::int32_t b = lines->next(); b != icu::BreakIterator::DONE && b < units.length(); b = lines->next()) {
            while (unit < b) {
                UChar32 c;
                U8_NEXT(reinterpret_cast<const std::uint8_t*>(piece.data()), byte, std::int32_t(piece.size()), c);
                unit += U16_LENGTH(c < 0 ? 0xFFFD : c);
            }
            out.append(piece.substr(0, std::size_t(byte)));
            out += kZeroWidthSpace;
            piece.remove_prefix(std::size_t(byte));
            byte = 0;
        }
        out.append(piece);
        first = end;
        run = next_unspaced(end);
    }
    out.append(text.substr(std::size_t(first)));
    return out;
}

namespace {

// The script whose face draws a character MuPDF takes for no script's:
// the first of kMarkScripts among its script extensions.
const char* mark_script(UChar32 c) {
    // Only the marks kMarkScripts names: the stylesheet sets a script's
    // face only for a book that holds one of them.
    char utf8[4];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(utf8, length, c);
    const std::string_view own(utf8, std::size_t(length));
    bool named = false;
    for (const MarkScript& m : kMarkScripts)
        for (const char* mark : m.marks) named = named || (mark && own == mark);
    if (!named) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &error);
    if (U_FAILURE(error) || (script != USCRIPT_COMMON && script != USCRIPT_INHERITED)) return nullptr;
    UScriptCode scripts[32];
    const int n = uscript_getScriptExtensions(c, scripts, 32, &error);
    if (U_FAILURE(error)) return nullptr;
    for (const MarkScript& m : kMarkScripts)
        for (int k = 0; k < n; ++k) {
            const char* name = uscript_getShortName(scripts[k]);
            if (name && std::equal(name, name + std::strlen(name), m.name, m.name + std::strlen(m.name),
                                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
                return m.name;
        }
    return nullptr;
}

}  // namespace

std::string set_marks_in_their_faces(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = std::int32_t(text.size());
    // Those characters all stand beyond U+05FF: two bytes of UTF-8 from
    // 0xD8, or three.
    std::int32_t i = 0;
    while (i < n && bytes[i] < 0xD8) ++i;
    if (i == n) return std::string(text);
    std::string out;
    std::size_t copied = 0;
    auto strong_ltr = [](UChar32 c) { return u_charDirection(c) == U_LEFT_TO_RIGHT; };
    auto strong = [](UChar32 c) {
        const UCharDirection d = u_charDirection(c);
        return d == U_LEFT_TO_RIGHT || d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
    };
    for (i = 0; i < n;) {
        const std::int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        // Those scripts' shared punctuation stands below U+2000 but for the
        // ornate parentheses: CJK text, all beyond, is passed over.
        if (c < 0x0600 || (c >= 0x2000 && c != 0xFD3E && c != 0xFD3F)) continue;
        const char* script = mark_script(c);
        if (!script) continue;
        // Its strong neighbours in the text: the letters before and after.
        bool beside_ltr = false;
        for (std::int32_t j = at; j > 0;) {
            UChar32 b;
            U8_PREV(bytes, 0, j, b);
            if (b >= 0 && strong(b)) {
                beside_ltr = strong_ltr(b);
                break;
            }
        }
        for (std::int32_t j = i; j < n && !beside_ltr;) {
            UChar32 a;
            U8_NEXT(bytes, j, n, a);
            if (a >= 0 && strong(a)) {
                beside_ltr = strong_ltr(a);
                break;
            }
        }
        if (!beside_ltr) continue;
        if (out.empty()) out.reserve(text.size() + 64);
        out.append(text.substr(copied, std::size_t(at) - copied));
        out += std::string("<span class=\"") + kMarkClassPrefix + script + "\">";
        out.append(text.substr(std::size_t(at), std::size_t(i - at)));
        out += "</span>";
        copied = std::size_t(i);
    }
    if (copied == 0) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

std::string break_long_runs(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // The byte offsets in out where the run's characters start, and whether
    // a line may end before each (not inside a character's cluster), while
    // the run is no longer than kRunMost: a run that grows past it gets its
    // breaks from its start, every kRunPiece characters or at the first
    // cluster boundary after.
    std::size_t at[kRunMost];
    bool may[kRunMost];
    std::size_t run = 0, since = 0;  // since: characters since the run's last break
    char32_t before = U' ';
    for (std::size_t i = 0; i < text.size();) {
        std::size_t next = i;
        std::size_t end = i + 1;
        char32_t c;
        if (text[i] == '&') {  // a reference is one character, copied whole
            auto semi = text.find(';', i);
            end = semi == std::string_view::npos || semi - i > 12 ? i + 1 : semi + 1;
            c = U'&';
        } else {
            c = static_cast<unsigned char>(text[i]) < 0x80 ? char32_t(text[next++])
                                                           : orvell_platform::text::decode_utf8(text, next);
            end = next;
        }
        const bool boundary = cluster_boundary(before, c);
        before = c;
        if (ends_a_run(c)) {
            run = 0;
        } else if (run < kRunMost) {
            may[run] = boundary;
            at[run++] = out.size();
        } else {
            if (run == kRunMost) {
                // The run is longer than any word is: breaks go in behind
                // it, last first so that the earlier offsets hold.
                std::size_t cuts[kRunMost];
                std::size_t count = 0, last = 0;
                for (std::size_t k = 1; k < kRunMost; ++k)
                    if (k - last >= kRunPiece && may[k]) cuts[count++] = last = k;
                while (count > 0) out.insert(at[cuts[--count]], kZeroWidthSpace);
                since = kRunMost - last;
                run = kRunMost + 1;
            }
            if (since >= kRunPiece && boundary) {
                out += kZeroWidthSpace;
                since = 0;
            }
            ++since;
        }
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string Hyphenator::hyphenate_chapter(const std::string& chapter) const {
    std::string out;
    out.reserve(chapter.size() + chapter.size() / 8);
    xml::Scanner s(chapter);
    xml::Token t;
    int in_body = 0, skip = 0;
    while (s.next(t)) {
        std::string_view raw = std::string_view(chapter).substr(t.begin, t.end - t.begin);
        if (t.kind == xml::Kind::Start) {
            auto n = xml::local_name(t.name);
            if (n == "body" && !t.self_closing) in_body = 1;
            if (!t.self_closing && (n == "style" || n == "script" || n == "pre" || n == "code")) ++skip;
            // A script's or a style's text runs to its end tag, as the
            // chapter's DOM reads it: a "<" in it begins no element, and the
            // text after it is hyphenated still.
            if (!t.self_closing && (n == "style" || n == "script")) s.raw_text(t.name, true);
        } else if (t.kind == xml::Kind::End) {
            auto n = xml::local_name(t.name);
            if (n == "body") in_body = 0;
            if ((n == "style" || n == "script" || n == "pre" || n == "code") && skip > 0) --skip;
        } else if (t.kind == xml::Kind::Text && in_body && !skip && !raw.starts_with("<![CDATA[")) {
            // Words of the scripts written without spaces are told apart
            // first, so that the patterns see them one by one and the runs
            // between them are words.
            const std::string words = break_between_words(raw);
            out += set_marks_in_their_faces(break_long_runs(empty() ? words : hyphenate_text(words)));
            continue;
        }
        out.append(raw);
    }
    return out;
}

}  // namespace crengine_shim
