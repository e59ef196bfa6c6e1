// The system's own ZIP reader: the catalogue, then every member inflated.
#include "fuzz.h"
#include "orvell_formats/zip.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const auto path = as_file(bytes, ".zip");
    auto archive = orvell_formats::zip::Archive::open(path);
    if (!archive) return;
    for (const auto& entry : archive->entries()) (void)orvell_formats::zip::Archive::read(path, entry);
}
