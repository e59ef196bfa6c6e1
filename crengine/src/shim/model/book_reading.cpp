// The entries of a book read as they are needed: an entry still in the book
// file inflated from it (a chapter prepared as the open prepares it), one
// entry alone or all that are left, after which the book file is let go.
#include <algorithm>
#include <unordered_set>

#include "book.h"
#include "direction.h"
#include "loaders.h"
#include "orvell_platform_linux/log.h"

namespace crengine_shim {

namespace {

// An entry's member inflated from the book file. A chapter that will not
// inflate fails the book, in a sentence (book.refusal); any other member
// (a picture, a stylesheet) is read as empty and said, as MuPDF leaves out
// a member it cannot read, and the book is read without it.
bool inflate_member(Book& book, const Entry& e, bool chapter, std::string& bytes, std::string& error) {
    if (book.file->inflate(e.member, bytes, error)) return true;
    if (chapter) {
        book.refusal = error = "the book is damaged: " + e.name + " will not read (" + error + ")";
        return false;
    }
    orvell_platform_linux::log::say("crengine: " + e.name + " will not read (" + error +
                                    "), so the book is read without it");
    bytes.clear();
    return true;
}

// Every entry read: the book file let go, kept only for the chapters let
// go once hyphenated (the book's text is then in memory once, and
// compressed).
void let_go_of_file(Book& book) {
    if (std::any_of(book.entries.begin(), book.entries.end(), [](const Entry& e) { return e.again >= 0; }))
        book.again_file = book.file;
    book.file.reset();
}

}  // namespace

bool read_entry(Book& book, Entry& e, std::string& error) {
    if (e.member < 0) return true;
    std::string bytes;
    if (!book.file) {
        error = "the book file is no longer at hand";
        return false;
    }
    const bool chapter = book.in_spine(e.name);
    if (!inflate_member(book, e, chapter, bytes, error)) return false;
    e.member = -1;
    if (book.file->prepared()) {
        e.bytes = std::move(bytes);
        return true;
    }
    e.bytes = chapter ? prepared_chapter(e.name, bytes, rtl_language(book.language)) : std::move(bytes);
    collect_families(e.bytes, book.css_families);
    return true;
}

bool read_rest(Book& book, std::string& error) {
    if (book.text_file) return make_text_parts(book, error);
    if (!reading_book_file(book)) return true;
    std::unordered_set<std::string_view> chapters;
    for (const auto& c : book.spine) chapters.insert(c.name);
    for (auto& e : book.entries) {
        if (e.member < 0) continue;
        std::string bytes;
        const bool chapter = chapters.count(e.name) > 0;
        if (!inflate_member(book, e, chapter, bytes, error)) return false;
        e.bytes = chapter ? prepared_chapter(e.name, bytes, rtl_language(book.language)) : std::move(bytes);
        e.member = -1;
    }
    (void)cover_bytes(book);
    book.css_families.clear();
    for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
    book.rest_in_parts = {};
    let_go_of_file(book);
    return true;
}

bool read_rest_in_parts(Book& book, const std::function<bool()>& enough, bool& done, std::string& error) {
    done = true;
    if (book.text_file || !reading_book_file(book)) return true;
    if (std::any_of(book.entries.begin(), book.entries.end(), [](const Entry& e) { return e.member >= 0; }))
        return read_rest(book, error);
    done = false;
    Book::RestInParts& rest = book.rest_in_parts;
    if (rest.of != book.entries.size()) {
        const bool cover = rest.cover;
        rest = {};
        rest.of = book.entries.size();
        rest.cover = cover;
    }
    // The cover is inflated out of the book file as read_rest inflates it
    // first, a part of its own.
    if (!rest.cover) {
        (void)cover_bytes(book);
        rest.cover = true;
        if (enough()) return true;
    }
    bool did_one = false;
    while (rest.next < book.entries.size()) {
        if (did_one && enough()) return true;
        collect_families(book.entries[rest.next++].bytes, rest.families);
        did_one = true;
    }
    book.css_families = std::move(rest.families);
    rest = {};
    let_go_of_file(book);
    done = true;
    return true;
}

}  // namespace crengine_shim
