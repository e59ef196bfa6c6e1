// A book's KOReader sidecar (metadata.{ext}.lua): the position read from
// it, each line's top-level pair, and the edit that writes a new position
// into it.
#include "fuzz.h"
#include "kosidecar/kosidecar.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    namespace ko = velmar_reader::kosidecar;
    (void)ko::parse(bytes);
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t nl = bytes.find('\n', at);
        (void)ko::top_level_pair(bytes.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    if (auto edited = ko::edit(bytes, "/body/DocFragment[3]/body/p[7]/text().12", 0.42)) (void)ko::parse(*edited);
}
