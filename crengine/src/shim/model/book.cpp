// The model's general helpers (names, paths and edits of a book's text) and
// the open: load_book reads a book by its format's loader, lays its long
// chapters out in pieces (book_cut.cpp) and refuses a chapter too long for
// the device's memory. An entry still in the book file is read by
// book_reading.cpp; its bytes, packed or let go, are book_entries.cpp's.
#include "book.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "book_parts.h"
#include "direction.h"
#include "encoding.h"
#include "loaders.h"
#include "opened_file.h"
#include "orvell_platform_linux/log.h"
#include "xml.h"
#include "zipped_book.h"

namespace crengine_shim {

namespace {

std::string dir_of(const std::string& name) {
    auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Joins a relative reference to a folder inside the container, resolving
// "." and ".." and percent escapes.
std::string join(const std::string& dir, std::string href) {
    auto hash = href.find('#');
    if (hash != std::string::npos) href.resize(hash);
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size() && std::isxdigit(static_cast<unsigned char>(href[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(href[i + 2]))) {
            decoded += char(std::strtol(href.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += href[i];
        }
    }
    std::string full = decoded.starts_with("/") ? decoded.substr(1) : dir + decoded;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        auto slash = full.find('/', start);
        auto part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

}  // namespace

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string collapse(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

std::string apply_edits(const std::string& text, std::vector<Edit> edits) {
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.begin < y.begin; });
    std::string out;
    std::size_t copied = 0;
    for (const Edit& e : edits) {
        if (e.begin < copied) continue;
        out.append(text, copied, e.begin - copied);
        out += e.with;
        copied = e.end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

bool ascii_ends_with(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != tail[i]) return false;
    }
    return true;
}

std::string join_path(const std::string& dir, const std::string& href) { return join(dir, href); }
std::string dir_of_name(const std::string& name) { return dir_of(name); }

Format format_of(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::Html;
    auto ext = lower(path.substr(dot));
    if (ext == ".epub") return Format::Epub;
    if (ext == ".fb2") return Format::Fb2;
    if (ext == ".txt") return Format::Txt;
    if (ext == ".htm" || ext == ".html" || ext == ".xhtml" || ext == ".xht") return Format::Html;
    return Format::Fixed;
}

namespace {

bool load_book_as_it_is(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error,
                        bool whole);

std::string in_megabytes(std::uint64_t n) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MB", double(n) / double(1 << 20));
    return out;
}

}  // namespace

bool load_book(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error,
               bool whole) {
    // An EPUB our reader takes is read only as far as its package first, so
    // that its chapters' sizes are the directory's, before any is inflated.
    if (!load_book_as_it_is(mu, path, file, book, error, false)) return false;
    // Its chapters too long to lay out at once, in pieces.
    if (!lay_out_in_pieces(book, error)) return false;
    // Before anything is laid out: a chapter this device has not the memory
    // to lay out is refused with its size (a book left to MuPDF's reader,
    // by its chapter as it is prepared).
    const auto [chapter, size] = longest_chapter(file, book);
    if (size > most_chapter_bytes()) {
        const auto slash = path.rfind('/');
        const std::string shown = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto cut = chapter.rfind('/');
        const std::string part =
            chapter.empty() ? std::string() : " (" + chapter.substr(cut == std::string::npos ? 0 : cut + 1) + ")";
        book.refusal = shown + " has a chapter" + part + " of " + in_megabytes(size) + " of text, more than the " +
                       in_megabytes(most_chapter_bytes()) + " this device has the memory to lay out at once";
        error = book.refusal;
        return false;
    }
    return whole && reading_book_file(book) ? read_rest(book, error) : true;
}

namespace {

bool load_book_as_it_is(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error,
                        bool whole) {
    book = Book{};
    book.format = format_of(path);
    bool ok = true;
    const std::string name = lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    if (name.ends_with(".md") || name.ends_with(".markdown")) {
        if (!load_markdown(path, file, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".doc")) {
        if (!load_doc(path, file, book, error)) return false;
        return true;
    }
    if (name.ends_with(".docx")) return load_docx(path, file, book, error);
    if (name.ends_with(".rtf")) return load_rtf(path, file, book, error);
    if (name.ends_with(".mobi") || name.ends_with(".prc") || name.ends_with(".azw") || name.ends_with(".azw3")) {
        if (!load_mobi(mu, path, file, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    // A Palm database holding a MOBI or PalmDOC book reads as one; any
    // other is left to MuPDF as before.
    if (name.ends_with(".pdb")) {
        std::string ignored;
        if (load_mobi(mu, path, file, book, ignored)) {
            for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
            return true;
        }
        book = Book{};
        book.format = format_of(path);
    }
    if (name.ends_with(".chm")) {
        if (!load_chm(path, file, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".fb2.zip") || name.ends_with(".fbz") || name.ends_with(".zip")) {
        book.format = Format::Fb2;
        // Its archive read once, for its FictionBook or its text.
        ZippedBook zipped;
        if (!open_zipped_book(path, file, zipped, book, error)) return false;
        if (!load_zipped_fb2(path, file, zipped, book, error)) {
            // A ZIP of a plain text reads as that text; a FictionBook refused
            // for its size or its damage says so.
            if (!name.ends_with(".zip") || !book.refusal.empty()) return false;
            book = Book{};
            std::string why;
            if (!load_zipped_txt(path, file, zipped, book, why)) {
                // A text refused for its size says so; any other failure
                // is the FictionBook's.
                if (!book.refusal.empty()) error = book.refusal;
                return false;
            }
            return true;
        }
        collect_families(book.entries.front().bytes, book.css_families);
        return true;
    }
    // The file's bytes, where our reader of EPUBs read them and left the
    // book to MuPDF's: MuPDF reads them from memory.
    std::string whole_file;
    if (book.format == Format::Epub) {
        switch (load_epub_from_file(path, file, book, error, whole_file)) {
            case Read::Done:
                return whole ? read_rest(book, error) : true;
            case Read::Failed:
                return false;
            case Read::NotOurs:
                break;
        }
        book = Book{};
        book.format = Format::Epub;
        // Left to MuPDF's reader of archives only when the system's reads
        // its directory: from the bytes already read, where they were.
        if (!archive_reads(path, file, book, nullptr, whole_file)) {
            error = book.refusal;
            return false;
        }
    }
    switch (book.format) {
        case Format::Epub:
            ok = load_epub_with_mupdf(mu, path, file, whole_file, book, error);
            break;
        case Format::Fb2:
            ok = load_fb2(path, file, book, error);
            break;
        case Format::Txt:
            ok = load_txt(path, file, book, error);
            break;
        case Format::Html:
            ok = load_html(path, file, book);
            break;
        case Format::Fixed:
            // MuPDF reads it as it lies: a ZIP of pictures (a CBZ) or parts
            // (an XPS) is bounded here, as MuPDF would inflate any member
            // whole.
            ok = fixed_archive_within_bounds(path, file, book);
            if (!ok) error = book.refusal;
            break;
    }
    if (!ok) return false;
    if (book.format == Format::Epub) {
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
    } else if (book.format == Format::Fb2 || book.format == Format::Html) {
        // What MuPDF will read: the book's own text, or the copy made of it.
        std::string text;
        if (!book.entries.empty())
            collect_families(book.entries.front().bytes, book.css_families);
        else if (file.read_whole(text))
            collect_families(text, book.css_families);
    }
    return true;
}

}  // namespace

bool Book::in_spine(std::string_view name) const {
    // Made again once the spine has grown or moved.
    if (spine_names_of != spine.data() || spine_names_count != spine.size()) {
        spine_names.clear();
        for (const auto& c : spine) spine_names.insert(c.name);
        spine_names_of = spine.data();
        spine_names_count = spine.size();
    }
    return spine_names.count(name) > 0;
}

}  // namespace crengine_shim
