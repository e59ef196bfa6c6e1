// A book's chapters too long to lay out at once, laid out in pieces
// (chapter_cut.h): an EPUB's long chapters cut into pieces of their own,
// listed by the package and the spine where the chapter was; an HTML page or
// a FictionBook cut into the chapters of an EPUB of ours. And the sizes the
// open weighs a book's chapters by.
#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "book.h"
#include "book_parts.h"
#include "loaders.h"
#include "opened_file.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

// The book's longest chapter and its bytes of text: an EPUB's (or a
// converted book's) spine items, as the ZIP directory gives their sizes
// for those still in the book file; the one file of a FictionBook or an
// HTML page (the bytes read, else the file's size). A plain text's parts
// are bounded by their making.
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

namespace {

// The file of a chapter's piece k in the container: the first is the
// chapter's own, the others beside it (so that what they name is found
// where the chapter finds it).
std::string piece_name(const std::string& chapter, std::size_t k) {
    return k == 0 ? chapter : chapter + ".velmar-piece-" + std::to_string(k + 1) + ".xhtml";
}

// The package with every chapter laid out in pieces listed as its pieces:
// an item for each piece beside the chapter's, a reference to each after
// every reference to the chapter, as the book's spine gave it.
std::string package_of_pieces(const std::string& opf, const std::string& opf_dir, std::span<const PiecedFile> cut) {
    std::vector<Edit> edits;
    // Looked up by name and by id, not walked: a book of thousands of
    // chapters may have many in pieces.
    std::unordered_map<std::string, const PiecedFile*> ids;  // manifest id of a chapter in pieces
    std::unordered_map<std::string_view, const PiecedFile*> named;
    for (const auto& p : cut) named.emplace(p.name, &p);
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

// The package with these chapters listed as their pieces: MuPDF reads the
// spine from it.
void list_pieces_in_package(Book& book, std::span<const PiecedFile> cut) {
    const auto container = std::find_if(book.entries.begin(), book.entries.end(), [](const Entry& e) {
        return e.name == orvell_formats::epub::kContainerPath;
    });
    if (container == book.entries.end()) return;
    const std::string opf = orvell_formats::epub::package_path(entry_bytes(book, *container)).value_or("");
    for (auto& e : book.entries)
        if (e.name == opf) {
            e.bytes = package_of_pieces(entry_bytes(book, e), dir_of_name(opf), cut);
            e.member = -1;
            e.crc.reset();
        }
}

// The bytes of an entry as its directory or its bytes give them, without
// reading it.
std::uint64_t entry_size(const Book& book, const Entry& e) {
    return e.member >= 0 && book.file ? book.file->members()[std::size_t(e.member)].size
                                      : std::uint64_t(e.bytes.size());
}

// An HTML page or a FictionBook too long for a step of a layout, cut into
// pieces that go to MuPDF as the chapters of an EPUB of ours (its
// container and package made here, the pieces at its root, where the
// page's own references are read from); it is read as it was, an HTML page
// or a FictionBook, and its places are named as they were. Cut here by the
// lengths of a chapter cut as it is first laid out: the book is its one
// chapter, which its first page, and every relayout, lays out whole.
void lay_out_page_in_pieces(Book& book) {
    const PieceSizes sizes = first_layout_sizes();
    if (book.entries.size() != 1 || book.entries.front().bytes.size() <= sizes.above) return;
    auto cut =
        cut_chapter(book.entries.front().bytes, book.format == Format::Html ? DomKind::Html : DomKind::Fb2, sizes);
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

// The spine again with each chapter cut since `first_new` (the cut files
// from that one on) in its pieces, in order; `index`, when given, gets each
// old spine place's new one. A chapter already in pieces stays as it is.
void respine(Book& book, std::size_t first_new, std::vector<int>* index) {
    std::unordered_map<std::string_view, int> pieced_of;
    for (std::size_t k = first_new; k < book.pieced.size(); ++k) pieced_of.emplace(book.pieced[k].name, int(k));
    std::vector<Chapter> spine;
    for (const auto& c : book.spine) {
        if (index) index->push_back(int(spine.size()));
        const auto p = c.pieced < 0 ? pieced_of.find(c.name) : pieced_of.end();
        if (p == pieced_of.end()) {
            spine.push_back(c);
            continue;
        }
        for (std::size_t k = 0; k < book.pieced[std::size_t(p->second)].cut.count(); ++k)
            spine.push_back({piece_name(c.name, k), p->second, std::uint32_t(k)});
    }
    book.spine = std::move(spine);
}

}  // namespace

// Every chapter of an EPUB longer than a piece read (and prepared) and cut
// into pieces (chapter_cut.h): each piece an entry of its own, the package and
// the spine listing the pieces where the book lists the chapter. A chapter
// with nowhere to be cut stays whole.
bool lay_out_in_pieces(Book& book, std::string& error) {
    if (book.format == Format::Html || book.format == Format::Fb2) {
        lay_out_page_in_pieces(book);
        return true;
    }
    if (book.format != Format::Epub || !book.text_parts.empty() || book.spine.empty()) return true;
    if (book.file && book.file->prepared()) return true;  // a cache file's, made before
    std::unordered_map<std::string_view, std::size_t> entry_of;
    for (std::size_t k = 0; k < book.entries.size(); ++k) entry_of.emplace(book.entries[k].name, k);
    const PieceSizes sizes = piece_sizes();
    std::vector<std::size_t> long_ones;
    std::unordered_set<std::string_view> seen;
    for (const auto& c : book.spine) {
        const auto it = entry_of.find(c.name);
        if (it == entry_of.end() || !seen.insert(c.name).second) continue;
        const Entry& e = book.entries[it->second];
        const std::uint64_t size = e.member >= 0 && book.file ? book.file->members()[std::size_t(e.member)].size
                                                              : std::uint64_t(e.bytes.size());
        if (size > sizes.above && !e.text_to) long_ones.push_back(it->second);
    }
    if (long_ones.empty()) return true;
    std::map<std::size_t, std::vector<Entry>> after;  // the pieces after the first, by the chapter's entry
    for (const std::size_t k : long_ones) {
        Entry& e = book.entries[k];
        if (!read_entry(book, e, error)) return false;
        auto cut = cut_chapter(e.bytes, DomKind::Xhtml, sizes);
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
    list_pieces_in_package(book, book.pieced);
    respine(book, 0, nullptr);
    return true;
}

bool cut_when_laid_out(Book& book, const Entry& e) {
    if (book.format != Format::Epub || !book.text_parts.empty() || e.piece || e.text_to || e.uncut) return false;
    if (book.file && book.file->prepared()) return false;  // a cache file's, cut as it was written
    const PieceSizes sizes = first_layout_sizes();
    // A chapter let go is known by its size in the book file.
    const std::uint64_t size =
        e.bytes.empty() && e.member < 0 && e.again >= 0 && book.again_file
            ? book.again_file->members()[std::size_t(e.again)].size
            : entry_size(book, e);
    if (size <= sizes.above || !book.in_spine(e.name)) return false;
    for (const auto& c : book.later_cuts)
        if (c.name == e.name) return false;
    const std::string& bytes = entry_bytes(book, e);
    auto cut = cut_chapter(bytes, DomKind::Xhtml, sizes);
    if (!cut) {
        e.uncut = true;
        return false;
    }
    Book::LaterCut later{e.name, std::move(*cut), {}, {}, {}};
    for (std::size_t k = 0; k < later.cut.count(); ++k)
        later.pieces.push_back(piece_entry(piece_name(e.name, k), piece_bytes(later.cut, bytes, k)));
    book.later_cuts.push_back(std::move(later));
    return true;
}

void cut_every_long_chapter(Book& book) {
    if (book.format != Format::Epub || (book.file && book.file->prepared())) return;
    std::unordered_map<std::string_view, const Entry*> entry_of;
    for (const auto& e : book.entries) entry_of.emplace(e.name, &e);
    std::unordered_set<std::string_view> seen;
    for (const auto& c : book.spine) {
        if (c.pieced >= 0 || !seen.insert(c.name).second) continue;
        if (const auto at = entry_of.find(c.name); at != entry_of.end()) (void)cut_when_laid_out(book, *at->second);
    }
}

CutsTaken take_cuts(Book& book) {
    CutsTaken out;
    if (book.later_cuts.empty()) return out;
    std::vector<Book::LaterCut> cuts = std::move(book.later_cuts);
    book.later_cuts.clear();
    std::unordered_map<std::string_view, std::size_t> cut_of;
    for (std::size_t k = 0; k < cuts.size(); ++k) cut_of.emplace(cuts[k].name, k);
    // The entries: each chapter's first piece where it was, the others after it.
    std::vector<Entry> entries;
    entries.reserve(book.entries.size() + cuts.size() * 4);
    for (std::size_t k = 0; k < book.entries.size(); ++k) {
        const auto at = cut_of.find(book.entries[k].name);
        if (at == cut_of.end()) {
            entries.push_back(std::move(book.entries[k]));
            continue;
        }
        auto& pieces = cuts[at->second].pieces;
        for (auto& p : pieces) entries.push_back(std::move(p));
        out.entries_added.emplace_back(k, pieces.size() - 1);
    }
    // The hyphenated chapters: the pieces' in the chapter's place, or all
    // made again when they were not made for the tag the book's are.
    auto hyphenated_of = [&](const std::string& name) -> Book::LaterCut* {
        const auto at = cut_of.find(name);
        return at == cut_of.end() ? nullptr : &cuts[at->second];
    };
    std::vector<Entry> hyphenated;
    bool remake = false;
    for (auto& h : book.hyphenated) {
        Book::LaterCut* c = hyphenated_of(h.name);
        if (!c) {
            hyphenated.push_back(std::move(h));
        } else if (c->hyphenated_tag == book.hyphenated_tag && c->hyphenated.size() == c->cut.count()) {
            for (auto& p : c->hyphenated) hyphenated.push_back(std::move(p));
            c->hyphenated.clear();
        } else {
            remake = true;
        }
    }
    book.hyphenated = remake ? std::vector<Entry>{} : std::move(hyphenated);
    for (auto& c : cuts) {
        // The chapter hyphenated whole for its own copy would stand for its
        // first piece.
        book.hyphenated_alone.erase(c.name);
        if (c.hyphenated_tag == book.hyphenated_tag && c.hyphenated.size() == c.cut.count())
            for (auto& p : c.hyphenated) book.hyphenated_alone.insert_or_assign(p.name, std::move(p));
    }
    book.entries = std::move(entries);
    const std::size_t first_new = book.pieced.size();
    for (auto& c : cuts) book.pieced.push_back({c.name, std::move(c.cut)});
    list_pieces_in_package(book, std::span<const PiecedFile>(book.pieced).subspan(first_new));
    respine(book, first_new, &out.spine_index);
    book.spine_names_of = nullptr;
    return out;
}

}  // namespace crengine_shim
