// Markdown books: md4c's HTML (GitHub tables and strikethrough) as one
// chapter of an EPUB made in memory, its headings the contents, and the
// pictures beside the file that stay inside its folder taken along.
#include <md4c-html.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converted_epub.h"
#include "loaders.h"
#include "xml.h"
#include "yaml_head.h"

namespace crengine_shim {

namespace {

// md4c hands over its output in pieces; user is the std::string given to md_html, and the length
// is passed along because a piece need not end in a null.
void append_html(const MD_CHAR* text, MD_SIZE size, void* user) { static_cast<std::string*>(user)->append(text, size); }

// A reference that stays inside its folder: relative, without "..".
bool local_reference(const std::string& ref) {
    if (ref.empty() || ref[0] == '/' || ref.find("://") != std::string::npos || ref.find(':') != std::string::npos)
        return false;
    std::size_t start = 0;
    // Checks whole segments between slashes: "img/../x.png" is refused at its second segment,
    // while "a..b.png" passes. With a trailing slash, start equals the size, where substr still
    // gives an empty segment.
    while (start <= ref.size()) {
        auto slash = ref.find('/', start);
        if (ref.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace

// Nothing in book is changed until the conversion has succeeded, so both failures leave it as it
// came, with error set.
bool load_markdown(const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    std::string md;
    if (!file.read_whole(md)) {
        error = "cannot read the book";
        return false;
    }
    // The book's metadata block is what it says of itself, not its text.
    const MarkdownHead head = read_markdown_head(md);
    if (head.body_from > 0) md.erase(0, head.body_from);
    std::string body;
    const unsigned flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEURLAUTOLINKS |
                           MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS;
    // XHTML output matters because the result goes unchanged, but for the anchors, into an XHTML
    // page that is scanned as XML below.
    if (md_html(md.data(), MD_SIZE(md.size()), append_html, &body, flags,
                MD_HTML_FLAG_XHTML | MD_HTML_FLAG_SKIP_UTF8_BOM) != 0) {
        error = "the Markdown would not convert";
        return false;
    }
    // dir keeps its closing slash so that a picture's name can be put straight after it; it is
    // empty when path has no folder.
    auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    // Headings are the contents; the first one names the book.
    std::vector<TocLine> toc;
    std::vector<std::string> pictures;
    {
        xml::Scanner s(body);
        xml::Token t;
        int level = 0, count = 0;
        std::size_t from = 0;
        std::string text;
        while (s.next(t)) {
            auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
            if (t.kind == xml::Kind::Start && n == "img") {
                std::string src = xml::attr(t, "src");
                if (local_reference(src) && std::find(pictures.begin(), pictures.end(), src) == pictures.end())
                    pictures.push_back(src);
            }
            // The digit check keeps out "hr", which is also two letters long.
            if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
                if (t.kind == xml::Kind::Start) {
                    level = n[1] - '0';
                    from = t.end;
                } else if (level) {
                    // Only text tokens count, so "<h2>A <em>b</em></h2>" is listed as "A b".
                    std::string inner(std::string_view(body).substr(from, t.begin - from));
                    text.clear();
                    xml::Scanner is(inner);
                    xml::Token it;
                    while (is.next(it))
                        if (it.kind == xml::Kind::Text)
                            text += xml::unescape(inner.substr(it.begin, it.end - it.begin));
                    // Each heading gets an anchor of its own for the contents.
                    toc.push_back({level, text, "book.xhtml#h" + std::to_string(++count)});
                    // Only the first heading is tried: if it has no text, later ones do not take
                    // its place.
                    if (toc.size() == 1 && !text.empty()) book.title = text;
                    level = 0;
                }
            }
        }
    }
    // What the head says wins over the first heading and the file's name.
    if (!head.title.empty()) book.title = head.title;
    if (!head.authors.empty()) book.authors = head.authors;
    if (!head.language.empty()) book.language = head.language;
    if (!head.description.empty()) book.description = head.description;
    // Anchors on the headings, in order.
    std::string anchored;
    {
        // Counts headings from the start again, in the same order as the pass above, so that the
        // ids match the numbers in the contents.
        int count = 0;
        std::size_t copied = 0;
        xml::Scanner s(body);
        xml::Token t;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start) continue;
            auto n = xml::local_name(t.name);
            if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6' && !xml::has_attr(t, "id")) {
                // The output is a separate string, so the scanner's offsets into body stay right
                // as ids are added.
                anchored.append(body, copied, t.attr_insert - copied);
                anchored += " id=\"h" + std::to_string(++count) + "\"";
                copied = t.attr_insert;
            } else if (n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6') {
                // A heading with its own id keeps it but still uses up a number, or the later ids
                // would fall one behind the contents.
                ++count;
            }
        }
        anchored.append(body, copied, std::string::npos);
    }
    // Seven is above any heading level. The shallowest heading used becomes level 1: levels 2, 3,
    // 2 turn into 1, 2, 1.
    int min_level = 7;
    for (const auto& t : toc) min_level = std::min(min_level, t.level);
    for (auto& t : toc) t.level = t.level - min_level + 1;
    std::string x =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
        xml::escape(book.title) + "</title></head><body>\n" + anchored + "</body></html>\n";
    book.entries.push_back({"book.xhtml", std::move(x)});
    for (const auto& p : pictures) {
        std::string bytes;
        // A picture that cannot be read is left out and the book still loads.
        if (read_file(dir + join_path("", p), bytes)) book.entries.push_back({join_path("", p), std::move(bytes)});
    }
    make_epub(book, {"book.xhtml"}, toc);
    return true;
}

}  // namespace crengine_shim
