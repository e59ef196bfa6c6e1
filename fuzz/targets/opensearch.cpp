// A catalogue's OpenSearch description, and the search address made from
// its template.
#include "fuzz.h"
#include "features/catalogues/opds/opensearch.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace opds = velmar_launcher::opds;
    if (auto t = opds::parse_opensearch(bytes)) (void)opds::expand_search_template(*t, "war and peace");
    (void)opds::expand_search_template(bytes, "dune");
}
