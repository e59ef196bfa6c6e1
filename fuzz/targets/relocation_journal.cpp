// The book-move journal's own files as recovery reads them after a power
// cut: the NUL-separated path lists ("paths", "companion") and the identity
// texts ("identity", "companion-identity").
#include <cstdlib>

#include "fuzz.h"
#include "orvell_records/relocation.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace rl = orvell_records::relocation;
    if (auto list = rl::split_nul_list(bytes)) {
        std::vector<std::filesystem::path> paths(list->begin(), list->end());
        // A list read back and written again is the same bytes.
        if (rl::nul_list(paths) != bytes) std::abort();
    }
    if (auto id = rl::parse_identity(bytes)) {
        if (rl::parse_identity(rl::identity_text(*id)) != id) std::abort();
    }
}
