#include "book.h"

#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "direction.h"
#include "encoding.h"
#include "loaders.h"
#include "opened_file.h"
#include "orvell_formats/epub.h"
#include "orvell_platform_linux/log.h"
#include "svg.h"
#include "xml.h"
#include "zipped_book.h"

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

bool load_book_as_it_is(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error,
                        bool whole);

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

std::pair<std::string, std::uint64_t> longest_chapter(const OpenedFile& file, const Book& book) {
    std::pair<std::string, std::uint64_t> out;
    if (book.format == Format::Txt || !book.text_parts.empty()) return out;
    if ((book.format == Format::Fb2 || book.format == Format::Html) && book.pieced.empty()) {
        // One file: the book is its chapter.
        out = {"", book.entries.empty() ? file.size() : std::uint64_t(book.entries.front().bytes.size())};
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
        // A piece is named by its chapter (an HTML page's or a
        // FictionBook's by none).
        if (size > out.second)
            out = {c.pieced < 0                 ? c.name
                   : book.format == Format::Epub ? book.pieced[std::size_t(c.pieced)].name
                                                 : std::string(),
                   size};
    }
    return out;
}

// The file of a chapter's piece k in the container: the first is the
// chapter's own, the others beside it (so that what they name is found
// where the chapter finds it).
std::string piece_name(const std::string& chapter, std::size_t k) {
    return k == 0 ? chapter : chapter + ".velmar-piece-" + std::to_string(k + 1) + ".xhtml";
}

// The package with every chapter laid out in pieces listed as its pieces:
// an item for each piece beside the chapter's, a reference to each after
// every reference to the chapter, as the book's spine gave it.
std::string package_of_pieces(const std::string& opf, const std::string& opf_dir, const Book& book) {
    std::vector<Edit> edits;
    // Looked up by name and by id, not walked: a book of thousands of
    // chapters may have many in pieces.
    std::unordered_map<std::string, const PiecedFile*> ids;  // manifest id of a chapter in pieces
    std::unordered_map<std::string_view, const PiecedFile*> named;
    for (const auto& p : book.pieced) named.emplace(p.name, &p);
    auto pieced_named = [&](const std::string& name) -> const PiecedFile* {
        const auto at = named.find(name);
        return at == named.end() ? nullptr : at->second;
    };
    xml::Scanner s(opf);
    for (xml::Token t; s.next(t);) {
        if (t.kind != xml::Kind::Start) continue;
        const std::string n = xml::local_name(t.name);
        if (n == "item") {
            std::string href;
            for (const auto& a : t.attrs)
                if (xml::local_name(a.name) == "href") href = std::string(a.value);
            const PiecedFile* p = pieced_named(join_path(opf_dir, xml::unescape(href)));
            if (!p) continue;
            const std::string id = xml::attr(t, "id");
            ids.try_emplace(id, p);
            std::string items;
            for (std::size_t k = 1; k < p->cut.count(); ++k)
                items += "<item id=\"" + xml::escape(id) + ".velmar-piece-" + std::to_string(k + 1) + "\" href=\"" + href +
                         ".velmar-piece-" + std::to_string(k + 1) + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
            edits.push_back({t.end, t.end, items});
        } else if (n == "itemref") {
            const std::string idref = xml::attr(t, "idref");
            if (const auto at = ids.find(idref); at != ids.end()) {
                const std::string linear = xml::attr(t, "linear");
                std::string refs;
                for (std::size_t k = 1; k < at->second->cut.count(); ++k)
                    refs += "<itemref idref=\"" + xml::escape(idref) + ".velmar-piece-" + std::to_string(k + 1) + "\"" +
                            (linear.empty() ? std::string() : " linear=\"" + xml::escape(linear) + "\"") + "/>";
                edits.push_back({t.end, t.end, refs});
            }
        }
    }
    return apply_edits(opf, std::move(edits));
}

// Every chapter of an EPUB longer than a piece read (and prepared) and cut
// into pieces (chapter_cut.h): each piece an entry of its own, the package and
// the spine listing the pieces where the book lists the chapter. A chapter
// with nowhere to be cut stays whole.
// An HTML page or a FictionBook longer than a piece, cut into pieces that
// go to MuPDF as the chapters of an EPUB of ours (its container and
// package made here, the pieces at its root, where the page's own
// references are read from); it is read as it was, an HTML page or a
// FictionBook, and its places are named as they were.
void lay_out_page_in_pieces(Book& book) {
    if (book.entries.size() != 1 || book.entries.front().bytes.size() <= kPiecedAbove) return;
    auto cut = cut_chapter(book.entries.front().bytes, book.format == Format::Html ? DomKind::Html : DomKind::Fb2);
    if (!cut) return;
    const std::string page = std::move(book.entries.front().bytes);
    book.entries.clear();
    std::string manifest, refs;
    std::vector<Entry> pieces;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const std::string name = "orvell-piece-" + std::to_string(k + 1) + ".xhtml";
        manifest += "<item id=\"p" + std::to_string(k + 1) + "\" href=\"" + name +
                    "\" media-type=\"application/xhtml+xml\"/>";
        refs += "<itemref idref=\"p" + std::to_string(k + 1) + "\"/>";
        pieces.push_back(piece_entry(name, piece_bytes(*cut, page, k)));
        book.spine.push_back({name, 0, std::uint32_t(k)});
    }
    book.entries.push_back({"mimetype", "application/epub+zip"});
    book.entries.push_back({std::string(orvell_formats::epub::kContainerPath),
                            "<?xml version=\"1.0\"?><container version=\"1.0\" "
                            "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile "
                            "full-path=\"orvell-pieces.opf\" media-type=\"application/oebps-package+xml\"/>"
                            "</rootfiles></container>"});
    book.entries.push_back({"orvell-pieces.opf",
                            "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
                            "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                                xml::escape(book.title) + "</dc:title></metadata><manifest>" + manifest +
                                "</manifest><spine>" + refs + "</spine></package>"});
    for (auto& e : pieces) book.entries.push_back(std::move(e));
    book.pieced.push_back({book.spine.front().name, std::move(*cut)});
}

bool lay_out_in_pieces(Book& book, std::string& error) {
    if (book.format == Format::Html || book.format == Format::Fb2) {
        lay_out_page_in_pieces(book);
        return true;
    }
    if (book.format != Format::Epub || !book.text_parts.empty() || book.spine.empty()) return true;
    if (book.file && book.file->prepared()) return true;  // a cache file's, made before
    std::unordered_map<std::string_view, std::size_t> entry_of;
    for (std::size_t k = 0; k < book.entries.size(); ++k) entry_of.emplace(book.entries[k].name, k);
    std::vector<std::size_t> long_ones;
    std::unordered_set<std::string_view> seen;
    for (const auto& c : book.spine) {
        const auto it = entry_of.find(c.name);
        if (it == entry_of.end() || !seen.insert(c.name).second) continue;
        const Entry& e = book.entries[it->second];
        const std::uint64_t size = e.member >= 0 && book.file ? book.file->members()[std::size_t(e.member)].size
                                                              : std::uint64_t(e.bytes.size());
        if (size > kPiecedAbove && !e.text_to) long_ones.push_back(it->second);
    }
    if (long_ones.empty()) return true;
    std::map<std::size_t, std::vector<Entry>> after;  // the pieces after the first, by the chapter's entry
    for (const std::size_t k : long_ones) {
        Entry& e = book.entries[k];
        if (!read_entry(book, e, error)) return false;
        auto cut = cut_chapter(e.bytes, DomKind::Xhtml);
        if (!cut) continue;
        const std::string chapter = std::move(e.bytes);
        // A piece is never read again from the book file, which would read
        // the whole chapter for it: it is kept deflated instead.
        e = piece_entry(e.name, piece_bytes(*cut, chapter, 0));
        auto& pieces = after[k];
        for (std::size_t p = 1; p < cut->count(); ++p)
            pieces.push_back(piece_entry(piece_name(e.name, p), piece_bytes(*cut, chapter, p)));
        book.pieced.push_back({e.name, std::move(*cut)});
    }
    if (book.pieced.empty()) return true;
    std::vector<Entry> entries;
    entries.reserve(book.entries.size() + after.size() * 8);
    for (std::size_t k = 0; k < book.entries.size(); ++k) {
        entries.push_back(std::move(book.entries[k]));
        if (auto it = after.find(k); it != after.end())
            for (auto& p : it->second) entries.push_back(std::move(p));
    }
    book.entries = std::move(entries);
    // MuPDF reads the spine from the package.
    const auto container = std::find_if(book.entries.begin(), book.entries.end(), [](const Entry& e) {
        return e.name == orvell_formats::epub::kContainerPath;
    });
    if (container != book.entries.end()) {
        const std::string opf = orvell_formats::epub::package_path(entry_bytes(book, *container)).value_or("");
        for (auto& e : book.entries)
            if (e.name == opf) {
                e.bytes = package_of_pieces(entry_bytes(book, e), dir_of_name(opf), book);
                e.member = -1;
                e.crc.reset();
            }
    }
    std::unordered_map<std::string_view, int> pieced_of;
    for (std::size_t k = 0; k < book.pieced.size(); ++k) pieced_of.emplace(book.pieced[k].name, int(k));
    std::vector<Chapter> spine;
    for (const auto& c : book.spine) {
        const auto p = pieced_of.find(c.name);
        if (p == pieced_of.end()) {
            spine.push_back(c);
            continue;
        }
        for (std::size_t k = 0; k < book.pieced[std::size_t(p->second)].cut.count(); ++k)
            spine.push_back({piece_name(c.name, k), p->second, std::uint32_t(k)});
    }
    book.spine = std::move(spine);
    return true;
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

bool holds_long_chapter(const Book& book) {
    if (book.format != Format::Epub || !book.text_parts.empty()) return false;
    for (const auto& e : book.entries) {
        if (!book.in_spine(e.name)) continue;
        const std::uint64_t size = e.member >= 0 && book.file ? book.file->members()[std::size_t(e.member)].size
                                                              : std::uint64_t(e.bytes.size());
        if (size > kPiecedAbove) return true;
    }
    return false;
}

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
    const std::size_t n = e.packed;  // not the room given (opened_file.cpp)
    out.resize_and_overwrite(n, [&](char* p, std::size_t) {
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

Entry piece_entry(std::string name, std::string bytes) {
    Entry e{std::move(name), std::move(bytes)};
    e.piece = true;
    return e;
}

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
    } else if (e.bytes.empty() && !e.kept.empty()) {
        Entry packed{e.name, e.kept};
        packed.packed = e.kept_size;
        packed.crc = e.kept_crc;
        const_cast<Entry&>(e).bytes = unpacked(book, packed);
    } else if (e.again >= 0 && e.bytes.empty() && book.again_file) {
        std::string bytes, error;
        if (book.again_file->inflate(e.again, bytes, error))
            const_cast<Entry&>(e).bytes = prepared_chapter(e.name, bytes, rtl_language(book.language));
        else
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read again: " + error);
    }
    return e.bytes;
}

std::string entry_copy(const Book& book, const Entry& e) {
    const bool let_go =
        e.member < 0 && e.bytes.empty() && ((e.again >= 0 && book.again_file) || !e.kept.empty());
    std::string out = entry_bytes(book, e);
    if (let_go) std::string().swap(const_cast<Entry&>(e).bytes);
    return out;
}

void let_go_chapter(const Book& book, const Entry& e) {
    if (e.piece && e.kept.empty() && !e.bytes.empty()) {
        // Deflated as it is let go (in the count's steps, not at the open).
        Entry packed = pack_chapter(e.name, e.bytes);
        if (!packed.packed) return;  // kept plain: deflated, it is no smaller
        Entry& m = const_cast<Entry&>(e);
        m.kept = std::move(packed.bytes);
        m.kept_size = packed.packed;
        m.kept_crc = *packed.crc;
    }
    if (e.member >= 0 || ((e.again < 0 || !book.again_file) && e.kept.empty())) return;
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
    if (book.cover.empty() && !book.cover_id.empty()) {
        Book& b = const_cast<Book&>(book);
        b.cover = fb2_cover(book, b.cover_refusal);
        b.cover_id.clear();
    }
    return book.cover;
}

}  // namespace crengine_shim
