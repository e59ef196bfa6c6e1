// The readers of a ZIP's directory over its bytes, zip64 archives among
// them: the system's (the end record, its zip64 end record through the
// locator, each entry with its zip64 extra field) and the engine's reader
// of a book file, which takes only what MuPDF reads the same way; what
// either takes is read as it would be for a book (each member's bytes
// where they lie, inflated within a bound).
#include "book_file.h"
#include "fuzz.h"
#include "orvell_formats/zip.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace zip = orvell_formats::zip;
    const auto end = zip::end_record(
        bytes.size(),
        [&](std::uint64_t at, std::size_t n) -> orvell_platform::Result<std::string> {
            if (at > bytes.size() || n > bytes.size() - at)
                return orvell_platform::fail(orvell_platform::ErrorKind::UnexpectedEof, "past the end");
            return std::string(bytes.substr(std::size_t(at), n));
        },
        "fuzz");
    if (end && end->directory_offset + end->directory_size <= bytes.size()) {
        const std::string_view directory =
            bytes.substr(std::size_t(end->directory_offset), std::size_t(end->directory_size));
        std::size_t pos = 0;
        for (std::uint64_t n = 1; n <= end->entries; ++n)
            if (!zip::central_entry(directory, pos, std::size_t(n), "fuzz")) break;
    }
    const auto file = crengine_shim::BookFile::of_bytes(std::string(bytes));
    if (!file) return;
    for (std::size_t i = 0; i < file->members().size(); ++i) {
        (void)file->raw(int(i));
        // A member past the bound the engine would take of any is not
        // inflated here either: a small input may claim gigabytes.
        if (file->members()[i].size > (16u << 20)) continue;
        std::string out, error;
        (void)file->inflate(int(i), out, error);
    }
}
