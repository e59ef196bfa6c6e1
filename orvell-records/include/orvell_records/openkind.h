// Whether a run opened a book or a document. A document gets no Home
// record, no thumbnail and no sleeping face; a book keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvell_records::openkind {

class Kind {
public:
    enum Value : std::uint8_t { Book, Document };

    constexpr Kind(Value v = Book) noexcept : value_(v) {}
    constexpr operator Value() const noexcept { return value_; }

    // "document" (trimmed) gives Document; anything else, empty included, Book.
    static Kind parse(std::string_view text);

private:
    Value value_;
};

// Whether the word is none of "", "book" and "document" (trimmed).
bool unknown(std::string_view text);

// The sentence the reader logs once at start about this run's kind.
std::string said(Kind kind, std::string_view name);

}  // namespace orvell_records::openkind
