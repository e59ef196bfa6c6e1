/*
 * Writes the reading position into the book's sidecar with a percentage worked out from the page
 * count, and hands the sidecar's position back only when its time beats that of the reader's own
 * state.
 */
#include "sync/sidecar.h"

#include "kosidecar/kosidecar.h"
#include "say.h"
#include "orvell_records/kosync.h"
#include "orvell_records/store.h"

namespace velmar_reader::sync {

void sidecar_write(const std::filesystem::path& book, std::string_view position, std::uint32_t page,
                   std::uint32_t pages, std::uint32_t version) {
    if (position.empty()) return;
    const double percent = orvell_records::kosync::percent_of(page, pages);
    auto written = kosidecar::write_file(kosidecar::sidecar_file(book), book, percent, position, version);
    if (!written) say("sync: " + written.error().text());
}

std::optional<std::string> sidecar_ahead(const std::filesystem::path& book, const std::filesystem::path& data_dir) {
    const auto sidecar = kosidecar::sidecar_file(book);
    const std::uint64_t theirs = kosidecar::modified(sidecar);
    if (theirs == 0) return std::nullopt;
    // On a tie the reader's own state wins: 1000 against 1000 gives nothing, 1001 against 1000
    // reads the sidecar.
    if (theirs <= orvell_records::store::modified_in(data_dir, book.string())) return std::nullopt;
    return kosidecar::read_file(sidecar);
}

}  // namespace velmar_reader::sync
