// The records the library and Home read from the reader's data folder: a
// book's Home record, its reading record, its finished mark and its
// thumbnail, and a thumbnail's header read alone (as a cover's is), which
// says what the whole read does.
#include <filesystem>

#include "fuzz.h"
#include "orvell_formats/grey_picture.h"
#include "orvell_records/book_facts.h"
#include "orvell_records/recents.h"
#include "orvell_records/store.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace fs = std::filesystem;
    (void)orvell_records::face::Facts::parse(bytes);
    if (const auto whole = orvell_formats::face::read_pgm(bytes)) {
        const auto header = orvell_formats::face::pgm_header(bytes);
        if (!header || header->width != whole->width || header->height != whole->height) __builtin_trap();
    }
    (void)orvell_records::recents::value_of(bytes, "finished");
    const fs::path dir = as_file(bytes, ".home").parent_path();
    const std::string digest = orvell_records::store::digest_of("book.epub");
    {
        std::error_code ec;
        fs::copy_file(dir / "input.home", dir / (digest + ".read"), fs::copy_options::overwrite_existing, ec);
        fs::copy_file(dir / "input.home", dir / (digest + ".thumb.pgm"), fs::copy_options::overwrite_existing, ec);
    }
    (void)orvell_records::store::load_speed_in(dir, "book.epub");
    (void)orvell_records::recents::finished(dir, digest);
    (void)orvell_records::recents::thumb_at(dir / (digest + ".thumb.pgm"));
    (void)orvell_records::recents::list(dir, dir, 1);
}
