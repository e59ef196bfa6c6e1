// The engine's open of one format (the extension comes from the build):
// the book read, laid out, its first pages drawn (a fixed page's characters
// read ahead and in its render, as for its marks), its contents and cover
// asked for, as the reader does when it opens a book, and searched; and the
// open at the first page, drawn and searched before the rest is read and
// counted.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "fuzz.h"

namespace {

// The engine of this process, made once; none when this machine cannot
// start one (no Noto Serif, no data folder), which is no finding.
crengine::engine::Engine* engine() {
    static crengine::engine::Engine* e = []() -> crengine::engine::Engine* {
        const auto fonts = std::filesystem::temp_directory_path() / "orvell-fuzz-fonts";
        std::filesystem::create_directories(fonts);
        std::error_code ec;
        std::filesystem::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf",
                                        fonts / "NotoSerif-Regular.ttf", ec);
        auto made = crengine::engine::Engine::create(fonts, CRENGINE_DATA_DIR);
        if (!made) {
            std::fprintf(stderr, "fuzz: no engine here: %s\n", made.error().text().c_str());
            return nullptr;
        }
        auto* kept = new crengine::engine::Engine(std::move(*made));
        (void)kept->set_page_size(300, 400);
        return kept;
    }();
    return e;
}

// The first matches of a word, by the whole search a match a call, or by
// the search in steps a chapter a call, as the reader searches; at most
// `most` of them.
std::vector<std::string> matches(const crengine::document::Document& doc, std::string_view word, bool in_steps,
                                 std::size_t most) {
    std::vector<std::string> out;
    std::optional<crengine::document::Position> from;
    std::optional<std::uint32_t> at;
    for (int calls = 0; calls < 10000 && out.size() < most; ++calls) {
        std::optional<crengine::document::Position> found;
        if (in_steps) {
            auto part = doc.find_part(word, from, true, at, 0);
            if (!part) break;
            if ((at = part->goes_on_at)) continue;
            found = part->found;
        } else if (auto whole = doc.find(word, from, true)) {
            found = *whole;
        }
        if (!found) break;
        out.push_back(found->as_str());
        from = found;
    }
    return out;
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    auto* e = engine();
    if (!e) return;
    const auto file = as_file(bytes, FUZZ_BOOK_EXTENSION);
    if (auto first = e->open_first(file)) {
        // A search before the book is counted reads its text as it is.
        (void)matches(*first, "e", true, 8);
        std::vector<unsigned char> page(300 * 400);
        (void)first->render_page(page, 300);
        (void)first->position();
        if (auto pages = first->page_count(); pages && *pages > 1 && first->go_to_page(*pages - 1))
            (void)first->render_page(page, 300);
    }
    auto doc = e->open(file);
    if (!doc) return;
    auto pages = doc->page_count();
    std::vector<unsigned char> page(300 * 400);
    (void)doc->fixed_pages();
    for (std::uint32_t p = 0; pages && p < std::min<std::uint32_t>(*pages, 3); ++p) {
        if (!doc->go_to_page(p)) break;
        // As the reader reads a fixed page's characters for its marks: a
        // jump's page in the run that draws it, a turn's next page ahead.
        if (p == 1) (void)doc->read_characters_in_render();
        (void)doc->render_page(page, 300);
        (void)doc->position();
        (void)doc->read_page_characters(p + 2);
    }
    // The contents and the page list as the reader reads them after the
    // count: a part of one entry at a time, which must come to the list
    // read whole.
    const auto whole = doc->toc();
    std::size_t read = 0;
    for (std::uint32_t from = 0;;) {
        auto part = doc->toc_part(from, [] { return true; });
        if (!part || (part->whole && part->entries.empty())) break;
        read += part->entries.size();
        from += std::uint32_t(part->entries.size());
        if (part->whole && from >= part->size) break;
    }
    if (whole && read != whole->size()) std::abort();
    for (std::uint32_t from = 0;;) {
        auto part = doc->page_list_part(from, [] { return true; });
        if (!part || part->entries.empty() || (from += std::uint32_t(part->entries.size())) >= part->size) break;
    }
    // The search in steps finds what the whole search finds.
    if (matches(*doc, "e", true, 8) != matches(*doc, "e", false, 8)) std::abort();
    (void)doc->title();
    (void)doc->cover(60, 80);
}
