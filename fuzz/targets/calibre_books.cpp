// The calibre daemon's file of the metadata calibre sent for its books, as
// the daemon reads it back at each connection, every record written out and
// read again; and the same bytes as the metadata calibre sends with a book.
#include "fuzz.h"
#include "kept.h"
#include "proto.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace kept = velmar_ravidura::kept;
    const auto loaded = kept::parse(bytes);
    std::string again(kept::HEADER);
    again += '\n';
    for (const auto& book : loaded.books) again += kept::to_line(book) + "\n";
    const auto back = kept::parse(again);
    if (back.books.size() != loaded.books.size() || !back.faults.empty()) __builtin_trap();
    if (auto metadata = velmar_ravidura::proto::parse_json(bytes, kept::MAX_DEPTH)) (void)kept::from_calibre(*metadata);
}
