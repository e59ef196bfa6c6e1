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
// (Book::text_parts).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// A part ends after the first blank line in the 4 KB that follow its first
// 96 KB (a paragraph gap, where a page break is least seen), else at the
// first line end after them: about 40 pages of a reader's screen, which
// MuPDF lays out in a few milliseconds.
constexpr std::uint64_t kPartBytes = 96 * 1024;
constexpr std::size_t kGapWindow = 4 * 1024;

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

// Where the part that starts at from ends (see kPartBytes): after a line
// end, or at the end of the file.
std::uint64_t part_end(const TextFile& file, std::uint64_t from, std::uint64_t size) {
    std::uint64_t at = from + kPartBytes;
    if (at >= size) return size;
    std::string window;
    if (!read_range(file, at, std::min(size, at + kGapWindow), window)) return size;
    std::optional<std::uint64_t> first;
    for (auto nl = window.find('\n'); nl != std::string::npos; nl = window.find('\n', nl + 1)) {
        if (!first) first = at + nl + 1;
        const auto next = window.find('\n', nl + 1);
        if (next == std::string::npos) break;
        if (window.find_first_not_of(" \t\r", nl + 1) >= next) return at + next + 1;
    }
    if (first) return *first;
    // A line longer than the window: its end, however far.
    for (at += window.size(); at < size; at += window.size()) {
        if (!read_range(file, at, std::min(size, at + (1u << 20)), window) || window.empty()) return size;
        if (const auto nl = window.find('\n'); nl != std::string::npos) return at + nl + 1;
    }
    return size;
}

std::string part_of_lines(std::string_view text, const std::string& title) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" "
                      "type=\"text/css\" href=\"" +
                      kEngineCss + "\"/><title>" + xml::escape(title) + "</title></head><body>\n";
    out.reserve(out.size() + text.size() + text.size() / 8);
    const std::string open_p = std::string("<p class=\"") + kProseClass + "\">";
    each_paragraph(text, [&](std::string_view line) {
        out += open_p;
        append_escaped(out, line);
        out += "</p>\n";
    });
    return out + "</body></html>\n";
}

}  // namespace

bool make_text_part(const Book& book, Entry& e, std::string& error) {
    if (e.text_to <= e.text_from) return true;
    if (!book.text_file) {
        error = "the book file is no longer at hand";
        return false;
    }
    std::string text;
    if (!read_range(*book.text_file, e.text_from, e.text_to, text)) {
        error = "cannot read the book";
        return false;
    }
    e.bytes = part_of_lines(text, book.text_file->title);
    e.text_from = e.text_to = 0;
    // What was known of the part unmade (its CRC-32 in a chapter copy) is not
    // known of it now.
    e.crc.reset();
    e.table.reset();
    e.svg.reset();
    return true;
}

bool make_text_parts(Book& book, std::string& error) {
    for (auto& e : book.entries)
        if (!make_text_part(book, e, error)) return false;
    // Every part is counted now too (from its made bytes).
    (void)text_paragraphs_before(book, book.spine.size());
    book.text_file.reset();
    return true;
}

std::uint32_t text_paragraphs_before(const Book& book, std::size_t part) {
    auto& counted = const_cast<Book&>(book).text_parts;
    part = std::min(part, book.spine.size());
    while (counted.size() <= part) {
        const std::string& name = book.spine[counted.size() - 1].name;
        std::uint32_t n = 0;
        for (const auto& e : book.entries) {
            if (e.name != name) continue;
            if (e.text_to > e.text_from && book.text_file) {
                std::string text;
                if (read_range(*book.text_file, e.text_from, e.text_to, text))
                    each_paragraph(text, [&](std::string_view) { ++n; });
            } else {
                // Made: one opening tag a paragraph, and no "<" in the text.
                const std::string open_p = std::string("<p class=\"") + kProseClass + "\">";
                for (auto at = e.bytes.find(open_p); at != std::string::npos; at = e.bytes.find(open_p, at + 1)) ++n;
            }
            break;
        }
        counted.push_back(counted.back() + n);
    }
    return counted[part];
}

bool load_txt(const std::string& path, Book& book, std::string& error) {
    auto file = std::make_shared<TextFile>();
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->fd < 0) {
        error = "cannot read the book";
        return false;
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    file->title = book.title;

    // The parts end near fixed offsets, so the open reads only a little of
    // the text around each end; their paragraphs are counted when a place
    // after them is asked for (text_paragraphs_before), and each part is made
    // when it is first needed: the open makes only the one its first page
    // needs.
    struct stat st;
    if (::fstat(file->fd, &st) != 0) {
        error = "cannot read the book";
        return false;
    }
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::vector<std::string> names;
    book.text_parts = {0};
    for (std::uint64_t from = 0; from < size || names.empty();) {
        const std::uint64_t to = part_end(*file, from, size);
        names.push_back("text-" + std::to_string(names.size() + 1) + ".xhtml");
        Entry e{names.back(), {}};
        e.text_from = from;
        e.text_to = to;
        book.entries.push_back(std::move(e));
        from = to;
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
    return true;
}

}  // namespace crengine_shim
