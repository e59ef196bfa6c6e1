// HTML books: the page is read into the model, which takes its title,
// authors and language, and MuPDF lays it out from memory.
#include <algorithm>
#include <cctype>
#include <string>

#include "book.h"
#include "direction.h"
#include "loaders.h"
#include "markup_encoding.h"
#include "xml.h"

namespace crengine_shim {

namespace {

// Whether a page names a file MuPDF would fetch from beside it: a picture
// or a linked stylesheet (or anything else by src=), asked of the bytes
// without regard to case.
bool fetches_beside(std::string_view text) {
    for (std::string_view needle : {"<img", "<link", "src=", "<image", "<object", "<svg"}) {
        auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
        if (it != text.end()) return true;
    }
    return false;
}

}  // namespace

bool load_html(const std::string& path, const OpenedFile& file, Book& book) {
    std::string text;
    if (!file.read_whole(text)) return true;  // MuPDF reports it
    auto slash = path.rfind('/');
    // Read from memory, a page is hyphenated and its runs no line holds are
    // broken, as every book's are (the prepared copy of layout.cpp). Made
    // UTF-8 when it is in an encoding MuPDF would not read (encoding.h),
    // flattened past the bound when nested deeper than MuPDF lays out.
    encoding::recode_markup(text, path.substr(slash + 1));
    if (auto no_nul = xml::without_nul(text)) text = std::move(*no_nul);
    Depth depth;
    if (auto flat = flatten_deep(text, true, depth)) {
        say_flattened(path, depth);
        text = std::move(*flat);
    }
    // One that names pictures or stylesheets (which MuPDF finds only beside
    // the page's file) takes them from the page's folder (html_beside.cpp).
    if (fetches_beside(text))
        book.beside_folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    book.entries.push_back({"page.html", text});
    // The head gives the title and the authors (<meta name="author">, or
    // Dublin Core's creator as some tools write it), and the language the
    // page is hyphenated by: the lang (or xml:lang) of <html>, else of
    // <body>, else a content-language or dc.language meta element's.
    xml::Scanner s(text);
    xml::Token t;
    std::size_t from = 0;
    bool in_title = false, titled = false;
    std::string meta_language;
    auto language_of = [&](const xml::Token& e) {
        if (book.language.empty()) book.language = collapse(xml::attr(e, "lang"));
    };
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            const std::string n = xml::local_name(t.name);
            if (n == "html") language_of(t);
            if (n == "body") {
                language_of(t);
                break;
            }
            if (n == "meta") {
                std::string said = xml::attr(t, "http-equiv") + xml::attr(t, "name");
                for (auto& c : said) c = char(std::tolower(static_cast<unsigned char>(c)));
                if ((said == "content-language" || said == "dc.language" || said == "language") &&
                    meta_language.empty())
                    meta_language = collapse(xml::attr(t, "content"));
            }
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
    // A body's lang, when the head ends before it is read.
    if (book.language.empty()) {
        for (xml::Token b; s.next(b);)
            if (b.kind == xml::Kind::Start && xml::local_name(b.name) == "body") {
                language_of(b);
                break;
            }
    }
    if (book.language.empty()) book.language = meta_language;
    // "ru, en": the first.
    if (auto comma = book.language.find_first_of(", "); comma != std::string::npos) book.language.resize(comma);
    // Its right-to-left paragraphs named so (direction.h); a lang on <html>
    // or <body> is the markup's own, and a meta element's is the page's.
    if (auto directed = with_directions(book.entries.back().bytes, rtl_language(meta_language)))
        book.entries.back().bytes = std::move(*directed);
    if (auto set_off = set_off_ruby(book.entries.back().bytes)) book.entries.back().bytes = std::move(*set_off);
    return true;
}

}  // namespace crengine_shim
