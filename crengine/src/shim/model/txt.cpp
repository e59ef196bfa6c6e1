// Plain-text books: one XHTML file of the book's lines, since MuPDF takes a
// text file for a broken PDF.
#include <string>

#include "loaders.h"
#include "xml.h"

namespace crengine_shim {

bool load_txt(const std::string& path, Book& book, std::string& error) {
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read the book";
        return false;
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
        xml::escape(book.title) + "</title></head><body>\n";
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (!blank) x += "<p>" + xml::escape(line) + "</p>\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    x += "</body></html>\n";
    book.entries.push_back({"book.xhtml", std::move(x)});
    return true;
}

}  // namespace crengine_shim
