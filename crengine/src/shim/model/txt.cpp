// Plain-text books: XHTML files of the book's lines, since MuPDF takes a
// text file for a broken PDF. Each line that is not blank is a paragraph.
//
// A long text is cut into parts that go to MuPDF as the chapters of an EPUB
// made in memory, so the open lays out only the part its first page needs
// and MuPDF's store can let laid-out parts go: laid out as one file, a 50 MB
// text took 17 s and 2 GB to show its first page. Position texts still name
// the paragraphs of the whole text ("/html/body/p[N]/text().k", N counting
// every paragraph of the book), as they did when the book was one file;
// the navigation model turns them into places in the parts and back
// (Book::text_parts). A line longer than a part is cut too, at a sentence
// end or a space (or anywhere past a hard limit): a 10 MB text of one line
// had taken 1.7 s and 340 MB to show its first page. Its position texts
// still name the whole line's paragraph and offset (Book::text_carried).
//
// A text that is not UTF-8 is read in the encoding its byte-order mark or
// its bytes say (encoding.h). One in a code page whose line ends, spaces
// and full stops are always those bytes of ASCII, never a part of another
// character (the single-byte code pages, Shift-JIS, GBK and GB18030, Big5,
// the EUC ones) is cut into parts in its
// own bytes as a UTF-8 text is, and each part is decoded when it is read:
// decoded whole before its first page, a 50 MB cp1251 text took half a
// second and 200 MB more to open than its UTF-8 twin. Any other (UTF-16
// and UTF-32, whose units hold zero bytes; ISO-2022 and HZ, whose bytes
// mean what an escape before them chose) is read whole into memory as
// UTF-8, a piece at a time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "direction.h"
#include "dom.h"
#include "encoding.h"
#include "loaders.h"
#include "zipped_book.h"
#include "orvell_formats/epub.h"
#include "orvell_formats/zip.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// A part ends after the first blank line in the 4 KB that follow its first
// 20 KB (a paragraph gap, where a page break is least seen), else at the
// first line end after them: a long chapter's piece (chapter_cut.h), which
// the slowest reader lays out in one step well inside a key's wait, about
// 8 pages of a reader's screen.
constexpr std::uint64_t kPartBytes = 20 * 1024;
constexpr std::size_t kGapWindow = 4 * 1024;
// A line that runs on 12 KB past a part's length is cut inside it: at the
// first sentence end there, else at the first space, else at the last code
// point boundary of the 12 KB (a text of one word, or of CJK without
// punctuation). So no part is longer than 32 KB, however the text is laid.
constexpr std::size_t kLineReach = 12 * 1024;

// Appends a line escaped as xml::escape escapes it, a run of plain bytes at
// a time: a character at a time, escaping was most of the open's time.
void append_escaped(std::string& out, std::string_view s) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char* with = nullptr;
        switch (s[i]) {
            case '&':
                with = "&amp;";
                break;
            case '<':
                with = "&lt;";
                break;
            case '>':
                with = "&gt;";
                break;
            case '"':
                with = "&quot;";
                break;
            case '\0':
                with = "";
                break;
            default:
                continue;
        }
        out.append(s.data() + from, i - from);
        out += with;
        from = i + 1;
    }
    out.append(s.data() + from, s.size() - from);
}

}  // namespace

struct TextFile {
    int fd = -1;
    std::string title;
    // A text not in UTF-8 that is not cut in its own bytes: all of it, as
    // UTF-8 (read_range reads this rather than the file).
    bool in_memory = false;
    std::string text;
    // A text cut in its own bytes: iconv's name of their code page, in
    // which each part is decoded (read_text); empty for UTF-8.
    std::string code;
    // Bytes of the file a part is cut after (kPartBytes): fewer in a code
    // page, so that a part's UTF-8, what MuPDF lays out, is as long as a
    // UTF-8 text's part.
    std::uint64_t part_bytes = 0;
    // Each part's bytes [from, to) and whether it begins inside a line (the
    // part before it was cut there), by spine index.
    struct Range {
        std::uint64_t from, to;
        bool inside_line;
    };
    std::vector<Range> ranges;
    ~TextFile() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

// The XHTML of a part: every line that is not blank a paragraph, written
// as an EPUB chapter is prepared (prepared_chapter): the engine stylesheet
// linked first, every paragraph running prose. Preparing it afterwards
// would read the text through once more.
// Calls take(line) for every line of text that is not blank (without its
// line end and one "\r" before it): the paragraphs of a part.
template <typename Take>
void each_paragraph(std::string_view text, Take take) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) take(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

// The bytes from..to of the text file (fewer if it was cut short since).
bool read_range(const TextFile& file, std::uint64_t from, std::uint64_t to, std::string& text) {
    if (file.in_memory) {
        from = std::min<std::uint64_t>(from, file.text.size());
        text.assign(file.text, std::size_t(from), std::size_t(std::min<std::uint64_t>(to, file.text.size()) - from));
        return true;
    }
    text.assign(std::size_t(to - from), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(file.fd, text.data() + got, text.size() - got, off_t(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += std::size_t(n);
    }
    text.resize(got);
    return true;
}

// The text of the bytes from..to as UTF-8 (from being where a character
// begins).
bool read_text(const TextFile& file, std::uint64_t from, std::uint64_t to, std::string& text) {
    if (file.code.empty()) return read_range(file, from, to, text);
    std::string bytes;
    if (!read_range(file, from, to, bytes)) return false;
    encoding::Decoder decoder(file.code);
    text.clear();
    text.reserve(bytes.size() + bytes.size() / 2);
    decoder.feed(bytes, text);
    decoder.finish(text);
    return true;
}

// The last place at or before at where a character begins in a text cut
// in its own bytes, from being one: a byte before it may be a lead byte
// whose character at begins inside.
std::uint64_t character_start(const TextFile& file, std::uint64_t from, std::uint64_t at) {
    std::string bytes, text;
    if (file.code.empty() || at <= from || !read_range(file, from, at, bytes)) return at;
    encoding::Decoder decoder(file.code);
    decoder.feed(bytes, text);
    return at - decoder.held();
}

// The byte after the first sentence end in w (a full stop, question or
// exclamation mark or ellipsis with its closing quotes and brackets before
// white space, or an ideographic one), or npos. utf8: whether w is UTF-8
// (in another code page only the ASCII ones are looked for: the bytes of
// a UTF-8 ellipsis or ideographic full stop may be any characters there).
std::size_t after_sentence_end(std::string_view w, bool utf8) {
    static constexpr std::string_view kIdeographic[] = {"\xE3\x80\x82", "\xEF\xBC\x81", "\xEF\xBC\x9F", "\xEF\xBC\x8E"};
    static constexpr std::string_view kClosers[] = {
        "\"",           "'",           ")", "]", "\xE2\x80\x9D", "\xE2\x80\x99", "\xC2\xBB", "\xE3\x80\x8D",
        "\xE3\x80\x8F", "\xEF\xBC\x89"};
    auto past_closers = [&](std::size_t i) {
        for (bool more = true; more;) {
            more = false;
            for (std::string_view c : kClosers)
                if (w.substr(i, c.size()) == c) {
                    i += c.size();
                    more = true;
                }
        }
        return i;
    };
    for (std::size_t i = 0; i < w.size(); ++i) {
        const char c = w[i];
        if (c == '.' || c == '!' || c == '?') {
            const std::size_t j = past_closers(i + 1);
            if (j < w.size() && (w[j] == ' ' || w[j] == '\t' || w[j] == '\r')) return j;
        } else if (!utf8) {
            continue;
        } else if (c == '\xE2' && w.substr(i, 3) == "\xE2\x80\xA6") {
            const std::size_t j = past_closers(i + 3);
            if (j < w.size() && (w[j] == ' ' || w[j] == '\t' || w[j] == '\r')) return j;
        } else if (c == '\xE3' || c == '\xEF') {
            for (std::string_view e : kIdeographic)
                if (w.substr(i, e.size()) == e) return past_closers(i + e.size());
        }
    }
    return std::string_view::npos;
}

// Where a part is cut inside a line, w being the line's bytes from the
// part's length on (no line end among them): see kLineReach. The next part
// begins after the white space there, so its first character is the next
// word's. In a code page other than UTF-8 (utf8 false), with no sentence
// end or space, it is the window's end, where a character may begin
// inside (character_start).
std::size_t cut_inside_line(std::string_view w, bool utf8) {
    std::size_t at = after_sentence_end(w, utf8);
    if (at == std::string_view::npos) at = w.find_first_of(" \t\r");
    if (at == std::string_view::npos && !utf8) return w.size();
    if (at == std::string_view::npos) {
        // The last code point boundary: before the last byte that is no
        // UTF-8 continuation byte (the window's end may cut a character).
        at = w.size() - 1;
        for (int k = 0; k < 3 && at > 1 && (static_cast<unsigned char>(w[at]) & 0xC0) == 0x80; ++k) --at;
        return at;
    }
    while (at < w.size() && (w[at] == ' ' || w[at] == '\t' || w[at] == '\r')) ++at;
    return at;
}

struct PartEnd {
    std::uint64_t at;
    bool inside_line;  // the next part begins inside the line this one ends in
};

// Where the part that starts at from ends (see kPartBytes and kLineReach):
// after a line end, at a place inside a long line, or at the end of the
// file.
PartEnd part_end(const TextFile& file, std::uint64_t from, std::uint64_t size) {
    std::uint64_t at = from + (file.part_bytes ? file.part_bytes : kPartBytes);
    if (at >= size) return {size, false};
    std::string window;
    if (!read_range(file, at, std::min(size, at + kGapWindow), window)) return {size, false};
    std::optional<std::uint64_t> first;
    for (auto nl = window.find('\n'); nl != std::string::npos; nl = window.find('\n', nl + 1)) {
        if (!first) first = at + nl + 1;
        const auto next = window.find('\n', nl + 1);
        if (next == std::string::npos) break;
        if (window.find_first_not_of(" \t\r", nl + 1) >= next) return {at + next + 1, false};
    }
    if (first) return {*first, false};
    // A line longer than the window: its end if near, else a place in it.
    std::string rest;
    if (at + window.size() < size && !read_range(file, at + window.size(), std::min(size, at + kLineReach), rest))
        return {size, false};
    window += rest;
    if (const auto nl = window.find('\n'); nl != std::string::npos) return {at + nl + 1, false};
    if (at + window.size() >= size) return {size, false};
    std::uint64_t cut = at + cut_inside_line(window, file.code.empty());
    if (cut >= size) return {size, false};
    cut = character_start(file, from, cut);
    return {cut, true};
}

// Code points of a line's text as the chapter model counts them: tabs and
// line ends as spaces, a run of spaces as one (dom.h).
std::uint32_t collapsed_length(std::string_view text) {
    std::uint32_t n = 0;
    bool space = false;
    for (char32_t c : utf8_to_u32(text)) {
        const bool s = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        if (s && space) continue;
        space = s;
        ++n;
    }
    return n;
}

// The opening tags of a part's paragraphs, left to right and right to left
// (one going on from the part before has a style after them).
std::string paragraph_tag() { return std::string("<p class=\"") + kProseClass + "\">"; }
std::string rtl_paragraph_tag() {
    return std::string("<p class=\"") + kProseClass + " " + kRtlClass + "\" dir=\"rtl\">";
}

// continues: the first line goes on from the part before, so it is set
// without a first-line indent.
std::string part_of_lines(std::string_view text, const std::string& title, bool continues) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" "
                      "type=\"text/css\" href=\"" +
                      kEngineCss + "\"/><title>" + xml::escape(title) + "</title></head><body>\n";
    out.reserve(out.size() + text.size() + text.size() / 8);
    bool first = continues;
    each_paragraph(text, [&](std::string_view line) {
        // A line whose first strong character is right to left runs so (a
        // text names no direction, and MuPDF sets every paragraph that
        // names none from the left).
        out += first_strong(line) == Direction::Rtl ? rtl_paragraph_tag() : paragraph_tag();
        if (first) out.insert(out.size() - 1, " style=\"text-indent:0\"");
        first = false;
        append_escaped(out, line);
        out += "</p>\n";
    });
    // Kept for as long as the book is open, so without room to grow: out +
    // "..." was a copy of out with twice its room (a 50 MB text's parts
    // took 125 MB).
    out += "</body></html>\n";
    out.shrink_to_fit();
    return out;
}

}  // namespace

namespace {

// The part whose bytes begin at from (its spine index).
std::size_t part_index(const TextFile& file, std::uint64_t from) {
    auto it = std::lower_bound(file.ranges.begin(), file.ranges.end(), from,
                               [](const TextFile::Range& r, std::uint64_t f) { return r.from < f; });
    return std::size_t(it - file.ranges.begin());
}

}  // namespace

bool make_text_part(const Book& book, Entry& e, std::string& error) {
    if (e.text_to <= e.text_from) return true;
    if (!book.text_file) {
        error = "the book file is no longer at hand";
        return false;
    }
    std::string text;
    if (!read_text(*book.text_file, e.text_from, e.text_to, text)) {
        error = "cannot read the book";
        return false;
    }
    const std::size_t part = part_index(*book.text_file, e.text_from);
    e.bytes = part_of_lines(text, book.text_file->title, text_part_carried(book, part) > 0);
    // The marks it holds, as a chapter's are found when it is read.
    collect_families(e.bytes, const_cast<Book&>(book).css_families);
    e.text_from = e.text_to = 0;
    // What was known of the part unmade (its CRC-32 in a chapter copy) is not
    // known of it now.
    e.crc.reset();
    e.table.reset();
    e.svg.reset();
    return true;
}

std::size_t text_part_bytes(const Book& book, const Entry& e) {
    const std::size_t n = e.text_to > e.text_from ? std::size_t(e.text_to - e.text_from) : 0;
    // A byte of a code page is at most three of UTF-8 (two of a double-byte
    // character at most three, four at most four).
    return book.text_file && !book.text_file->code.empty() ? 3 * n : n;
}

bool make_text_parts(Book& book, std::string& error) {
    // Every part is counted first, from the text: a part's count needs the
    // line the part before it ended in.
    (void)text_paragraphs_before(book, book.spine.size());
    // A text read from its file keeps it: its parts are made as the copy
    // MuPDF lays out takes them, and one the copy holds hyphenated is let
    // go again (unmake_text_part), so the text is not in memory twice over.
    if (!book.text_file->in_memory) return true;
    for (auto& e : book.entries)
        if (!make_text_part(book, e, error)) return false;
    book.text_file.reset();
    return true;
}

void unmake_text_part(Book& book, Entry& e) {
    if (!book.text_file || book.text_file->in_memory || e.text_to > e.text_from) return;
    // The parts are named by their place in the spine: "text-{k + 1}.xhtml".
    if (!e.name.starts_with("text-")) return;
    const std::size_t k = std::size_t(std::strtoul(e.name.c_str() + 5, nullptr, 10));
    if (k == 0 || k > book.text_file->ranges.size()) return;
    const TextFile::Range& r = book.text_file->ranges[k - 1];
    if (r.to <= r.from) return;
    std::string().swap(e.bytes);
    e.text_from = r.from;
    e.text_to = r.to;
    e.crc.reset();
}

std::uint32_t text_paragraphs_before(const Book& book, std::size_t part) {
    auto& b = const_cast<Book&>(book);
    auto& counted = b.text_parts;
    auto& carried = b.text_carried;
    part = std::min(part, book.spine.size());
    carried.resize(counted.size());
    while (counted.size() <= part) {
        const std::size_t k = counted.size() - 1;
        std::uint32_t n = 0, next_carried = 0;
        const TextFile* file = book.text_file.get();
        if (file && k < file->ranges.size()) {
            const auto& r = file->ranges[k];
            std::string text;
            if (read_text(*file, r.from, r.to, text)) {
                each_paragraph(text, [&](std::string_view) { ++n; });
                // A first paragraph that goes on from the part before is
                // not one of its own.
                if (carried[k] > 0 && n > 0) --n;
                if (k + 1 < file->ranges.size() && file->ranges[k + 1].inside_line) {
                    // The line the next part goes on with: this part's last,
                    // counted from where it began (in an earlier part when
                    // this part lies wholly inside it).
                    const auto nl = text.rfind('\n');
                    const std::string_view tail =
                        nl == std::string::npos ? std::string_view(text) : std::string_view(text).substr(nl + 1);
                    if (tail.find_first_not_of(" \t\r") != std::string_view::npos) {
                        next_carried = (nl == std::string::npos ? carried[k] : 0) + collapsed_length(tail);
                        // A run of spaces across the cut is one space.
                        std::string after;
                        const char last = tail.back();
                        if ((last == ' ' || last == '\t' || last == '\r') &&
                            read_range(*file, file->ranges[k + 1].from, file->ranges[k + 1].from + 1, after) &&
                            !after.empty() && (after[0] == ' ' || after[0] == '\t' || after[0] == '\r'))
                            --next_carried;
                    }
                }
            }
        } else {
            // Made, the text gone: one opening tag a paragraph that begins
            // there (a paragraph going on has a style of its own), and no "<"
            // in the text.
            const std::string& name = book.spine[k].name;
            for (const auto& e : book.entries) {
                if (e.name != name) continue;
                for (const std::string& open_p : {paragraph_tag(), rtl_paragraph_tag()})
                    for (auto at = e.bytes.find(open_p); at != std::string::npos; at = e.bytes.find(open_p, at + 1))
                        ++n;
                break;
            }
        }
        counted.push_back(counted.back() + n);
        carried.push_back(next_carried);
    }
    return counted[part];
}

std::uint32_t text_part_carried(const Book& book, std::size_t part) {
    if (part >= book.spine.size()) return 0;
    (void)text_paragraphs_before(book, part);
    return part < book.text_carried.size() ? book.text_carried[part] : 0;
}

namespace {

// The EPUB of parts around a text file whose bytes (as UTF-8) number size.
void lay_out_parts(std::shared_ptr<TextFile> file, std::uint64_t size, Book& book) {
    // The parts end near fixed offsets, so the open reads only a little of
    // the text around each end; their paragraphs are counted when a place
    // after them is asked for (text_paragraphs_before), and each part is made
    // when it is first needed: the open makes only the one its first page
    // needs.
    std::vector<std::string> names;
    book.text_parts = {0};
    book.text_carried = {0};
    bool inside_line = false;
    for (std::uint64_t from = 0; from < size || names.empty();) {
        const PartEnd end = part_end(*file, from, size);
        names.push_back("text-" + std::to_string(names.size() + 1) + ".xhtml");
        Entry e{names.back(), {}};
        e.text_from = from;
        e.text_to = end.at;
        file->ranges.push_back({from, end.at, inside_line});
        inside_line = end.inside_line;
        book.entries.push_back(std::move(e));
        from = end.at;
    }
    book.text_file = std::move(file);
    // The package around the parts: no contents, the parts its spine.
    book.format = Format::Epub;
    std::string manifest, spine;
    for (std::size_t k = 0; k < names.size(); ++k) {
        manifest += "<item id=\"t" + std::to_string(k + 1) + "\" href=\"" + names[k] +
                    "\" media-type=\"application/xhtml+xml\"/>\n";
        spine += "<itemref idref=\"t" + std::to_string(k + 1) + "\"/>\n";
    }
    book.entries.insert(book.entries.begin(), {"mimetype", "application/epub+zip"});
    book.entries.push_back({std::string(orvell_formats::epub::kContainerPath),
                            "<?xml version=\"1.0\"?>\n<container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
                            "</container>\n"});
    book.entries.push_back({"content.opf",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\" "
                            "unique-identifier=\"id\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<dc:title>" +
                                xml::escape(book.title) +
                                "</dc:title><dc:identifier id=\"id\">orvell</dc:identifier></metadata>\n"
                                "<manifest>\n" +
                                manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n"});
    book.spine.clear();
    for (const auto& n : names) book.spine.push_back({n});
}

// Whether a text in enc is cut into parts in its own bytes (see the top).
bool cut_in_own_bytes(const encoding::Encoding& enc) {
    const std::string& n = enc.name;
    return enc.mark == 0 && !n.starts_with("UTF-16") && !n.starts_with("UTF-32") && !n.starts_with("UCS-") &&
           !n.starts_with("X-ISO-10646") && !n.starts_with("ISO-2022") && !n.starts_with("HZ") && n != "UTF-7";
}

}  // namespace

namespace {
std::atomic<std::uint64_t> bounds_memory{0};
}  // namespace

void set_bounds_memory(std::uint64_t bytes) { bounds_memory = bytes; }

namespace {

// The device's memory over what the reading mode takes on a small book (and
// a little more); UINT64_MAX when the system cannot say.
std::uint64_t memory_over_small_book() {
    std::uint64_t memory = bounds_memory;
    if (!memory) {
        const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || page <= 0) return UINT64_MAX;
        memory = std::uint64_t(pages) * std::uint64_t(page);
    }
    constexpr std::uint64_t kSmallBook = 96ull << 20;
    return memory > kSmallBook ? memory - kSmallBook : 0;
}

}  // namespace

std::uint64_t most_text_bytes() {
    const std::uint64_t over = memory_over_small_book();
    return over == UINT64_MAX ? over : over / 3;
}

std::uint64_t most_chapter_bytes() {
    const std::uint64_t over = memory_over_small_book();
    return over == UINT64_MAX ? over : over / kChapterCost;
}

std::string past_memory(const std::string& name, std::uint64_t size) {
    const std::uint64_t most = most_text_bytes();
    if (size <= most) return {};
    return name + " is " + megabytes(size) + " of text, more than the " + megabytes(most) +
           " this device has the memory to read";
}

bool load_txt(const std::string& path, const OpenedFile& opened, Book& book, std::string& error) {
    auto file = std::make_shared<TextFile>();
    // Kept while parts are still to be made: a descriptor of its own on the
    // file the open opened, read by offset.
    file->fd = ::fcntl(opened.fd(), F_DUPFD_CLOEXEC, 0);
    if (file->fd < 0) {
        error = "cannot read the book";
        return false;
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    file->title = book.title;
    std::uint64_t size = opened.size();
    if (std::string refusal = past_memory(book.title, size); !refusal.empty()) {
        book.refusal = std::move(refusal);
        error = book.refusal;
        return false;
    }
    // The encoding from the first megabyte (its first bytes as the open
    // read them already); a text in UTF-8, or in a code page cut in its own
    // bytes, is read from the file a part at a time (a text the megabyte
    // holds whole is made from it), any other whole, as UTF-8.
    std::string head(std::size_t(std::min<std::uint64_t>(size, encoding::kHeadBytes)), '\0');
    const long got = opened.read_at(0, head.size(), head.data());
    if (got < 0) {
        error = "cannot read the book";
        return false;
    }
    head.resize(std::size_t(got));
    const encoding::Encoding enc = encoding::detect(head, head.size() >= size);
    encoding::log_taken(book.title, enc);
    if (!enc.utf8() && cut_in_own_bytes(enc)) {
        file->code = enc.name;
        // How much longer the text is in UTF-8, from its first part's length.
        std::string sample;
        encoding::Decoder decoder(enc.name);
        const std::string_view bytes = std::string_view(head).substr(0, kPartBytes);
        decoder.feed(bytes, sample);
        if (!bytes.empty() && sample.size() > bytes.size())
            file->part_bytes = std::max<std::uint64_t>(kLineReach, kPartBytes * bytes.size() / sample.size());
    } else if (!enc.utf8()) {
        encoding::Decoder decoder(enc.name);
        if (!decoder.ok()) {
            error = "cannot read the book";
            return false;
        }
        // A megabyte at a time: the text and its bytes whole besides were
        // twice the memory.
        constexpr std::uint64_t kPiece = 1 << 20;
        std::string piece;
        for (std::uint64_t at = enc.mark; at < size; at += kPiece) {
            // What the head holds of the piece is not read again.
            const std::uint64_t to = std::min(size, at + kPiece);
            const std::size_t held_from = std::size_t(std::min<std::uint64_t>(at, head.size()));
            piece.assign(head, held_from, std::size_t(std::min<std::uint64_t>(to, head.size())) - held_from);
            const std::uint64_t from = at + piece.size();
            if (from < to) {
                piece.resize(std::size_t(to - at));
                const long n = opened.read_at(from, std::size_t(to - from), piece.data() + (from - at));
                if (n < 0) {
                    error = "cannot read the book";
                    return false;
                }
                piece.resize(std::size_t(from - at) + std::size_t(n));
            }
            if (piece.empty()) break;
            decoder.feed(piece, file->text);
        }
        decoder.finish(file->text);
        file->in_memory = true;
        size = file->text.size();
    } else if (head.size() >= size) {
        // Read whole already (in UTF-8, or a code page each part is decoded
        // from): its parts are made from these bytes, not read again.
        file->text = std::move(head);
        file->in_memory = true;
    }
    lay_out_parts(std::move(file), size, book);
    return true;
}

bool load_zipped_txt(const std::string& path, const OpenedFile& file, const ZippedBook& zipped, Book& book,
                     std::string& error) {
    // The text is held whole (a deflated member cannot be read from the
    // middle), so it is bounded as a plain text by its size in the ZIP
    // directory before a byte of it is inflated, and inflated to no more
    // than that size; an archive the system's reader of directories does
    // not take is bounded by what MuPDF inflates of it.
    for (const auto& name : zipped.names) {
        if (!lower(name).ends_with(".txt")) continue;
        std::string bytes;
        if (!read_book_member(zipped, file, path, name, book, bytes, error)) return false;
        return load_txt_bytes(name, bytes, book);
    }
    error = "the archive holds no FictionBook or text";
    return false;
}

bool load_txt_bytes(const std::string& name, std::string_view bytes, Book& book) {
    auto file = std::make_shared<TextFile>();
    book.title = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    file->title = book.title;
    const encoding::Encoding enc = encoding::detect(bytes, true);
    encoding::log_taken(name, enc);
    file->text = enc.utf8() ? std::string(bytes) : encoding::decoded(bytes, enc);
    file->in_memory = true;
    const std::uint64_t size = file->text.size();
    lay_out_parts(std::move(file), size, book);
    return true;
}

}  // namespace crengine_shim
