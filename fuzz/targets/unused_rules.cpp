// A book's stylesheet read for the rules one chapter's elements can take,
// and a chapter read for its classes and ids. An input is a chapter and a
// sheet split at the first NUL (a sheet alone without one, read against
// itself as the chapter too).
#include "fuzz.h"
#include "unused_rules.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    const std::string_view chapter = nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
    const std::string_view css = nul == std::string_view::npos ? bytes : bytes.substr(nul + 1);
    if (auto names = crengine_shim::names_of_chapter(chapter)) (void)crengine_shim::without_unused_rules(css, *names);
    (void)crengine_shim::without_unused_rules(css, crengine_shim::ChapterNames{});
}
