// The calibre daemon's reader of the earlier version's file of the metadata
// calibre sent, fed as a read of the file hands it over (a piece at a time,
// lines split across pieces), every record written out and read again; and
// the same bytes as the metadata calibre sends with a book.
#include "calibre_store.h"
#include "fuzz.h"
#include "proto.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace store = velmar_ravidura::calibre_store;
    std::size_t books = 0;
    store::OldFileReader reader([&](store::KeptBook book, store::OldFileReader::Place) {
        ++books;
        const auto back = store::record_of(store::to_line(book));
        if (!back || !(*back == book)) __builtin_trap();
        // A row's record, without the thumbnail, reads back as the same book.
        const auto row = store::record_of(store::record_text(book));
        if (!row || row->uuid != book.uuid || row->lpath != book.lpath) __builtin_trap();
        return true;
    });
    // Pieces of a size the first byte picks, as reads of a card may come.
    const std::size_t piece = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 97;
    for (std::size_t at = 0; at < bytes.size(); at += piece) reader.feed(bytes.substr(at, piece));
    reader.finish();
    if (reader.books() != books) __builtin_trap();
    if (auto metadata = velmar_ravidura::proto::parse_json(bytes, store::MAX_DEPTH))
        (void)store::from_calibre(*metadata);
}
