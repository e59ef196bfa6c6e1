// The calibre daemon's reader of the books index, as the scan reads the
// file: a piece at a time, its UTF-8 checked across the pieces, each line
// within its bound. What it hands on must be what the same text read whole
// gives, and nothing at all from a text that is not UTF-8 throughout.
#include <algorithm>
#include <vector>

#include "fuzz.h"
#include "library.h"
#include "orvell_platform/text.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace library = velmar_ravidura::library;
    std::vector<library::IndexRecord> pieces, whole;
    const auto file = as_file(bytes, ".tab");
    [&] {
        const auto read =
            library::read_index_file(file, [&](library::IndexRecord r) { pieces.push_back(std::move(r)); });
        const bool valid = orvell_platform::text::is_valid_utf8(bytes);
        if (read.has_value() != valid) __builtin_trap();
        if (!valid) {
            if (!pieces.empty()) __builtin_trap();
            return;
        }
        std::size_t longest = 0;
        for (std::size_t at = 0; at <= bytes.size();) {
            const std::size_t nl = std::min(bytes.find('\n', at), bytes.size());
            longest = std::max(longest, nl - at);
            at = nl + 1;
        }
        if (longest > library::MAX_INDEX_LINE_BYTES) return;
        library::read_index(bytes, [&](library::IndexRecord r) { whole.push_back(std::move(r)); });
        if (pieces.size() != whole.size()) __builtin_trap();
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const auto& a = pieces[i];
            const auto& b = whole[i];
            if (a.path != b.path || a.series_index != b.series_index || a.title != b.title || a.author != b.author ||
                a.series != b.series)
                __builtin_trap();
        }
    }();
}
