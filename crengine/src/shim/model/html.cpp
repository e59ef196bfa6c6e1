// HTML books: MuPDF reads the page itself; the model takes its title.
#include <string>

#include "loaders.h"
#include "svg.h"
#include "xml.h"

namespace crengine_shim {

bool load_html(const std::string& path, Book& book) {
    std::string text;
    if (!read_file(path, text)) return true;  // MuPDF reports it
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A page whose name MuPDF would not know it by, or one with SVG pictures
    // to draw (svg_pictures_inline), is read from memory.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || may_hold_svg(text))
        book.entries.push_back({"page.html", text});
    xml::Scanner s(text);
    xml::Token t;
    std::size_t from = 0;
    bool in_title = false;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "title" && !t.self_closing) {
            in_title = true;
            from = t.end;
        } else if (t.kind == xml::Kind::End && in_title && xml::local_name(t.name) == "title") {
            book.title = collapse(xml::unescape(std::string_view(text).substr(from, t.begin - from)));
            break;
        } else if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "body") {
            break;
        }
    }
    return true;
}

}  // namespace crengine_shim
