// A session root with a Books folder, the reader's data and cache folders
// and a preferences folder, and the library state wired over it, for the
// library, collection and search tests.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "library_fixtures.h"
#include "modules/books.h"
#include "modules/collection.h"
#include "orvell_testing/files.h"

namespace shelf {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;

struct Shelf {
    orvell_testing::TempDir tmp;
    fs::path root = tmp.path;
    books::LibraryView library;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    std::shared_ptr<books::Books> state;

    Shelf();
    books::Views views() { return {library}; }
    books::Options options();
    books::Books& wire();

    fs::path book_path(const std::string& name) const { return root / "books" / name; }
    // An EPUB with that metadata at books/name.
    fs::path add(const std::string& name, const launcher_test::Meta& meta);
    // A plain text book (its title from the file name).
    fs::path add_text(const std::string& name, const std::string& body = "text");
    // The reader's Home record of a book, with its modification time.
    void read_record(const fs::path& book, std::int64_t modified, int percent = 10);
    // The reader's reading record saying finished=yes.
    void finished_record(const fs::path& book);
    // The titles on the library page.
    std::vector<std::string> titles() const;
};

}  // namespace shelf
