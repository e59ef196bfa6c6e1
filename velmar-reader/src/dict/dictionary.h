// One StarDict dictionary folder: the strict .ifo header, the index built
// on the first look-up, and entry texts read from the plain .dict or,
// seeking by its chunk table, from the dictzip .dict.dz.
//
// Only plain-text dictionaries are read (sametypesequence=m, versions 2.4.2
// and 3.0.0, 32- or 64-bit offsets). Every refusal is one sentence naming
// the file and why it stops the dictionary, shown or logged unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dict/entry.h"
#include "orvell_platform/error.h"

namespace velmar_reader::dict {

using orvell_platform::Result;

// The chunk table of a dictzip body; the file is opened for each read.
struct DictZip {
    std::filesystem::path path;
    std::uint32_t chunk_length = 0;
    std::vector<std::uint64_t> offsets;  // file offset of every chunk
    std::vector<std::uint32_t> sizes;    // packed size of every chunk

    static Result<DictZip> open(const std::filesystem::path& path);
    // The uncompressed length the table covers (chunks x chunk length).
    std::uint64_t length() const noexcept { return offsets.size() * std::uint64_t{chunk_length}; }
};

struct PlainBody {
    std::filesystem::path path;
    std::uint64_t length = 0;
};

struct Index {
    std::string bytes;                  // the first idxfilesize bytes of the .idx
    std::vector<std::uint32_t> starts;  // offset of every record, in file order
    unsigned offset_width = 4;          // 4 or 8 bytes of data offset
    std::variant<PlainBody, DictZip> body;

    std::size_t records() const noexcept { return starts.size(); }
};

struct Hit {
    std::string asked;     // the word as asked
    std::string form;      // the form found: as asked, lower case, or a stem
    std::string headword;  // the record's headword as the index holds it
    std::vector<Sense> senses;
    // The entry was longer than a card shows (kCardTextBytes) and its text
    // was cut there.
    bool cut = false;
    bool operator==(const Hit&) const = default;
};

// The largest entry text read. An index can claim four gigabytes for one
// entry; no card shows more than a small fraction of this.
inline constexpr std::uint32_t kMaxEntryBytes = 4u << 20;

// The largest index read: the index is held in memory whole (with four
// bytes more a record), and a dictionary must leave the memory a book needs.
// The largest common dictionaries' indexes are a few tens of megabytes.
inline constexpr std::uint64_t kMaxIndexBytes = 64u << 20;

// The most of an entry's text made into the card's lines: far more than
// the card's 64 pages hold (a line of the card holds a few hundred bytes at
// most), and a cut at it spares revealing and splitting megabytes that are
// never shown.
inline constexpr std::size_t kCardTextBytes = 256u << 10;

class Dictionary {
public:
    // Reads the folder's one .ifo; the index waits for the first look-up.
    static Result<Dictionary> open_reporting(const std::filesystem::path& folder);

    // The entry for the word (or its lower case, or a stem), or nothing.
    // The first call builds the index; every failure is logged.
    std::optional<Hit> look_up(std::string_view word);

    // The index, built on first use and kept, or the error that stopped it.
    const Result<Index>& index();

    std::string bookname, version, sametypesequence, lang, langfrom, langto;
    std::optional<std::uint64_t> wordcount;
    std::uint64_t idxfilesize = 0;
    unsigned idxoffsetbits = 32;
    std::filesystem::path ifo_path, idx_path, dict_path, dz_path;

private:
    std::optional<Result<Index>> index_;
    bool index_error_logged_ = false;

    Result<Index> build_index() const;
    // Nothing when the form is not in the index; else the entry's hit, or
    // an empty hit when it cannot be read (logged).
    std::optional<std::optional<Hit>> find_form(const Index& idx, std::string_view asked, std::string_view form) const;
};

// The offset just past the next NUL at or after offset in the open file;
// what names the field ("the original file name", "the comment").
Result<std::uint64_t> skip_nul_string(int fd, std::uint64_t offset, const std::filesystem::path& path,
                                      std::string_view what);

// StarDict's order: ASCII case folded, then raw bytes. Negative, zero or
// positive as strcmp.
int stardict_compare(std::string_view a, std::string_view b) noexcept;

}  // namespace velmar_reader::dict
