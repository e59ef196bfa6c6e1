// What the MOBI readers share: a Palm database's records, what the book's
// first record says of it (the MOBI header and its EXTH records), and the
// indexes (INDX records) that hold a book's contents and, in a KF8 book,
// where its files lie in its text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"

namespace crengine_shim::mobi {

std::uint32_t be32(std::string_view b, std::size_t at);
std::uint16_t be16(std::string_view b, std::size_t at);

// Windows-1252 text (a MOBI's other encoding) as UTF-8.
std::string from_cp1252(std::string text);

// The records of a Palm database, each the bytes from its start to the
// next one's (the last to the file's end); empty where the table points
// outside the file or backwards.
class Records {
public:
    explicit Records(std::string_view file);
    std::size_t count() const { return starts_.size(); }
    std::string_view operator[](std::size_t n) const;

private:
    std::string_view file_;
    std::vector<std::uint32_t> starts_;
};

// Whether the record table can be read at all: every start lies in the
// file and none before the one ahead of it.
bool records_sound(std::string_view file);

// What a MOBI book says of itself in its first record.
struct Facts {
    std::string title, authors, language, description;
    bool utf8 = true;
    std::optional<std::uint32_t> cover;  // resource number, from 0
    // The MOBI header's format version: 8 for a KF8 book (AZW3), which
    // keeps its files, stylesheets and pictures apart.
    std::uint32_t version = 0;
};
std::optional<Facts> facts_of(std::string_view file);

// One entry of an index: its name and the values of its tags.
struct IndexEntry {
    std::string name;
    std::map<int, std::vector<std::uint32_t>> tags;
    // The first value of a tag, or fallback.
    std::uint32_t value(int tag, std::size_t k = 0, std::uint32_t fallback = 0xFFFFFFFFu) const;
};

struct Index {
    std::vector<IndexEntry> entries;
    // The index's strings (CNCX records), by the offset its entries name.
    std::string text_at(std::uint32_t offset) const;
    std::vector<std::string_view> strings;  // the CNCX records in order
    bool utf8 = true;
};

// The index whose header is record first: empty when there is none or it
// does not read (a record out of place, a table that runs past its
// record, more entries than any book holds).
Index read_index(const Records& records, std::uint32_t first, bool utf8);

}  // namespace crengine_shim::mobi

namespace crengine_shim {

// A KF8 book (kf8.cpp) read from its own records into an EPUB made in
// memory: its files as chapters, its stylesheets, pictures and fonts as
// the files they are. False with a sentence in error when it cannot be.
bool load_kf8(std::string_view file, const mobi::Facts& facts, const std::string& path, Book& book,
              std::string& error);

}  // namespace crengine_shim
