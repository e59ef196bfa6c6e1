// The engine's cache file of a book (cache.h) as the open reads it from
// the cache folder: its head, its prepared chapters and entries, and a
// book in pieces' record of where its chapters were cut. A file that loads
// must name only pieces, elements and binaries it holds: every place of a
// loaded cut is looked up in it as the positions look places up.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"
#include "cache.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using namespace crengine_shim;
    if (bytes.size() < 12 || bytes.size() > (8 << 20)) return;
    // Named as the open names a book's file, for the identity the input
    // says it is of (past its shape's mark), so the read goes on past it.
    const auto byte = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(bytes[k])); };
    const std::uint32_t identity = byte(8) | (byte(9) << 8) | (byte(10) << 16) | (byte(11) << 24);
    const std::uint64_t size = 123456;
    const std::string book_path = "input.epub";
    const std::string name = cache_file_name(book_path, size, identity);
    const auto path = as_file(bytes, name.substr(std::string_view("input").size()));
    if (!cache_init(path.parent_path().string() + "/", 1ull << 30)) return;
    Book book;
    const bool loaded = cache_load(book_path, size, identity, book);
    cache_close();
    if (!loaded) return;
    for (const auto& ch : book.spine)
        if (ch.pieced >= int(book.pieced.size()) || (ch.pieced >= 0 && ch.piece >= book.pieced[std::size_t(ch.pieced)].cut.count()))
            std::abort();
    for (const auto& p : book.pieced) {
        const PiecedChapter& c = p.cut;
        (void)c.pieces_of_id("a");
        for (std::size_t e = 0; e < c.elements.size(); ++e) {
            std::vector<PathStep> steps;
            for (int at = int(e); at >= 0; at = c.elements[std::size_t(at)].parent)
                steps.insert(steps.begin(), PathStep{c.elements[std::size_t(at)].name, c.elements[std::size_t(at)].index});
            for (const std::uint32_t offset : {0u, 1u, 1000u}) {
                const auto in = piece_path(c, steps, offset);
                if (in && in->piece >= c.count()) std::abort();
                auto deeper = steps;
                deeper.push_back({"p", offset});
                if (const auto at = piece_path(c, deeper, std::nullopt); at && at->piece >= c.count()) std::abort();
            }
        }
    }
}
