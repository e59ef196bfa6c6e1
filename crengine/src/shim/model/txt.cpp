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
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// A part ends at the first blank line after kPartAtGap bytes of text (a
// paragraph gap, where a page break is least seen), or after any line once
// it holds kPartAtLine bytes (a text without blank lines). About 25 to 50
// pages of a reader's screen: MuPDF lays one out in a few milliseconds.
constexpr std::size_t kPartAtGap = 64 * 1024;
constexpr std::size_t kPartAtLine = 128 * 1024;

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
std::string part_of_lines(std::string_view text, const std::string& title) {
    std::string out = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><link rel=\"stylesheet\" "
                      "type=\"text/css\" href=\"" +
                      kEngineCss + "\"/><title>" + xml::escape(title) + "</title></head><body>\n";
    out.reserve(out.size() + text.size() + text.size() / 8);
    const std::string open_p = std::string("<p class=\"") + kProseClass + "\">";
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            out += open_p;
            append_escaped(out, line);
            out += "</p>\n";
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out + "</body></html>\n";
}

}  // namespace

bool make_text_part(const Book& book, Entry& e, std::string& error) {
    if (e.text_to <= e.text_from) return true;
    if (!book.text_file) {
        error = "the book file is no longer at hand";
        return false;
    }
    std::string text(std::size_t(e.text_to - e.text_from), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(book.text_file->fd, text.data() + got, text.size() - got, off_t(e.text_from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the book";
            return false;
        }
        if (n == 0) break;  // the file was cut short since: what is left
        got += std::size_t(n);
    }
    text.resize(got);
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
    book.text_file.reset();
    return true;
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

    // The text is read through once, a piece at a time, for where its parts
    // end and how many paragraphs each holds; the parts are made when asked
    // for, so the open makes only the one its first page needs.
    std::vector<std::string> names;
    std::uint64_t offset = 0, part_from = 0;  // of the line read next, of the part
    std::size_t part_text = 0;
    std::uint32_t paragraphs = 0;
    book.text_parts = {0};
    auto close_part = [&](std::uint64_t to) {
        names.push_back("text-" + std::to_string(names.size() + 1) + ".xhtml");
        Entry e{names.back(), {}};
        e.text_from = part_from;
        e.text_to = to;
        book.entries.push_back(std::move(e));
        book.text_parts.push_back(paragraphs);
        part_from = to;
        part_text = 0;
    };
    // A line ends at end (the offset after its "\n"); what counts of it is
    // its length without a closing "\r" and whether it holds more than
    // spaces and tabs. A line may span pieces of the read.
    std::uint64_t line_len = 0;
    bool line_text = false, pending_cr = false;
    auto end_line = [&](std::uint64_t end) {
        if (line_text) {
            part_text += std::size_t(line_len);
            ++paragraphs;
        }
        const bool blank = !line_text;
        line_len = 0;
        line_text = pending_cr = false;
        if (part_text >= kPartAtLine || (blank && part_text >= kPartAtGap)) close_part(end);
    };
    // A run of a line's bytes; last: the line ends after it.
    auto take_run = [&](std::string_view run, bool last) {
        if (run.empty()) return;
        if (pending_cr) {  // the "\r" did not end the line
            line_text = true;
            ++line_len;
            pending_cr = false;
        }
        if (run.back() == '\r') {
            run.remove_suffix(1);
            pending_cr = !last;
        }
        line_len += run.size();
        if (!line_text && run.find_first_not_of(" \t") != std::string_view::npos) line_text = true;
    };
    std::string buf(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(file->fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the book";
            book.entries.clear();
            book.text_parts.clear();
            return false;
        }
        if (n == 0) break;
        const std::string_view piece(buf.data(), std::size_t(n));
        std::size_t start = 0;
        for (auto nl = piece.find('\n'); nl != std::string_view::npos; nl = piece.find('\n', start)) {
            take_run(piece.substr(start, nl - start), true);
            end_line(offset + nl + 1);
            start = nl + 1;
        }
        take_run(piece.substr(start), false);
        offset += std::uint64_t(n);
    }
    if (line_len > 0 || line_text || pending_cr) {
        pending_cr = false;  // a "\r" at the very end closes the line
        end_line(offset);
    }
    // Blank lines after the last paragraph go with the part before them.
    if (part_text > 0 || names.empty())
        close_part(offset);
    else
        book.entries.back().text_to = offset;
    book.text_file = std::move(file);
    // text_parts holds where each part starts and, last, the whole count.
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
