// What calibre sent for the books of a books folder, as the library and the
// reader read it from the calibre daemon's file there: every record
// indexed, books looked up in the index and one at a time, their covers read.
#include <stdlib.h>

#include <fstream>

#include "fuzz.h"
#include "orvell_records/calibre_sent.h"

namespace {

// A books folder of this run's own, made once.
const std::filesystem::path& books_folder() {
    static const std::filesystem::path folder = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "fuzz-calibre-sent-XXXXXX").string();
        if (!::mkdtemp(templ.data())) __builtin_trap();
        return std::filesystem::path(templ);
    }();
    return folder;
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace cs = orvell_records::calibre_sent;
    const auto& books = books_folder();
    {
        std::ofstream out(books / ".velmar-calibre-books.jsonl", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // The seeds' books, and a name that needs escaping.
    const std::pair<const char*, std::uint64_t> asked[] = {
        {"Amber Lantern, The - Mara Olsen (1).epub", 50000},
        {"Lodz noca - Zofia Cwik (7).epub", 100000},
        {"Ana \"Q\" Ferro/\xC3\x89m.epub", 77},
    };
    auto indexed = cs::open(books);
    indexed->refresh();
    for (const auto& [lpath, size] : asked) {
        (void)indexed->find(lpath, size, true);
        (void)cs::open(books)->find(lpath, size, true);
    }
}
