// Our own model of a book, and the prepared copy of it that MuPDF lays out.
//
// The model keeps what the shim answers for itself: the format, the spine
// of an EPUB with its chapters' names, the metadata, and the cover. The
// prepared copy is what MuPDF reads: for an EPUB, the book's own files with
// every chapter linked to the engine stylesheet first (so the book's styles
// still win over it, as they win over an engine's defaults) and the prose
// paragraphs marked with a class, since MuPDF's selectors have no prose
// pseudo-class; for a plain-text book, an XHTML file made from its lines;
// other formats go to MuPDF as they are.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mu.h"

namespace crengine_shim {

enum class Format { Epub, Fb2, Html, Txt, Fixed };

struct Entry {
    std::string name;
    std::string bytes;
};

struct Chapter {
    std::string name;  // the chapter's file in the container
};

struct Book {
    Format format = Format::Fixed;
    std::vector<Chapter> spine;
    std::string title, authors, language, description;
    // The cover picture's bytes, empty when the book names none.
    std::string cover;
    bool names_cover = false;
    // The font families the book's styles name, in ASCII lower case: only
    // these (and the face the reader chose) are handed to MuPDF as
    // @font-face rules, since every rule costs time in every chapter.
    std::vector<std::string> css_families;
    // MuPDF's accelerator data (page counts per chapter) of the layout named
    // by accel_key, kept in the cache file: a book opened again with the
    // same stylesheets and page need not be laid out whole.
    std::string accel_key;
    std::string accel;
    // Prepared copy: every file of an EPUB (chapters rewritten), or the one
    // XHTML file made from a plain-text book.
    std::vector<Entry> entries;
    // The chapters hyphenated for hyphenated_tag, made when first needed.
    std::vector<std::string> hyphenated;
    std::string hyphenated_tag;
};

class Hyphenator;

// Name of the engine stylesheet inside a prepared EPUB.
inline constexpr const char* kEngineCss = "orvell-engine.css";
// The class prose paragraphs carry in the prepared copy.
inline constexpr const char* kProseClass = "velmar-prose";

Format format_of(const std::string& path);

// The family names of every "font-family:" and "font:" declaration of a
// text, lower-cased and unquoted, added to out once each.
void collect_families(std::string_view text, std::vector<std::string>& out);

// Reads the book at path into the model and the prepared copy. False with
// a sentence in error when the book cannot be read.
bool load_book(mu_engine* mu, const std::string& path, Book& book, std::string& error);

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

// The bytes MuPDF opens for a prepared book, with the engine stylesheet
// placed in it and its chapters hyphenated when a hyphenator is given
// (tag names it). False with a sentence in error on failure.
bool prepared_bytes(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                    const std::string& tag, const Extras& extras, std::string& out, std::string& error);

// A ZIP of the given files, each stored (not compressed), written into out
// as MuPDF's own ZIP writer writes it, byte for byte, in one pass over
// storage reserved once.
struct ZipFile {
    std::string_view name;
    std::string_view bytes;
};
void write_stored_zip(const std::vector<ZipFile>& files, std::string& out);

// Formats MuPDF does not read, converted (convert.cpp): Markdown and CHM
// into an EPUB made in memory, FictionBook in a ZIP into its one file
// (book.entries[0]).
bool load_markdown(const std::string& path, Book& book, std::string& error);
bool load_chm(const std::string& path, Book& book, std::string& error);
bool load_zipped_fb2(mu_engine* mu, const std::string& path, Book& book, std::string& error);
// A MOBI book: its text and pictures as MuPDF extracts them, its filepos
// links made into anchors, its title, authors, language, cover and
// contents from its own headers, as an EPUB made in memory.
bool load_mobi(mu_engine* mu, const std::string& path, Book& book, std::string& error);
// Word 97 documents through libwv (doc.cpp), read by the helper program
// crengine-doc in a child process.
bool load_doc(const std::string& path, Book& book, std::string& error);
// What the helper does: the document's paragraphs as XHTML, read with libwv
// in this process.
bool doc_paragraphs(const std::string& path, std::string& body, std::string& error);
// The most text the helper's output is read up to.
inline constexpr std::uint64_t kDocTextLimit = 64ull << 20;
// For tests: another helper program and time limit (empty: the usual one).
void set_doc_helper(const std::string& path, std::chrono::milliseconds time_limit);
// Completes a converted book whose entries hold its files into an EPUB
// with the chapters as its spine (contents from the headings).
void make_converted_epub(Book& book, const std::vector<std::string>& chapters);

// Rewrites one XHTML chapter: links the engine stylesheet first in its head
// (href relative to the chapter) and adds the prose class to the paragraphs
// and list items that are running prose.
std::string prepare_chapter(const std::string& text, const std::string& css_href);

// A reference inside the container resolved against a folder ("" for the
// root, else ending in "/"): "." and ".." and percent escapes resolved, the
// fragment ("#...") left out.
std::string join_path(const std::string& dir, const std::string& href);
// The folder of a name in the container, with its final "/" ("" for none).
std::string dir_of_name(const std::string& name);

// Whether a p or li is running prose: neither it nor an element above it is
// a header, hgroup or table, or has a verse-like type.
bool verse_type(std::string_view type_attr);

}  // namespace crengine_shim
