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
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converted_epub.h"
#include "loaders.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// A part ends at the first blank line after kPartAtGap bytes of text (a
// paragraph gap, where a page break is least seen), or after any line once
// it holds kPartAtLine bytes (a text without blank lines). About 25 to 50
// pages of a reader's screen: MuPDF lays one out in a few milliseconds.
constexpr std::size_t kPartAtGap = 64 * 1024;
constexpr std::size_t kPartAtLine = 128 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool load_txt(const std::string& path, Book& book, std::string& error) {
    // Read a piece at a time: the text is held once, as the parts' XHTML.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = "cannot read the book";
        return false;
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
        xml::escape(book.title) + "</title></head><body>\n";
    const std::string tail = "</body></html>\n";

    std::vector<std::string> names;
    std::string part = head;
    std::size_t part_text = 0;
    std::uint32_t paragraphs = 0;
    book.text_parts = {0};
    auto close_part = [&] {
        part += tail;
        names.push_back("text-" + std::to_string(names.size() + 1) + ".xhtml");
        book.entries.push_back({names.back(), std::move(part)});
        book.text_parts.push_back(paragraphs);
        part = head;
        part_text = 0;
    };
    auto take_line = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        if (!blank) {
            part += "<p>";
            part += xml::escape(line);
            part += "</p>\n";
            part_text += line.size();
            ++paragraphs;
        }
        if (part_text >= kPartAtLine || (blank && part_text >= kPartAtGap)) close_part();
    };
    std::string buf(1 << 20, '\0'), carry;
    for (;;) {
        const std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
        std::string_view piece(buf.data(), n);
        std::size_t start = 0;
        for (auto nl = piece.find('\n'); nl != std::string_view::npos; nl = piece.find('\n', start)) {
            if (carry.empty()) {
                take_line(piece.substr(start, nl - start));
            } else {
                carry.append(piece.substr(start, nl - start));
                take_line(carry);
                carry.clear();
            }
            start = nl + 1;
        }
        carry.append(piece.substr(start));
        if (n < buf.size()) break;
    }
    if (std::ferror(f.get())) {
        error = "cannot read the book";
        book.entries.clear();
        book.text_parts.clear();
        return false;
    }
    if (!carry.empty()) take_line(carry);
    if (part_text > 0 || names.empty()) close_part();
    // text_parts holds where each part starts and, last, the whole count.
    make_epub(book, names, {});
    return true;
}

}  // namespace crengine_shim
