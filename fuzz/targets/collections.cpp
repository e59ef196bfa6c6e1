// The collections file, which may be edited by hand: read, written back,
// and read again to the same collections.
#include <cstdlib>

#include "fuzz.h"
#include "velmar_launcher/collections.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace collections = velmar_launcher::collections;
    const auto all = collections::parse(bytes);
    if (collections::parse(collections::render(all)) != all) std::abort();
}
