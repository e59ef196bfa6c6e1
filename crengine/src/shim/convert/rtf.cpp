// Rich Text Format documents, read from the format's own published description:
// the body's paragraphs as XHTML paragraphs, paragraphs with an outline
// level (or in a style named "heading N") as headings (which become the
// contents), field codes, pictures, headers, footers and the document's
// tables of fonts, colours and styles left out; the title and author from
// its information group. Made into an EPUB in memory like the other
// converted formats.
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "lcid.h"
#include "book.h"
#include "rtf_code_page.h"
#include "loaders.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// The largest document read: text of a long book with its pictures.
constexpr std::uint64_t kRtfLimit = 64ull << 20;
// Groups deeper than this are read as their parent (a document nests a few
// dozen at most; the bound keeps a hostile one's state small).
constexpr std::size_t kDepthLimit = 4096;

// Where text goes: the body, nowhere, the information group (whose own
// text is nowhere, its title and author kept), or a style's name.
enum class Dest { Body, Skip, Info, Title, Author, StyleName, Note, Lists };

struct State {
    Dest dest = Dest::Body;
    int uc = 1;        // bytes standing in for each \u character
    int outline = -1;  // the paragraph's outline level
    int style = 0;     // the paragraph's style number
    int ls = 0;        // the paragraph's list (\\ls), 0 for none
    int ilvl = 0;      // its level in the list
};

// The document's lists as its list table describes them: each level's
// number format (\\levelnfc: 0 decimal, 1 and 2 upper and lower Roman, 3
// and 4 upper and lower letters, 23 a bullet, 255 nothing) and first
// number; and which list each \\ls of the text names (the list override
// table).
struct ListLevel {
    int format = 0;
    int start = 1;
};
struct ListDef {
    long id = 0;
    std::vector<ListLevel> levels;
};

// The destinations whose text is not the document's.
bool skipped_destination(std::string_view w) {
    static const char* const names[] = {
        "fonttbl",  "colortbl",  "revtbl",     "rsidtbl",      "generator", "pict",       "object",  "header",
        "headerl",  "headerr",   "headerf",    "footer",       "footerl",   "footerr",    "footerf", "fldinst",
        "xmlnstbl", "themedata", "datastore",  "latentstyles", "pgdsctbl",  "mmathPr",    "filetbl", "stylesheet",
        "picprop",  "shpinst",   "nonshppict", "bkmkstart",    "bkmkend",   "field-inst", "comment", "annotation",
        "atnid",    "atnauthor", "doccomm",    "keywords",     "subject",   "operator",   "company"};
    for (const char* n : names)
        if (w == n) return true;
    return false;
}

struct Reader {
    std::string body, para, title, author;
    // The high surrogate of a \u pair, waiting for its low one.
    std::uint32_t high_surrogate = 0;
    // The language of the first text that names one (\\lang), and the
    // document's default (\\deflang): Windows language identifiers, 0 for
    // none.
    long first_lang = 0, default_lang = 0;
    // Footnotes and endnotes: their text, paragraph by paragraph, kept for
    // the end of the document, each reference numbered in the text's order.
    std::string notes, note_para;
    int note_count = 0;
    bool note_first = false;
    // Lists: the table read, the overrides (\\ls number -> list id), the
    // numbers counted so far by \\ls and level, and whether the paragraph
    // carries its number as text of its own (\\listtext or \\pntext, which
    // writers put there for readers that do not count).
    std::vector<ListDef> lists;
    std::map<int, long> overrides;
    int override_ls = 0;
    long override_id = 0;
    bool in_override = false;
    std::map<int, std::vector<int>> counted;
    bool numbered_by_text = false;

    static std::string roman(int n, bool upper) {
        static const std::pair<int, const char*> parts[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string out;
        for (const auto& [v, t] : parts)
            while (n >= v && out.size() < 32) {
                out += t;
                n -= v;
            }
        if (upper)
            for (auto& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    // The number a paragraph of list ls at level ilvl shows, counted on.
    std::string list_label(int ls, int ilvl) {
        auto o = overrides.find(ls);
        const ListDef* def = nullptr;
        for (const auto& l : lists)
            if (o != overrides.end() && l.id == o->second) def = &l;
        if (!def) return {};
        ilvl = std::clamp(ilvl, 0, 8);
        const ListLevel level = std::size_t(ilvl) < def->levels.size() ? def->levels[std::size_t(ilvl)] : ListLevel{};
        auto& counts = counted[ls];
        if (counts.size() < 9) counts.resize(9, 0);
        const int n = counts[std::size_t(ilvl)] == 0 ? level.start : counts[std::size_t(ilvl)] + 1;
        counts[std::size_t(ilvl)] = n;
        for (std::size_t k = std::size_t(ilvl) + 1; k < counts.size(); ++k) counts[k] = 0;
        switch (level.format) {
            case 1:
                return roman(n, true) + ".";
            case 2:
                return roman(n, false) + ".";
            case 3:
            case 4: {
                std::string letters;
                for (int v = n; v > 0 && letters.size() < 8; v = (v - 1) / 26)
                    letters.insert(letters.begin(), char((level.format == 3 ? 'A' : 'a') + (v - 1) % 26));
                return letters + ".";
            }
            case 23:
                return "\u2022";
            case 255:
                return {};
            default:
                return std::to_string(n) + ".";
        }
    }
    std::string pending;  // bytes in the document's code page not yet converted
    std::string code_page = "CP1252";
    std::map<int, int> heading_of_style;  // style number -> heading level
    std::string style_name;
    int style_number = 0;
    iconv_t cd = iconv_t(-1);
    std::string cd_page;
    ~Reader() {
        if (cd != iconv_t(-1)) iconv_close(cd);
    }

    std::string* sink(Dest d) {
        switch (d) {
            case Dest::Body:
                return &para;
            case Dest::Title:
                return &title;
            case Dest::Author:
                return &author;
            case Dest::StyleName:
                return &style_name;
            case Dest::Note:
                return &note_para;
            default:
                return nullptr;
        }
    }

    // The bytes held back, converted from the code page into where they go.
    void flush(Dest d) {
        if (pending.empty()) return;
        std::string* out = sink(d);
        if (!out) {
            pending.clear();
            return;
        }
        if (cd_page != code_page) {
            if (cd != iconv_t(-1)) iconv_close(cd);
            cd = iconv_open("UTF-8//TRANSLIT", code_page.c_str());
            if (cd == iconv_t(-1)) cd = iconv_open("UTF-8//TRANSLIT", "CP1252");
            cd_page = code_page;
        }
        std::string text;
        if (cd == iconv_t(-1)) {
            text = pending;
        } else {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            text.assign(pending.size() * 4 + 8, '\0');
            char* in = pending.data();
            char* at = text.data();
            std::size_t in_left = pending.size(), out_left = text.size();
            while (in_left > 0) {
                if (iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1)) break;
                if (errno != EILSEQ && errno != EINVAL) break;
                ++in;  // a byte the code page leaves undefined
                --in_left;
            }
            text.resize(text.size() - out_left);
        }
        pending.clear();
        add_text(d, text);
    }

    void add_text(Dest d, const std::string& utf8) {
        std::string* out = sink(d);
        if (!out) return;
        // A high surrogate no low one followed stands for no character.
        if (high_surrogate) {
            high_surrogate = 0;
            *out += "\xEF\xBF\xBD";
        }
        *out += d == Dest::Body || d == Dest::Note ? xml::escape(utf8) : utf8;
    }

    void add_char(Dest d, std::uint32_t c) {
        flush(d);
        std::string u;
        orvell_platform::text::append_utf8(u, c);
        add_text(d, u);
    }

    // One \u control's UTF-16 unit: a character beyond the BMP (an emoji,
    // a CJK ideograph of its supplements) is written as two, a high
    // surrogate and a low one, each with its own stand-in bytes. Read one by
    // one, each was three bytes of no UTF-8, six U+FFFD on the page.
    void add_unit(Dest d, std::uint32_t u) {
        if (u >= 0xD800 && u <= 0xDBFF) {
            flush(d);
            if (high_surrogate) add_text(d, {});  // the one before had no pair
            high_surrogate = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            if (!high_surrogate) {
                add_char(d, 0xFFFD);
                return;
            }
            const std::uint32_t c = 0x10000 + ((high_surrogate - 0xD800) << 10) + (u - 0xDC00);
            high_surrogate = 0;
            add_char(d, c);
            return;
        }
        add_char(d, u);
    }

    // A note begins where its reference stands: the reference's number in
    // the text, linked to the note, which links back.
    void start_note(Dest d) {
        flush(d);
        const std::string n = std::to_string(++note_count);
        para += "<sup><a id=\"rtf-fnref-" + n + "\" href=\"#rtf-fn-" + n + "\">" + n + "</a></sup>";
        note_first = true;
    }
    void end_note_paragraph() {
        flush(Dest::Note);
        if (note_para.find_first_not_of(' ') == std::string::npos && !note_first) {
            note_para.clear();
            return;
        }
        std::string mark;
        if (note_first) {
            const std::string n = std::to_string(note_count);
            mark = "<a id=\"rtf-fn-" + n + "\" href=\"#rtf-fnref-" + n + "\">" + n + "</a> ";
            note_first = false;
        }
        // The space a tool puts after the note's own number (a no-break
        // one, as pandoc writes it) goes with the number.
        std::size_t from = 0;
        while (from < note_para.size()) {
            if (note_para[from] == ' ')
                ++from;
            else if (note_para.compare(from, 2, "\xC2\xA0") == 0)
                from += 2;
            else
                break;
        }
        notes += "<p class=\"note\">" + mark + note_para.substr(from) + "</p>\n";
        note_para.clear();
    }
    void end_paragraph(const State& s) {
        if (s.dest == Dest::Note) {
            end_note_paragraph();
            return;
        }
        flush(s.dest);
        int level = s.outline >= 0 ? s.outline + 1 : 0;
        if (level == 0)
            if (auto it = heading_of_style.find(s.style); it != heading_of_style.end()) level = it->second;
        const std::string tag = level > 0 ? "h" + std::to_string(std::min(level, 6)) : "p";
        if (para.find_first_not_of(' ') != std::string::npos) {
            // A paragraph of a list that does not write its number: the
            // number the list table gives it.
            if (s.ls > 0 && !numbered_by_text)
                if (const std::string label = list_label(s.ls, s.ilvl); !label.empty())
                    para = xml::escape(label) + " " + para;
            body += "<" + tag + ">" + para + "</" + tag + ">\n";
        }
        para.clear();
        numbered_by_text = false;
    }
};

}  // namespace

// The document's text read as the format describes it: groups in
// braces, control words with their numbers, control symbols, and text.
bool rtf_to_xhtml_body(std::string_view b, Book& book, std::string& body, std::string& error,
                       std::string_view name = "the RTF document") {
    if (!b.starts_with("{\\rtf")) {
        error = "not an RTF document";
        return false;
    }
    Reader r;
    // A document that names no code page is in the one its bytes say.
    if (std::string page = encoding::rtf_code_page(b, name); !page.empty()) r.code_page = page;
    std::vector<State> stack;
    State s;
    std::size_t too_deep = 0;  // groups opened beyond the depth bound
    int skip_after_u = 0;      // stand-in bytes still to drop after a \u
    std::size_t i = 0;
    while (i < b.size()) {
        const char c = b[i];
        if (c == '{') {
            r.flush(s.dest);
            if (stack.size() < kDepthLimit)
                stack.push_back(s);
            else
                ++too_deep;
            ++i;
            skip_after_u = 0;
            continue;
        }
        if (c == '}') {
            r.flush(s.dest);
            if (too_deep > 0) {
                --too_deep;
            } else if (!stack.empty()) {
                // The end of one style's entry in the style sheet: a heading
                // style's number is kept.
                if (s.dest == Dest::StyleName && stack.back().dest == Dest::StyleName) {
                    std::string name = lower(collapse(r.style_name));
                    while (!name.empty() && (name.back() == ';' || name.back() == ' ')) name.pop_back();
                    if (name.size() == 9 && name.starts_with("heading ") && name[8] >= '1' && name[8] <= '9')
                        r.heading_of_style[r.style_number] = name[8] - '0';
                    r.style_name.clear();
                }
                if (s.dest == Dest::Note && stack.back().dest != Dest::Note) r.end_note_paragraph();
                s = stack.back();
                stack.pop_back();
            }
            ++i;
            skip_after_u = 0;
            continue;
        }
        if (c == '\\' && i + 1 < b.size()) {
            const char n = b[i + 1];
            if (std::isalpha(static_cast<unsigned char>(n))) {
                std::size_t j = i + 1;
                while (j < b.size() && j - i <= 32 && std::isalpha(static_cast<unsigned char>(b[j]))) ++j;
                const std::string word(b.substr(i + 1, j - i - 1));
                bool has_number = false;
                long number = 0;
                std::size_t k = j;
                if (k < b.size() && (b[k] == '-' || std::isdigit(static_cast<unsigned char>(b[k])))) {
                    bool negative = b[k] == '-';
                    if (negative) ++k;
                    while (k < b.size() && std::isdigit(static_cast<unsigned char>(b[k])) && k - j < 11) {
                        number = number * 10 + (b[k] - '0');
                        ++k;
                    }
                    has_number = true;
                    if (negative) number = -number;
                }
                if (k < b.size() && b[k] == ' ') ++k;
                i = k;
                if (word == "bin") {  // binary data follows: skipped as it is
                    r.flush(s.dest);
                    const std::size_t skip = number > 0 ? std::size_t(number) : 0;
                    i += std::min(skip, b.size() - i);
                    continue;
                }
                if (skip_after_u > 0) {
                    --skip_after_u;
                    continue;
                }
                if (s.dest == Dest::Skip) continue;
                if (word == "u" && has_number) {
                    // A signed 16-bit number; anything else is no unit.
                    const long unit = number < 0 ? number + 65536 : number;
                    r.add_unit(s.dest, unit >= 0 && unit <= 0xFFFF ? std::uint32_t(unit) : 0xFFFD);
                    skip_after_u = s.uc;
                } else if (word == "uc" && has_number) {
                    s.uc = int(std::clamp(number, 0L, 8L));
                } else if (word == "lang" && has_number && number > 0 && r.first_lang == 0 &&
                           !language_of_lcid(std::uint32_t(number)).empty()) {
                    r.first_lang = number;
                } else if (word == "deflang" && has_number && number > 0) {
                    r.default_lang = number;
                } else if (word == "ansicpg" && has_number && number > 0) {
                    r.flush(s.dest);
                    r.code_page = "CP" + std::to_string(number);
                } else if (word == "title" && s.dest == Dest::Info) {
                    r.flush(s.dest);
                    s.dest = Dest::Title;
                } else if (word == "author" && s.dest == Dest::Info) {
                    r.flush(s.dest);
                    s.dest = Dest::Author;
                } else if (word == "info") {
                    r.flush(s.dest);
                    s.dest = Dest::Info;
                } else if (word == "stylesheet") {
                    r.flush(s.dest);
                    s.dest = Dest::StyleName;
                } else if (s.dest == Dest::StyleName && word == "s" && has_number) {
                    r.style_number = int(number);
                } else if (skipped_destination(word)) {
                    r.flush(s.dest);
                    s.dest = Dest::Skip;
                } else if (word == "footnote" && (s.dest == Dest::Body || s.dest == Dest::Note)) {
                    // A note inside a note is read as part of it.
                    if (s.dest == Dest::Body) {
                        r.start_note(s.dest);
                        s.dest = Dest::Note;
                    }
                } else if (word == "footnote") {
                    r.flush(s.dest);
                    s.dest = Dest::Skip;
                } else if (word == "listtable" || word == "listoverridetable") {
                    r.flush(s.dest);
                    s.dest = Dest::Lists;
                } else if (s.dest == Dest::Lists) {
                    // The list table's own words; its texts are no text.
                    if (word == "list" && !r.in_override && r.lists.size() < 10000) {
                        r.lists.emplace_back();
                    } else if (word == "listlevel" && !r.lists.empty() && r.lists.back().levels.size() < 9) {
                        r.lists.back().levels.emplace_back();
                    } else if ((word == "levelnfc" || word == "levelnfcn") && has_number && !r.lists.empty() &&
                               !r.lists.back().levels.empty()) {
                        r.lists.back().levels.back().format = int(number);
                    } else if (word == "levelstartat" && has_number && !r.lists.empty() &&
                               !r.lists.back().levels.empty()) {
                        r.lists.back().levels.back().start = int(std::clamp(number, 0L, 100000L));
                    } else if (word == "listoverride") {
                        r.in_override = true;
                        r.override_ls = 0;
                        r.override_id = 0;
                    } else if (word == "listid" && has_number) {
                        if (r.in_override)
                            r.override_id = number;
                        else if (!r.lists.empty())
                            r.lists.back().id = number;
                    } else if (word == "ls" && has_number && r.in_override) {
                        r.override_ls = int(number);
                        if (r.overrides.size() < 10000) r.overrides[r.override_ls] = r.override_id;
                    }
                } else if (word == "listtext" || word == "pntext") {
                    r.numbered_by_text = true;
                } else if (word == "ls" && has_number) {
                    s.ls = int(number);
                } else if (word == "ilvl" && has_number) {
                    s.ilvl = int(std::clamp(number, 0L, 8L));
                } else if (word == "chftn") {
                    // The automatic note number: ours stands in the text.
                } else if (word == "par" || word == "sect" || word == "page") {
                    if (s.dest == Dest::Body || s.dest == Dest::Note) r.end_paragraph(s);
                } else if (word == "pard") {
                    s.outline = -1;
                    s.style = 0;
                    s.ls = 0;
                    s.ilvl = 0;
                } else if (word == "outlinelevel" && has_number) {
                    s.outline = number >= 0 && number <= 8 ? int(number) : -1;
                } else if (word == "s" && has_number) {
                    s.style = int(number);
                } else if (word == "line") {
                    if (s.dest == Dest::Body) {
                        r.flush(s.dest);
                        r.para += "<br/>";
                    }
                } else if (word == "tab" || word == "cell") {
                    r.add_char(s.dest, ' ');
                } else if (word == "row") {
                    if (s.dest == Dest::Body) r.end_paragraph(s);
                } else if (word == "emdash") {
                    r.add_char(s.dest, 0x2014);
                } else if (word == "endash") {
                    r.add_char(s.dest, 0x2013);
                } else if (word == "lquote") {
                    r.add_char(s.dest, 0x2018);
                } else if (word == "rquote") {
                    r.add_char(s.dest, 0x2019);
                } else if (word == "ldblquote") {
                    r.add_char(s.dest, 0x201C);
                } else if (word == "rdblquote") {
                    r.add_char(s.dest, 0x201D);
                } else if (word == "bullet") {
                    r.add_char(s.dest, 0x2022);
                }
                continue;
            }
            // A control symbol.
            i += 2;
            if (n == '\'') {
                if (i + 2 > b.size()) break;
                const std::string hex(b.substr(i, 2));
                i += 2;
                if (skip_after_u > 0) {
                    --skip_after_u;
                    continue;
                }
                char* end = nullptr;
                const long v = std::strtol(hex.c_str(), &end, 16);
                if (end == hex.c_str() + 2 && s.dest != Dest::Skip) r.pending += char(v);
                continue;
            }
            if (skip_after_u > 0) {
                --skip_after_u;
                continue;
            }
            if (n == '*') {
                // An optional destination: one this reader does not know,
                // but for a note (which tools mark so, to keep old readers
                // from running its text into the paragraph).
                std::size_t w = i;
                while (w < b.size() && (b[w] == ' ' || b[w] == '\r' || b[w] == '\n')) ++w;
                auto next_is = [&](std::string_view word) {
                    const std::size_t end = w + 1 + word.size();
                    return b.substr(w).starts_with("\\") && b.substr(w + 1).starts_with(word) &&
                           (end >= b.size() || !std::isalpha(static_cast<unsigned char>(b[end])));
                };
                if (next_is("footnote") || next_is("listtable") || next_is("listoverridetable")) continue;
                r.flush(s.dest);
                s.dest = Dest::Skip;
            } else if (n == '~') {
                r.add_char(s.dest, 0xA0);
            } else if (n == '-') {
                r.add_char(s.dest, 0xAD);
            } else if (n == '_') {
                r.add_char(s.dest, 0x2011);
            } else if (n == '\n' || n == '\r') {
                if (s.dest == Dest::Body) r.end_paragraph(s);
            } else if (n == '\\' || n == '{' || n == '}') {
                if (s.dest != Dest::Skip) r.pending += n;
            }
            continue;
        }
        ++i;
        if (c == '\r' || c == '\n') continue;
        if (skip_after_u > 0) {
            --skip_after_u;
            continue;
        }
        if (s.dest != Dest::Skip) r.pending += c;
    }
    r.end_paragraph(s);
    if (s.dest == Dest::Note) r.end_note_paragraph();
    body = std::move(r.body);
    // The notes at the end of the document, after a rule, as a book prints
    // them.
    if (!r.notes.empty()) body += "<div class=\"notes\"><hr/>\n" + r.notes + "</div>\n";
    book.title = collapse(r.title);
    if (book.language.empty())
        book.language = language_of_lcid(std::uint32_t(r.first_lang != 0 ? r.first_lang : r.default_lang));
    const std::string who = collapse(r.author);
    if (!who.empty()) book.authors = who;
    return true;
}

bool load_rtf(const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    if (file.size() > kRtfLimit) {
        error = "the RTF document is larger than the " + std::to_string(kRtfLimit >> 20) + " MB read";
        return false;
    }
    std::string bytes;
    if (!file.read_whole(bytes)) {
        error = "cannot read the file";
        return false;
    }
    std::string body;
    if (!rtf_to_xhtml_body(bytes, book, body, error, path.substr(path.rfind('/') + 1))) return false;
    make_single_document_epub(book, path, body);
    return true;
}

}  // namespace crengine_shim
