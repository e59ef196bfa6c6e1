// The format loaders behind load_book (book.h), one file each, and the few
// text and file helpers they and the converters share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "beside.h"
#include "book.h"
#include "opened_file.h"

namespace crengine_shim {

// ASCII lower case.
std::string lower(std::string s);
// Runs of white space (space, tab, line ends) as one space, none at the ends.
std::string collapse(std::string_view s);
// The whole file; false when it cannot be read.
bool read_file(const std::string& path, std::string& out);
// Whether s ends with tail (given in lower case), ASCII case ignored.
bool ascii_ends_with(std::string_view s, std::string_view tail);

// A replacement of text[begin, end) by with.
struct Edit {
    std::size_t begin, end;
    std::string with;
};
// The text with the edits made in the order of their starts (kept in their
// own order where two start together); an edit that starts inside one made
// before it is left out.
std::string apply_edits(const std::string& text, std::vector<Edit> edits);

// The loaders below read the book's file through file, as the open opened
// it; path only names it.
//
// EPUB (epub.cpp). The book file read by our own reader of its ZIP
// directory (book_file.h): the package, the container and the stylesheets
// now, every other entry left in the file (Entry::member) for read_entry.
// NotOurs: an archive our reader does not take (or a name it must leave to
// MuPDF), to be read whole through MuPDF's archive reader instead; whole
// then holds the file's bytes when they were read (empty when not: a file
// too large for our reader).
enum class Read { Done, Failed, NotOurs };
Read load_epub_from_file(const std::string& path, const OpenedFile& file, Book& book, std::string& error,
                         std::string& whole);
// The same through MuPDF's archive reader, over whole, or over the file
// where whole is empty.
bool load_epub_with_mupdf(mu_engine* mu, const std::string& path, const OpenedFile& file, std::string_view whole,
                          Book& book, std::string& error);

// FictionBook (fb2.cpp): its title, authors, language and cover from its
// text; the book file itself (entries only when it must be read from
// memory).
bool load_fb2_text(const std::string& bytes, Book& book);
bool load_fb2(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// A FictionBook's cover read from its file (Book::cover_file) and decoded;
// empty with the reason in refusal when it is larger than any picture this
// reader decodes.
std::string fb2_cover(const Book& book, std::string& refusal);

// Plain text (txt.cpp): an EPUB of parts made of its lines. The open reads
// the text through once to find the parts; each part's XHTML is made when
// it is first needed (make_text_part, or make_text_parts for all of them).
bool load_txt(const std::string& path, const OpenedFile& file, Book& book, std::string& error);
// The most bytes of plain text this device has the memory to read: the
// reading mode takes at most about three times a text's size over what it
// takes on a small book (the parts as MuPDF lays them out, hyphenated, and
// the pages' places), so a longer text is refused, its size said, rather
// than the reader killed for memory in the middle of it (a third of the
// memory over a small book's: 138 MB of text where there are 512 MB).
std::uint64_t most_text_bytes();
// The most bytes of text a chapter laid out whole may hold on this device:
// one with nowhere to be laid out in pieces (chapter_cut.h: one paragraph, one
// table), which MuPDF lays out whole and keeps so while it is shown, and
// the model parses whole for its places, together some 30 times its text
// (a chapter of 10 MB in one file took 387 MB, the same text in 60 files
// 98 MB). So such a chapter past a 32nd of the memory over a small book's
// is refused with its size (13 MB where there are 512 MB) rather than the
// reader killed for memory while it lays it out; a chapter in pieces is
// bounded by the whole text's bound alone.
inline constexpr std::uint64_t kChapterCost = 32;
std::uint64_t most_chapter_bytes();
// The memory most_text_bytes is made for in place of this machine's: a
// device's, named by a test; 0 for this machine's own.
void set_bounds_memory(std::uint64_t bytes);
// The sentence that refuses a book (named name) of size bytes of text past
// most_text_bytes, as a plain text is refused; empty within it. An EPUB's
// text is its chapters' bytes, a zipped text's its text member's, both as
// the ZIP directory gives them.
std::string past_memory(const std::string& name, std::uint64_t size);
// The same of a text held in memory (a ZIP's member named name).
bool load_txt_bytes(const std::string& name, std::string_view bytes, Book& book);
// A ZIP holding a plain text (and no FictionBook): its first .txt member.
bool load_zipped_txt(const std::string& path, const OpenedFile& file, const ZippedBook& zipped, Book& book,
                     std::string& error);
bool make_text_part(const Book& book, Entry& e, std::string& error);
bool make_text_parts(Book& book, std::string& error);
// A part made of a text still read from its file let go, to be made again
// when it is next needed (its bytes no longer of use: MuPDF's copy holds
// the part hyphenated).
void unmake_text_part(Book& book, Entry& e);
// The most bytes of UTF-8 a part not made yet may come to (a part cut in
// the bytes of a code page is decoded when it is made).
std::size_t text_part_bytes(const Book& book, const Entry& e);
// How many paragraphs come before a part of a plain-text book (the part
// count itself: the whole text's), the parts before it counted first where
// they were not yet (Book::text_parts).
std::uint32_t text_paragraphs_before(const Book& book, std::size_t part);
// Where a part's first paragraph begins within its line, in code points
// (Book::text_carried): 0 when the part begins a paragraph.
std::uint32_t text_part_carried(const Book& book, std::size_t part);

// What the members of a book's ZIP are inflated to at most (zip_members.cpp),
// judged by each member's size in the directory before a byte of it is
// inflated, and none inflated past that size: the container 1 MiB; the
// package document, encryption.xml and a stylesheet 16 MiB (the package of
// 60,000 chapters is some 8 MB); any other member outside the spine (a
// picture, a font, a page) 64 MiB; none more than the book's bound
// (most_text_bytes), and the members besides the chapters together no
// more than it either. The chapters are bounded as the book's text
// (past_memory).
enum class MemberKind { Container, Package, Stylesheet, Picture, Font, Other };
inline constexpr std::uint64_t kContainerMost = 1ull << 20, kPackageMost = 16ull << 20, kMemberMost = 64ull << 20;
// The kind of the member name, whose media type the package gives (empty
// for none): by its name first, then the type, then its extension.
MemberKind member_kind(std::string_view name, std::string_view media_type);
// The most a member of the kind is inflated to.
std::uint64_t member_most(MemberKind kind);
// "{book}'s {kind} {name} is {size}, more than the {most} this reader reads
// of one".
std::string member_past_most(const std::string& book, const std::string& name, MemberKind kind, std::uint64_t size);
// The same of a member whose size is not known (an archive the system's
// reader does not take), found past the bound as it was inflated:
// "{book}'s {kind} {name} comes to more than the {most} ...".
std::string member_past_most(const std::string& book, const std::string& name, MemberKind kind);
// A size in megabytes to one decimal, as the refusals say it ("17.0 MB").
std::string megabytes(std::uint64_t n);
// The members besides the chapters a book holds together, within the
// book's bound: take says whether a member of size bytes fits beside those
// taken before, and from the first that does not, none is taken (said once
// in the log, for the book at path).
class MemberBudget {
public:
    explicit MemberBudget(std::string path) : path_(std::move(path)) {}
    bool take(const std::string& name, std::uint64_t size);

private:
    std::string path_;
    std::uint64_t held_ = 0;
    bool full_ = false;
};
// Whether a book MuPDF reads as it lies (a CBZ, an XPS) and that is a ZIP
// holds no member past its bound; false with the sentence in book.refusal
// when one is, or when it is a ZIP whose directory the system's reader
// cannot read (MuPDF's reader would inflate its members unbounded).
bool fixed_archive_within_bounds(const std::string& path, const OpenedFile& file, Book& book);

// HTML (html.cpp): its title, language and bytes, which MuPDF lays out
// from memory.
bool load_html(const std::string& path, const OpenedFile& file, Book& book);

// A file beside an HTML page that the page names (a picture, a linked
// stylesheet, a font a stylesheet names; html_beside.cpp): the name MuPDF
// looks it up by in the page's archive, the file its own open of the page
// would read for that name (its real path, inside the Books folder), its
// size and identity (the file opened later must be this one), and a linked
// stylesheet's bytes as read when it was found (kept: all of them, and the
// copy takes them rather than the file).
struct BesideFile {
    std::string name, path;
    std::uint64_t size = 0, dev = 0, ino = 0;
    std::string bytes;
    bool kept = false;
};
// What is taken: a file of at most kBesideFileMost bytes, at most
// kBesideFilesMost of them and kBesideTotalMost bytes in all (the copy is
// a ZIP of 32-bit offsets), by names shorter than MuPDF's own paths; a
// linked stylesheet's first kBesideSheetRead bytes are read for its fonts.
inline constexpr std::uint64_t kBesideFileMost = 64ull << 20, kBesideTotalMost = 1ull << 30;
inline constexpr std::size_t kBesideFilesMost = 10000, kBesideNameMost = 2048, kBesideSheetRead = 4u << 20;
// The name MuPDF looks a page's reference up by from base (the folder, in
// the archive, of what names it): joined, %-escapes decoded, "." and ".."
// parts taken out, as MuPDF's fz_urldecode and fz_cleanname make it.
std::string beside_name(const std::string& base, std::string_view ref);
// The files beside the page (whose file lies in folder) it names, each
// once: only regular files, as MuPDF's own open of the page would find
// them, within the bounds above (a file past them is left out, and said).
std::vector<BesideFile> files_beside(std::string_view page, const std::string& folder);
// The copy MuPDF lays out for such a page: an EPUB of the page alone, at
// its root as the page is in its folder, with the files beside it as its
// other members, read from their files only when MuPDF reads them.
void page_copy_with_beside(std::string_view page, const std::string& title, const std::vector<BesideFile>& files,
                           PreparedCopy& out);

}  // namespace crengine_shim
