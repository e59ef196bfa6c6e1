// What calibre sent for the books of a books folder, as the library and the
// reader read it from the calibre daemon's store there: the input is taken
// as the daemon's database (SQLite reads the damaged and the planted file),
// as a book's record and cover in a sound database, and as the earlier
// version's file of JSON lines; books are looked up through a refreshed
// store and one asked once, their covers read.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>

#include "fuzz.h"
#include "orvell_records/calibre_kept.h"
#include "orvell_records/calibre_sent.h"

namespace {

namespace fs = std::filesystem;

// A folder of this run's own, made once.
const fs::path& run_folder() {
    static const fs::path folder = [] {
        std::string templ = (fs::temp_directory_path() / "fuzz-calibre-sent-XXXXXX").string();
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

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The daemon's tables with one book whose record and cover are the input.
void sound_database(const fs::path& path, std::string_view bytes) {
    fs::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) __builtin_trap();
    namespace kept = orvell_records::calibre_kept;
    if (sqlite3_exec(db, (std::string(kept::SCHEMA) + kept::MARKS).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        __builtin_trap();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO books(lpath, size, uuid, placed, record, thumbnail) VALUES('a.epub', 1, 'u', 1, ?1, ?1)", -1,
        &st, nullptr);
    sqlite3_bind_blob(st, 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    (void)sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void look_up(const fs::path& books) {
    namespace cs = orvell_records::calibre_sent;
    // The seeds' books, and a name that needs escaping.
    const std::pair<const char*, std::uint64_t> asked[] = {
        {"a.epub", 1},
        {"Amber Lantern, The - Mara Olsen (1).epub", 50000},
        {"Lodz noca - Zofia Cwik (7).epub", 100000},
        {"Zofia \xC4\x86wik/\xC5\x81\xC3\xB3"
         "d\xC5\xBA noc\xC4\x85.epub",
         100000},
        {"Ana \"Q\" Ferro/\xC3\x89m.epub", 77},
    };
    auto indexed = cs::open(books);
    indexed->refresh();
    for (const auto& [lpath, size] : asked) {
        (void)indexed->find(lpath, size, true);
        (void)cs::open(books)->find(lpath, size, true);
    }
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const fs::path as_database = run_folder() / "database", as_record = run_folder() / "record",
                   as_old_file = run_folder() / "old";
    for (const auto& folder : {as_database, as_record, as_old_file}) fs::create_directories(folder);
    write(as_database / ".velmar-calibre-books.sqlite", bytes);
    look_up(as_database);
    sound_database(as_record / ".velmar-calibre-books.sqlite", bytes);
    look_up(as_record);
    write(as_old_file / ".velmar-calibre-books.jsonl", bytes);
    look_up(as_old_file);
}
