// HTML books: MuPDF reads the page itself; the model takes its title and
// authors.
#include <cctype>
#include <string>

#include "book.h"
#include "loaders.h"
#include "markup_encoding.h"
#include "svg.h"
#include "xml.h"

namespace crengine_shim {

bool load_html(const std::string& path, Book& book) {
    std::string text;
    if (!read_file(path, text)) return true;  // MuPDF reports it
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A page whose name MuPDF would not know it by, one in an encoding it
    // would not read (made UTF-8, encoding.h), or one with SVG pictures to
    // draw (svg_pictures_inline), is read from memory.
    // So is one nested deeper than MuPDF lays out, flattened past the bound.
    const bool recoded = encoding::recode_markup(text, path.substr(slash + 1));
    Depth depth;
    auto flat = flatten_deep(text, true, depth);
    if (flat) {
        say_flattened(path, depth);
        text = std::move(*flat);
    }
    if (flat || recoded || dot == std::string::npos || (slash != std::string::npos && dot < slash) || may_hold_svg(text))
        book.entries.push_back({"page.html", text});
    // The head gives the title and the authors (<meta name="author">, or
    // Dublin Core's creator as some tools write it).
    xml::Scanner s(text);
    xml::Token t;
    std::size_t from = 0;
    bool in_title = false, titled = false;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            const std::string n = xml::local_name(t.name);
            if (n == "body") break;
            if (n == "title" && !t.self_closing && !titled) {
                in_title = true;
                from = t.end;
            } else if (n == "meta") {
                std::string name = xml::attr(t, "name");
                for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                std::string who = collapse(xml::attr(t, "content"));
                if ((name == "author" || name == "dc.creator") && !who.empty() &&
                    ("|" + book.authors + "|").find("|" + who + "|") == std::string::npos)
                    book.authors += (book.authors.empty() ? "" : "|") + who;
            }
        } else if (t.kind == xml::Kind::End) {
            const std::string n = xml::local_name(t.name);
            if (n == "title" && in_title) {
                book.title = collapse(xml::unescape(std::string_view(text).substr(from, t.begin - from)));
                in_title = false;
                titled = true;
            } else if (n == "head") {
                break;
            }
        }
    }
    return true;
}

}  // namespace crengine_shim
