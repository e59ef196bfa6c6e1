#include "book.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

#include "encoding.h"
#include "loaders.h"
#include "orvell_platform_linux/log.h"
#include "svg.h"

#include <zlib.h>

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

// listed: the name came from the archive's own listing, so it needs no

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

bool load_book_as_it_is(mu_engine* mu, const std::string& path, Book& book, std::string& error, bool whole);

// The book's longest chapter and its bytes of text: an EPUB's (or a
// converted book's) spine items, as the ZIP directory gives their sizes
// for those still in the book file; the one file of a FictionBook or an
// HTML page (the bytes read, else the file's size). A plain text's parts
// are bounded by their making.
std::string in_megabytes(std::uint64_t n) {
    char out[32];
    std::snprintf(out, sizeof out, "%.1f MB", double(n) / double(1 << 20));
    return out;
}

std::pair<std::string, std::uint64_t> longest_chapter(const std::string& path, const Book& book) {
    std::pair<std::string, std::uint64_t> out;
    if (book.format == Format::Txt || !book.text_parts.empty()) return out;
    if (book.format == Format::Fb2 || book.format == Format::Html) {
        struct stat st;
        // One file: the book is its chapter.
        if (!book.entries.empty())
            out = {"", book.entries.front().bytes.size()};
        else if (::stat(path.c_str(), &st) == 0)
            out = {"", std::uint64_t(st.st_size)};
        return out;
    }
    std::unordered_map<std::string_view, const Entry*> entries;
    for (const auto& e : book.entries) entries.emplace(e.name, &e);
    for (const auto& c : book.spine) {
        const auto it = entries.find(c.name);
        if (it == entries.end()) continue;
        const Entry& e = *it->second;
        const std::uint64_t size = e.member >= 0 && book.file ? book.file->members()[std::size_t(e.member)].size
                                                              : std::uint64_t(e.bytes.size());
        if (size > out.second) out = {c.name, size};
    }
    return out;
}

}  // namespace

bool load_book(mu_engine* mu, const std::string& path, Book& book, std::string& error, bool whole) {
    // An EPUB our reader takes is read only as far as its package first, so
    // that its chapters' sizes are the directory's, before any is inflated.
    if (!load_book_as_it_is(mu, path, book, error, false)) return false;
    // Before anything is laid out: a chapter this device has not the memory
    // to lay out is refused with its size (a book left to MuPDF's reader,
    // by its chapter as it is prepared).
    const auto [chapter, size] = longest_chapter(path, book);
    if (size > most_chapter_bytes()) {
        const auto slash = path.rfind('/');
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto cut = chapter.rfind('/');
        const std::string part =
            chapter.empty() ? std::string() : " (" + chapter.substr(cut == std::string::npos ? 0 : cut + 1) + ")";
        book.refusal = file + " has a chapter" + part + " of " + in_megabytes(size) + " of text, more than the " +
                       in_megabytes(most_chapter_bytes()) + " this device has the memory to lay out at once";
        error = book.refusal;
        return false;
    }
    return whole && reading_book_file(book) ? read_rest(book, error) : true;
}

namespace {

bool load_book_as_it_is(mu_engine* mu, const std::string& path, Book& book, std::string& error, bool whole) {
    book = Book{};
    book.format = format_of(path);
    bool ok = true;
    const std::string name = lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    if (name.ends_with(".md") || name.ends_with(".markdown")) {
        if (!load_markdown(path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".doc")) {
        if (!load_doc(path, book, error)) return false;
        return true;
    }
    if (name.ends_with(".docx")) return load_docx(path, book, error);
    if (name.ends_with(".rtf")) return load_rtf(path, book, error);
    if (name.ends_with(".mobi") || name.ends_with(".prc") || name.ends_with(".azw") || name.ends_with(".azw3")) {
        if (!load_mobi(mu, path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    // A Palm database holding a MOBI or PalmDOC book reads as one; any
    // other is left to MuPDF as before.
    if (name.ends_with(".pdb")) {
        std::string ignored;
        if (load_mobi(mu, path, book, ignored)) {
            for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
            return true;
        }
        book = Book{};
        book.format = format_of(path);
    }
    if (name.ends_with(".chm")) {
        if (!load_chm(path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".fb2.zip") || name.ends_with(".fbz") || name.ends_with(".zip")) {
        book.format = Format::Fb2;
        if (!load_zipped_fb2(mu, path, book, error)) {
            // A ZIP of a plain text reads as that text.
            if (!name.ends_with(".zip")) return false;
            book = Book{};
            std::string why;
            if (!load_zipped_txt(mu, path, book, why)) {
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
    if (book.format == Format::Epub) {
        switch (load_epub_from_file(path, book, error)) {
            case Read::Done:
                return whole ? read_rest(book, error) : true;
            case Read::Failed:
                return false;
            case Read::NotOurs:
                break;
        }
        book = Book{};
        book.format = Format::Epub;
    }
    switch (book.format) {
        case Format::Epub:
            ok = load_epub_with_mupdf(mu, path, book, error);
            break;
        case Format::Fb2:
            ok = load_fb2(path, book, error);
            break;
        case Format::Txt:
            ok = load_txt(path, book, error);
            break;
        case Format::Html:
            ok = load_html(path, book);
            break;
        case Format::Fixed:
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
        else if (read_file(path, text))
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

bool read_entry(Book& book, Entry& e, std::string& error) {
    if (e.member < 0) return true;
    std::string bytes;
    if (!book.file || !book.file->inflate(e.member, bytes, error)) {
        if (!book.file) error = "the book file is no longer at hand";
        return false;
    }
    e.member = -1;
    if (book.file->prepared()) {
        e.bytes = std::move(bytes);
        return true;
    }
    e.bytes = book.in_spine(e.name) ? prepared_chapter(e.name, bytes) : std::move(bytes);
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
        if (!book.file->inflate(e.member, bytes, error)) return false;
        e.bytes = chapters.count(e.name) ? prepared_chapter(e.name, bytes) : std::move(bytes);
        e.member = -1;
    }
    (void)cover_bytes(book);
    book.css_families.clear();
    for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
    // Kept for the chapters let go once hyphenated: the book's text is then
    // in memory once, and compressed.
    if (std::any_of(book.entries.begin(), book.entries.end(), [](const Entry& e) { return e.again >= 0; }))
        book.again_file = book.file;
    book.file.reset();
    return true;
}

namespace {

// How hard a hyphenated chapter is deflated: the fastest level, as each is
// deflated in the step that hyphenates it on the device's one slow core.
// On English prose it keeps a chapter in 37% of its bytes; the default
// level keeps it in 30% and takes four times as long.
constexpr int kPackLevel = Z_BEST_SPEED;

// A packed chapter's bytes inflated into out; false when they do not
// inflate to the size and CRC-32 they were packed with.
bool inflate_packed(const Entry& e, std::string& out) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    int code = Z_OK;
    out.resize_and_overwrite(e.packed, [&](char* p, std::size_t n) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.bytes.data()));
        z.avail_in = uInt(e.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(p);
        z.avail_out = uInt(n);
        code = ::inflate(&z, Z_FINISH);
        return n - z.avail_out;
    });
    inflateEnd(&z);
    return code == Z_STREAM_END && out.size() == e.packed &&
           e.crc ==
               std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.data()), out.size()));
}

}  // namespace

Entry pack_chapter(std::string name, std::string bytes) {
    Entry e{std::move(name), std::move(bytes)};
    // A ZIP's sizes are 32-bit, and a chapter too small gains nothing.
    if (e.bytes.size() < 1024 || e.bytes.size() >= 0x80000000u) return e;
    const auto* in = reinterpret_cast<const Bytef*>(e.bytes.data());
    const std::uint32_t crc = std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), in, e.bytes.size()));
    z_stream z{};
    if (deflateInit2(&z, kPackLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return e;
    std::string out;
    int code = Z_OK;
    out.resize_and_overwrite(deflateBound(&z, uLong(e.bytes.size())), [&](char* p, std::size_t n) {
        z.next_in = const_cast<Bytef*>(in);
        z.avail_in = uInt(e.bytes.size());
        z.next_out = reinterpret_cast<Bytef*>(p);
        z.avail_out = uInt(n);
        code = ::deflate(&z, Z_FINISH);
        return n - z.avail_out;
    });
    deflateEnd(&z);
    e.crc = crc;
    if (code != Z_STREAM_END || out.size() >= e.bytes.size()) return e;
    out.shrink_to_fit();
    e.packed = std::uint32_t(e.bytes.size());
    e.bytes = std::move(out);
    return e;
}

std::string unpacked(const Book& book, const Entry& e) {
    if (!e.packed) return std::string(entry_view(book, e));
    std::string out;
    if (!inflate_packed(e, out)) {
        orvell_platform_linux::log::say("crengine: " + e.name + " would not inflate again");
        out.clear();
    }
    return out;
}

const std::string& entry_bytes(const Book& book, const Entry& e) {
    // A packed chapter asked for plain is kept plain: every reader of it
    // here takes it as text.
    if (e.packed) {
        Entry& m = const_cast<Entry&>(e);
        m.bytes = unpacked(book, e);
        m.packed = 0;
    }
    if (e.text_to > e.text_from) {
        std::string error;
        if (!make_text_part(book, const_cast<Entry&>(e), error))
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read: " + error);
    }
    if (e.member >= 0) {
        std::string error;
        if (!read_entry(const_cast<Book&>(book), const_cast<Entry&>(e), error))
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read: " + error);
    } else if (e.again >= 0 && e.bytes.empty() && book.again_file) {
        std::string bytes, error;
        if (book.again_file->inflate(e.again, bytes, error))
            const_cast<Entry&>(e).bytes = prepared_chapter(e.name, bytes);
        else
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read again: " + error);
    }
    return e.bytes;
}

std::string entry_copy(const Book& book, const Entry& e) {
    const bool let_go = e.again >= 0 && e.member < 0 && e.bytes.empty() && book.again_file;
    std::string out = entry_bytes(book, e);
    if (let_go) std::string().swap(const_cast<Entry&>(e).bytes);
    return out;
}

void let_go_chapter(const Book& book, const Entry& e) {
    if (e.again < 0 || e.member >= 0 || !book.again_file) return;
    std::string().swap(const_cast<Entry&>(e).bytes);
}

std::string_view entry_view(const Book& book, const Entry& e) {
    if (e.member >= 0 && book.file && book.file->prepared()) return book.file->raw(e.member);
    return entry_bytes(book, e);
}

bool entry_holds_table(const Book& book, const Entry& e) {
    if (!e.table) {
        const std::string_view bytes = entry_view(book, e);
        // memmem, not find: find stops at every "<" of the markup.
        e.table = ::memmem(bytes.data(), bytes.size(), "<table", 6) != nullptr;
    }
    return *e.table;
}

bool entry_may_show_svg(const Book& book, const Entry& e) {
    // Asked of the book's own bytes: hyphenation and scaled tables add no
    // "svg" after "<", ":" or ".".
    if (!e.svg) e.svg = may_hold_svg(entry_view(book, e));
    return *e.svg;
}

const std::string& cover_bytes(const Book& book) {
    if (book.cover_member >= 0 && book.file) {
        Book& b = const_cast<Book&>(book);
        std::string ignored;
        if (!b.file->inflate(b.cover_member, b.cover, ignored)) b.cover.clear();
        b.cover_member = -1;
    }
    if (book.cover.empty() && !book.cover_file.empty()) {
        Book& b = const_cast<Book&>(book);
        b.cover = fb2_cover(book, b.cover_refusal);
        b.cover_file.clear();
    }
    return book.cover;
}

}  // namespace crengine_shim
