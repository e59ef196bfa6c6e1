// FictionBook: MuPDF reads the book; the model takes its title, authors,
// language and cover from the book's own description. A FictionBook inside
// a ZIP (.fb2.zip, .fbz, .zip) is its one FictionBook file.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "encoding.h"
#include "loaders.h"
#include "svg.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::string base64_decode(std::string_view in) {
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = val(c);
        if (v < 0) continue;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace

bool load_fb2_text(const std::string& bytes, Book& book) {
    const std::string text = xml::to_utf8(bytes);
    xml::Scanner s(text);
    xml::Token t;
    std::vector<std::string> stack;
    std::string cover_ref;
    std::string author, nickname;
    std::size_t from = 0;
    std::string binary_id;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            auto n = xml::local_name(t.name);
            if (n == "image" && !stack.empty() && stack.back() == "coverpage") {
                cover_ref = xml::attr(t, "href");
                book.names_cover = !cover_ref.empty();
            }
            if (n == "binary") binary_id = xml::attr(t, "id");
            if (!t.self_closing) {
                stack.push_back(n);
                from = t.end;
            }
        } else if (t.kind == xml::Kind::End) {
            auto n = xml::local_name(t.name);
            bool in_title_info = std::find(stack.begin(), stack.end(), "title-info") != stack.end();
            auto inner = std::string_view(text).substr(from, t.begin - from);
            if (in_title_info) {
                if (n == "book-title" && book.title.empty()) book.title = collapse(xml::unescape(inner));
                if (n == "lang" && book.language.empty()) book.language = collapse(xml::unescape(inner));
                if ((n == "first-name" || n == "middle-name" || n == "last-name") &&
                    std::find(stack.begin(), stack.end(), "author") != stack.end()) {
                    auto part = collapse(xml::unescape(inner));
                    if (!part.empty()) author += (author.empty() ? "" : " ") + part;
                }
                if (n == "nickname" && std::find(stack.begin(), stack.end(), "author") != stack.end())
                    nickname = collapse(xml::unescape(inner));
                // An author known only by a nickname is named by it.
                if (n == "author") {
                    if (author.empty()) author = nickname;
                    if (!author.empty()) book.authors += (book.authors.empty() ? "" : "|") + author;
                    author.clear();
                    nickname.clear();
                }
            }
            if (n == "binary" && !cover_ref.empty() && "#" + binary_id == cover_ref) book.cover = base64_decode(inner);
            if (!stack.empty()) stack.pop_back();
        }
    }
    return true;
}

bool load_fb2(const std::string& path, Book& book, std::string& error) {
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read the book";
        return false;
    }
    // A book in an encoding MuPDF would not read is read from memory, made
    // UTF-8 (encoding.h).
    const bool recoded = encoding::recode_markup(text, path.substr(path.rfind('/') + 1));
    if (!load_fb2_text(text, book)) return false;
    // A book with SVG pictures is read from memory, with its pictures drawn
    // (svg_pictures_inline), like one out of a ZIP.
    if (recoded || may_hold_svg(text)) book.entries.push_back({"book.fb2", std::move(text)});
    return true;
}

bool load_zipped_fb2(mu_engine* mu, const std::string& path, Book& book, std::string& error) {
    MuArchive archive;
    if (!MuArchive::open(mu, path, archive, error)) return false;
    std::vector<std::string> names;
    if (!archive.names(names, error)) return false;
    for (const auto& name : names) {
        if (!lower(name).ends_with(".fb2")) continue;
        Entry e{name, {}};
        if (!archive.read(name, e.bytes, error)) return false;
        book.entries.push_back(std::move(e));
        return true;
    }
    error = "the archive holds no FictionBook";
    return false;
}

}  // namespace crengine_shim
