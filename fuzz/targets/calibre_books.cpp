// The calibre daemon's readers of what lies in the books folder: the
// earlier version's file of the metadata calibre sent, fed as a read of the
// file hands it over (a piece at a time, lines split across pieces), every
// record written out and read again; the same bytes as the metadata
// calibre sends with a book; and the same bytes as the daemon's database
// found on the card, which its store opens (setting aside what is not its
// own), reads and writes a book's record in.
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "calibre_store.h"
#include "fuzz.h"
#include "proto.h"

namespace {

namespace fs = std::filesystem;
namespace store = velmar_ravidura::calibre_store;

// A folder of this run's own, made once.
const fs::path& run_folder() {
    static const fs::path folder = [] {
        std::string templ = (fs::temp_directory_path() / "fuzz-calibre-books-XXXXXX").string();
        if (!::mkdtemp(templ.data())) __builtin_trap();
        return fs::path(templ);
    }();
    // Gone with the run: nothing of it stays in the temporary folder.
    static const bool removed_at_exit = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(folder, ec);
        });
        return true;
    }();
    (void)removed_at_exit;
    return folder;
}

void as_database(std::string_view bytes) {
    const fs::path books = run_folder() / "books";
    fs::remove_all(books);
    fs::create_directories(books);
    {
        std::ofstream out(store::database_in(books), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    store::CalibreStore kept;
    kept.open(books);
    (void)kept.find("a.epub", 1);
    (void)kept.thumbnail("a.epub", 1);
    (void)kept.same_book("u", "b.epub");
    store::KeptBook book;
    book.lpath = "b.epub";
    book.size = 2;
    book.uuid = "u";
    if (auto staged = kept.stage(book)) (void)kept.place(*staged, book.lpath);
    kept.tidy([](std::string_view) { return std::optional<std::uint64_t>(2); });
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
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
    as_database(bytes);
}
