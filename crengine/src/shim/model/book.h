// Our own model of a book, and the prepared copy of it that MuPDF lays out.
//
// The model keeps what the shim answers for itself: the format, the spine
// of an EPUB with its chapters' names, the metadata, and the cover. The
// prepared copy is what MuPDF reads: for an EPUB, the book's own files with
// every chapter linked to the engine stylesheet first (so the book's styles
// still win over it, as they win over an engine's defaults) and the prose
// paragraphs marked with a class, since MuPDF's selectors have no prose
// pseudo-class; for a plain-text book, XHTML parts made from its lines;
// other formats go to MuPDF as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "book_file.h"
#include "mu.h"
#include "chapter_cut.h"

namespace crengine_shim {

class OpenedFile;
struct ZippedBook;

enum class Format { Epub, Fb2, Html, Txt, Fixed };

struct Entry {
    std::string name;
    std::string bytes;
    // The member of Book::file its bytes still lie in (read_entry reads
    // them), or -1 once they are read.
    int member = -1;
    // What is known of the bytes once it was asked for, kept in the cache
    // file so a book opened again does not read its text through again:
    // their CRC-32 (for a prepared copy), whether they hold a table start
    // tag, and whether they may show an SVG picture.
    mutable std::optional<std::uint32_t> crc{};
    mutable std::optional<bool> table{}, svg{};
    // A part of a plain-text book not made yet: its lines lie in the text
    // file from text_from to text_to (Book::text_file; txt.cpp).
    std::uint64_t text_from = 0, text_to = 0;
    // An EPUB chapter read from Book::file: its member there, so that once
    // the copy MuPDF lays out holds it hyphenated its bytes are let go and
    // read again when asked for (entry_bytes); -1 for any other entry.
    int again = -1;
    // A piece of a chapter laid out in pieces (chapter_cut.h): once the copy
    // MuPDF lays out holds it hyphenated, its bytes are let go, kept
    // deflated (kept, their size and CRC-32), and inflated again when asked
    // for (entry_bytes), since the book file would give only the whole
    // chapter.
    bool piece = false;
    std::string kept{};
    std::uint32_t kept_size = 0, kept_crc = 0;
    // A chapter hyphenated for the prepared copy, kept deflated as a ZIP
    // member is (pack_chapter): its size inflated, its bytes the deflated
    // stream and crc that of the inflated bytes; 0 when the bytes are
    // plain. MuPDF inflates it as it reads the copy, so a long book's
    // hyphenated text is not held in memory whole while it is laid out.
    std::uint32_t packed = 0;
    // A chapter cut_when_laid_out found nowhere to cut: not walked again.
    mutable bool uncut = false;
};

// A plain-text book's file, kept open while parts are still to be made.
struct TextFile;
struct BesideFile;

struct Chapter {
    std::string name;  // the chapter's file in the container
    // A piece of a chapter laid out in pieces (chapter_cut.h): which of
    // Book::pieced, and which piece of it; -1 for a chapter laid out whole.
    int pieced = -1;
    std::uint32_t piece = 0;
};

// A chapter laid out in pieces: its file's name in the container (the
// first piece's), and where it was cut.
struct PiecedFile {
    std::string name;
    PiecedChapter cut;
};

// One member of a ZIP MuPDF reads, as the shim knows it: of a prepared
// copy as it was written (lay_out_zip), or of the book's own ZIP as the
// system's ZIP reader read its directory (a comic's). Handed to what reads
// the ZIP on MuPDF's side (mu_open_pieces, mu_open_file) instead of being
// read again out of it.
struct CopyMember {
    std::string name;
    std::uint64_t data = 0;    // where its bytes start in the copy
    std::uint64_t stored = 0;  // its bytes in the copy
    std::uint64_t size = 0;    // inflated
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    // data is where its local header starts, whose own lengths say where
    // its bytes do (a member of the book's own ZIP, read as it lies).
    bool at_header = false;
};

struct Book {
    Format format = Format::Fixed;
    // MuPDF's chapters: the book's spine, a chapter laid out in pieces
    // there as its pieces (Chapter::pieced), one after the other.
    std::vector<Chapter> spine;
    std::vector<PiecedFile> pieced;
    // Chapters cut when first read for a layout of the whole book
    // (cut_when_laid_out), not in the spine yet: the copy shown and the
    // places named in it are the spine's as it is until the next whole
    // copy takes them in (take_cuts). Their pieces, and once hyphenated
    // (for hyphenated_tag) the pieces hyphenated.
    struct LaterCut {
        std::string name;
        PiecedChapter cut;
        std::vector<Entry> pieces;
        std::vector<Entry> hyphenated;
        std::string hyphenated_tag;
        // The pieces made ready for the copy so far (looked at, hyphenated
        // and packed), one at a time in the count's steps.
        std::size_t made = 0;
    };
    std::vector<LaterCut> later_cuts;
    // Whether the spine names the file, without a walk of the spine (each
    // entry read asks: a book of thousands of chapters had walked them all
    // for each).
    bool in_spine(std::string_view name) const;
    mutable std::unordered_set<std::string_view> spine_names;  // of spine as it was made
    mutable const Chapter* spine_names_of = nullptr;
    mutable std::size_t spine_names_count = 0;
    std::string title, authors, language, description;
    // Why the book is not opened, when that is a sentence of its own for
    // the reader to show (a book locked by DRM); empty otherwise.
    std::string refusal;
    // A comic's pictures as the system's ZIP reader read its directory:
    // MuPDF looks each page up in these (mu_open_file), not by a walk of
    // the directory for every page.
    std::vector<CopyMember> archive_members;
    // The cover picture's bytes, empty when the book names none.
    std::string cover;
    bool names_cover = false;
    // A FictionBook's cover, decoded when it is first asked for
    // (cover_bytes): the binary cover_id, which the text MuPDF reads holds
    // (its cover page shows it), cover_size bytes of base64 from cover_from
    // in the book's source.
    std::string cover_id;
    std::uint64_t cover_from = 0, cover_size = 0;
    // Why the cover the book names is not decoded (larger than any picture
    // this reader decodes); empty otherwise.
    std::string cover_refusal;
    // The font families the book's styles name, in ASCII lower case: only
    // these (and the face the reader chose) are handed to MuPDF as
    // @font-face rules, since every rule costs time in every chapter.
    std::vector<std::string> css_families;
    // read_rest in parts (read_rest_in_parts): the entries looked at so far
    // for their families, of how many, and what they named; the cover read.
    struct RestInParts {
        std::size_t next = 0, of = 0;
        std::vector<std::string> families;
        bool cover = false;
    } rest_in_parts;
    // MuPDF's accelerator data (page counts per chapter) of the layout named
    // by accel_key, kept in the cache file: a book opened again with the
    // same stylesheets and page need not be laid out whole.
    std::string accel_key;
    std::string accel;
    // Prepared copy: every file of an EPUB (chapters rewritten), a plain-text
    // book's made as one.
    std::vector<Entry> entries;
    // An HTML page that names files beside it (pictures, stylesheets): the
    // folder they are read from (html_beside.cpp); empty for any other book.
    std::string beside_folder;
    // Once in pieces, the files its pieces name, found the first time a copy
    // of it is made (beside_files): its pieces and their names do not change
    // while it is open, and finding them reads every piece, which every
    // copy made again had cost a step of the count on a slow reader.
    mutable std::shared_ptr<const std::vector<BesideFile>> beside_found;
    // A plain-text book, laid out as an EPUB of parts (txt.cpp): how many
    // of its paragraphs come before each part, as far as the parts are
    // counted (text_paragraphs_before), and once all are, their whole count
    // last. Its position texts count the paragraphs of the whole text;
    // empty for any other book.
    std::vector<std::uint32_t> text_parts;
    // Beside text_parts, as far as they are counted: where each part's first
    // paragraph begins within its line, in code points, when the part before
    // it ended inside that line (a line longer than a part is cut at a
    // sentence end, a space or past a hard limit); 0 when it begins one.
    std::vector<std::uint32_t> text_carried;
    std::shared_ptr<TextFile> text_file;
    // The chapters hyphenated for hyphenated_tag, made when first needed,
    // each named after its chapter (a cache file's may lie in it unread).
    std::vector<Entry> hyphenated;
    std::string hyphenated_tag;
    // Chapters hyphenated one at a time for chapter copies, by name, for
    // hyphenated_tag; the whole copy takes them over.
    std::map<std::string, Entry> hyphenated_alone;
    // An EPUB read only as far as its open needed (load_book with whole
    // false): the book file, while some entries are still in it, and the
    // cover's member, read when it is first asked for.
    std::shared_ptr<const BookFile> file;
    int cover_member = -1;
    // The book file kept once every entry is read (read_rest), while a
    // chapter may be let go (Entry::again); null for any other book.
    std::shared_ptr<const BookFile> again_file;
    // The type scales of the book's tables (tables.h) for one text width
    // and base size, kept in the cache file with the layout they were made
    // for: reading every table's chapter to scale it is most of the time of
    // opening a cached book with tables.
    struct TableScales {
        int width = -1;
        float em = 0;
        std::map<std::string, std::vector<int>> scales;
    };
    TableScales tables;
};

// Whether MuPDF gets the book as an EPUB of ours made from its entries:
// an EPUB's, and an HTML page's or a FictionBook's laid out in pieces.
inline bool laid_out_as_epub(const Book& book) { return book.format == Format::Epub || !book.pieced.empty(); }

// Whether the book's entries still lie in a book file that is read as they
// are needed (an open at the first page); a cache file's entries are ready
// where they lie.
inline bool reading_book_file(const Book& book) { return book.file && !book.file->prepared(); }

class Hyphenator;

// Name of the engine stylesheet inside a prepared EPUB.
inline constexpr const char* kEngineCss = "orvell-engine.css";
// The class prose paragraphs carry in the prepared copy.
inline constexpr const char* kProseClass = "velmar-prose";
// Running prose of a right-to-left paragraph (its own or an enclosing
// element's dir="rtl"), which the stylesheet sets from its start side.
inline constexpr const char* kRtlClass = "velmar-rtl";

Format format_of(const std::string& path);

// The family names of every "font-family:" and "font:" declaration of a
// text, lower-cased and unquoted, added to out once each; and for each
// script whose shared punctuation the text holds (kMarkScripts,
// hyphenate.h), the class that sets it in that script's face.
void collect_families(std::string_view text, std::vector<std::string>& out);

// Reads the book at path into the model and the prepared copy. False with
// a sentence in error when the book cannot be read. Without whole, an EPUB
// whose file our own reader takes is read only as far as the model needs
// (its package, its stylesheets, its metadata); the rest stays in the file
// until read_entry or read_rest reads it, and css_families holds the
// families of what was read so far.
// file: the book's file as the open opened it, which every loader reads it
// through (path only names it: its folder, its name, its format).
bool load_book(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error,
               bool whole = true);

// Reads an entry still in the book file (a chapter prepared as load_book
// prepares it) and notes its families. False with MuPDF's sentence in
// error; the entry then stays unread.
bool read_entry(Book& book, Entry& e, std::string& error);
// Reads every entry still in the book file and the cover, gathers the
// families from every entry again (as load_book does) and lets the file go.
bool read_rest(Book& book, std::string& error);
// What read_rest does for a book whose every entry is read already, a part
// at a time: the cover first, then each entry's families, at least one part
// a call, until enough() says the time is up. done once the book is as
// read_rest leaves it (the families in the entries' order, the file let
// go), and at once where there is more to read, which read_rest reads
// whole. Entries added or taken away between two calls (a chapter cut)
// begin the families again.
bool read_rest_in_parts(Book& book, const std::function<bool()>& enough, bool& done, std::string& error);
// A chapter of an EPUB's spine that the slowest reader would lay out for
// longer than a key may wait (first_layout_sizes, chapter_cut.h), read for
// a layout of the whole book, cut into pieces that wait in later_cuts;
// true when it was cut. A cache file's book, a piece and a chapter with
// nowhere to be cut are left as they are.
bool cut_when_laid_out(Book& book, const Entry& e);
// Every chapter of the spine long enough cut so, at once (a whole copy
// made at once reads them all anyway).
void cut_every_long_chapter(Book& book);
// The chapters in later_cuts taken into the book: their pieces entries
// after the chapter's (which becomes the first piece), listed by the
// package and the spine where the chapter was, and their hyphenated pieces
// where the chapter's hyphenated bytes were. What moved: each former spine
// item's new index, and where entries went in (the former index of the
// entry they follow, and how many); empty when nothing was taken.
struct CutsTaken {
    std::vector<int> spine_index;
    std::vector<std::pair<std::size_t, std::size_t>> entries_added;
};
CutsTaken take_cuts(Book& book);
// An entry's bytes, read first when they still lie in the book file; empty
// (and logged) when they cannot be read. The book is changed behind the
// const: an entry is the same bytes whether read now or at the open.
const std::string& entry_bytes(const Book& book, const Entry& e);
// A copy of an entry's bytes; a chapter let go is read for it and let go
// again, so that asking for it does not bring it back for good.
std::string entry_copy(const Book& book, const Entry& e);
// An EPUB chapter's bytes let go, to be read again from the book file when
// next asked for (the copy MuPDF lays out holds the chapter hyphenated), a
// piece's kept deflated; any other entry is left as it is.
void let_go_chapter(const Book& book, const Entry& e);
// A chapter made for the prepared copy (hyphenated), kept deflated
// (Entry::packed) when that makes it smaller; plain when it does not or
// when zlib fails.
Entry pack_chapter(std::string name, std::string bytes);
// A piece of a chapter (chapter_cut.h) as an entry.
Entry piece_entry(std::string name, std::string bytes);
// An entry's bytes as they read, a packed chapter inflated (a copy; the
// entry stays packed).
std::string unpacked(const Book& book, const Entry& e);
// The bytes of an entry as a prepared copy takes them: where they lie in
// a cache file, else as entry_bytes gives them.
std::string_view entry_view(const Book& book, const Entry& e);
// Whether the entry's bytes hold a table start tag, and whether they may
// hold an SVG picture (may_hold_svg, svg.h), asked once.
bool entry_holds_table(const Book& book, const Entry& e);
bool entry_may_show_svg(const Book& book, const Entry& e);
// The cover picture's bytes (read when first asked for), empty for none.
const std::string& cover_bytes(const Book& book);

// The stylesheet as MuPDF's selectors read it: the prose pseudo-class
// becomes the class the prepared copy carries.
std::string css_for_mupdf(const std::string& stylesheet);

// What else goes into the prepared copy: the type scale of each table of
// a chapter (by the chapter's name; tables.h) at a base size of em, and
// SVG pictures drawn by the installed renderer (svg.h).
struct Extras {
    std::map<std::string, std::vector<int>> table_scales;
    double em = 20;
    bool svg_renderer = false;
    bool operator==(const Extras&) const = default;
};

// A run of a prepared copy: bytes in memory, or the first file_size bytes
// of a file, read only when MuPDF reads that part of the copy.
struct CopyPiece {
    std::string_view bytes;
    std::string file;
    std::uint64_t file_size = 0;
    // The file's identity: what is opened to read it must be that file.
    std::uint64_t file_dev = 0, file_ino = 0;
    // Not explicit: every run of bytes a copy is laid out of is a piece.
    CopyPiece(std::string_view b) : bytes(b) {}
    CopyPiece(std::string path, std::uint64_t size, std::uint64_t dev, std::uint64_t ino)
        : file(std::move(path)), file_size(size), file_dev(dev), file_ino(ino) {}
    std::uint64_t size() const { return file.empty() ? bytes.size() : file_size; }
};

// A prepared copy as MuPDF reads it (mu_open_pieces): its bytes are the
// pieces one after the other. The ZIP's headers are made here; the files'
// bytes are read where they already lie (the book's entries, the book
// file), so the book's text is not copied again. Every piece stays where
// it is while the copy lives: the book must not change the entries the
// copy was made from until it is dropped.
// A picture an SVG was drawn into for a copy (PreparedCopy::drawn): the
// next copy of the same book takes it for the same source rather than draw
// it again (drawing a cover holds its decoded pictures, megabytes, while it
// runs).
struct DrawnPicture {
    std::string name;      // the PNG member's
    std::string source;    // the SVG drawn
    std::string_view png;  // in the copy's owned bytes
};
// The same, taken out of a copy about to be dropped.
struct KeptPicture {
    std::string name, source, png;
};

struct PreparedCopy {
    std::vector<CopyPiece> pieces;
    std::deque<std::string> owned;  // bytes made for this copy
    // A chapter's own copy: the pictures it drew, for the whole copy made
    // after it (none are kept for a whole copy).
    std::vector<DrawnPicture> drawn;
    // Its ZIP's members, in the order of its directory, when it is one.
    std::vector<CopyMember> members;
    std::shared_ptr<const BookFile> file;
    std::size_t size() const;
    std::string flat() const;
};

// The copy MuPDF opens for a prepared book, with the engine stylesheet
// placed in it and its chapters hyphenated when a hyphenator is given
// (tag names it). Every entry must have been read (read_rest). False with
// a sentence in error on failure.
// kept: the pictures of the copy before (its DrawnPicture), which the copy
// takes where the same source is drawn under the same name; what it takes
// is moved out.
bool prepared_bytes(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                    const std::string& tag, const Extras& extras, PreparedCopy& out, std::string& error,
                    std::vector<KeptPicture>* kept = nullptr);
// The copy of an EPUB for laying out one chapter alone: that chapter
// prepared as prepared_bytes prepares it (read first if need be), every
// other chapter an empty file, and every other entry as the book holds it;
// one still in the book file goes in as it lies there, compressed. MuPDF
// lays the chapter out on it exactly as on the whole copy.
bool chapter_copy(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                  const std::string& tag, const Extras& extras, const std::string& chapter, PreparedCopy& out,
                  std::string& error);

// A ZIP of the given files, each stored (not compressed) unless it comes
// compressed (method 8, with its CRC-32 and size), laid out as MuPDF's own
// ZIP writer writes stored files, byte for byte.
struct ZipFile {
    std::string_view name;
    std::string_view bytes;
    std::uint16_t method = 0;
    std::uint32_t crc = 0, size = 0;  // size: of a compressed file
    bool crc_known = false;           // a stored file's crc is given
    // A file stored from disk instead of bytes: its path, size and identity,
    // read only when MuPDF reads it (its crc is not known: MuPDF checks
    // none).
    std::string_view file{};
    std::uint32_t file_size = 0;
    std::uint64_t file_dev = 0, file_ino = 0;
};
void lay_out_zip(const std::vector<ZipFile>& files, PreparedCopy& out);
void write_stored_zip(const std::vector<ZipFile>& files, std::string& out);

// Formats MuPDF does not read, converted into an EPUB made in memory, one
// file each in convert/: Markdown (markdown.cpp) and CHM (chm.cpp).
bool load_markdown(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
bool load_chm(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// FictionBook in a ZIP, read as its one FictionBook file (book.entries[0];
// fb2.cpp).
bool load_zipped_fb2(const std::string& path, const OpenedFile& file, const ZippedBook& zipped, Book& book,
                     std::string& error);
// A MOBI book (mobi.cpp): its text and pictures as MuPDF extracts them, its filepos
// links made into anchors, its title, authors, language, cover and
// contents from its own headers, as an EPUB made in memory.
bool load_mobi(mu_engine* mu, const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// Word 97 documents through libwv (doc.cpp), read by the helper program
// crengine-doc in a child process.
bool load_doc(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// Office Open XML documents (docx.cpp) and Rich Text Format documents
// (rtf.cpp), read by converters of ours.
bool load_docx(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
bool load_rtf(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// The most text the helper's output is read up to.
inline constexpr std::uint64_t kDocTextLimit = 64ull << 20;
// For tests: another helper program and time limit (empty: the usual one).
void set_doc_helper(const std::string& path, std::chrono::milliseconds time_limit);
// Completes a converted book whose entries hold its files into an EPUB
// with the chapters as its spine (contents from the headings;
// converted_epub.cpp).
void make_converted_epub(Book& book, const std::vector<std::string>& chapters);
// Completes a book read as one XHTML body (Word, DOCX, RTF): its title is the
// file's name when the document gave none.
void make_single_document_epub(Book& book, const std::string& path, const std::string& body);

// The deepest an element may lie in what MuPDF is handed: its HTML layout
// recurses once a level (some 1 KB of stack each; 8,000 levels ran past
// the 8 MB main-thread stack) and so do gumbo's tree walks, so markup
// nested deeper is laid out flat.
inline constexpr std::size_t kDeepestElement = 256;
struct Depth {
    std::size_t deepest = 0;    // the deepest level an element opened at
    std::size_t flattened = 0;  // elements whose tags were left out
};
// The document with the start and end tags of every element more than
// kDeepestElement levels deep left out, so that their content lies in the
// element at that level; none when no element lies that deep (the common
// case costs one scan and no copy). html: the markup is HTML, whose
// paragraphs and list items close an open one of their kind and whose void
// elements hold nothing.
std::optional<std::string> flatten_deep(std::string_view text, bool html, Depth& depth);
// Says in the log that a document was laid out flat past the bound.
void say_flattened(const std::string& what, const Depth& depth);

// Rewrites one XHTML chapter: links the engine stylesheet first in its head
// (href relative to the chapter) and adds the prose class to the paragraphs
// and list items that are running prose, and names the direction of those
// that run right to left (direction.h; rtl_book: the package's language is
// written right to left).
std::string prepare_chapter(const std::string& text, const std::string& css_href, bool rtl_book = false);
// The chapter named name in the container prepared so: the engine
// stylesheet sits at the container's root, so the link climbs out of the
// chapter's folder (chapter.cpp).
std::string prepared_chapter(const std::string& name, const std::string& text, bool rtl_book = false);

// A reference inside the container resolved against a folder ("" for the
// root, else ending in "/"): "." and ".." and percent escapes resolved, the
// fragment ("#...") left out.
std::string join_path(const std::string& dir, const std::string& href);
// The folder of a name in the container, with its final "/" ("" for none).
std::string dir_of_name(const std::string& name);

// Ruby (a reading set beside its base, as Japanese books give the readings
// of their kanji) with parentheses around each reading where the book gives
// none (<rp>): MuPDF lays a ruby's text out inline, the reading after its
// base, and "学ぶまなぶ" read as one word; set off, it reads "学(まな)ぶ", as
// a reader without ruby shows a book that gives them. None when no ruby
// lacks them (one scan, no copy).
std::optional<std::string> set_off_ruby(std::string_view text);

// Whether a p or li is running prose: neither it nor an element above it is
// a header, hgroup or table, or has a verse-like type.
bool verse_type(std::string_view type_attr);

}  // namespace crengine_shim
