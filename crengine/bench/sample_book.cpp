/*
 * Builds a repeatable book as Markdown text and has pandoc turn it into an EPUB. The text comes
 * from a small generator with a fixed seed, and the caller's ending goes last, so a search can be
 * made to cross the whole book. The caller owns the folder and removes both files.
 */
#include "sample_book.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>

#include "orvell_platform_linux/child.h"

namespace crengine_bench {

std::string sample_markdown(std::string_view ending) {
    std::string md;
    std::uint32_t x = 7;
    const char* words[] = {"reading", "panel",  "engine", "chapter", "quiet",   "river",  "morning", "lantern",
                           "harbour", "window", "garden", "letters", "distant", "hollow", "silver",  "autumn"};
    for (int c = 0; c < 150; ++c) {
        md += "\n# Chapter " + std::to_string(c + 1) + "\n\n";
        for (int p = 0; p < 60; ++p) {
            for (int w = 0; w < 90; ++w) {
                // Unsigned arithmetic wraps at 32 bits, so the sequence is the same on each run.
                // The top four bits make 3 words in 16 a number; otherwise bits 16 to 19 pick a
                // word. From 7 the first x is 3429651764: top bits 12, index 12, "distant".
                x = x * 1103515245u + 12345u;
                md += (x >> 28) < 3 ? std::to_string(x % 100000) : words[(x >> 16) % 16];
                md += w == 89 ? ".\n\n" : " ";
            }
        }
    }
    md += ending;
    return md;
}

std::optional<std::filesystem::path> make_sample_epub(const std::filesystem::path& dir, std::string_view ending) {
    const auto md = dir / "book.md";
    const auto epub = dir / "book.epub";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // pandoc reads it.
    std::ofstream(md) << sample_markdown(ending);
    orvell_platform_linux::child::Command plan{.argv = {"pandoc", "--quiet", md.string(), "-o", epub.string()}};
    plan.out = orvell_platform_linux::child::Stream::Null;
    plan.err = orvell_platform_linux::child::Stream::Inherit;
    plan.time_limit = std::chrono::minutes(5);
    auto done = orvell_platform_linux::child::run(plan);
    if (!done) {
        std::fprintf(stderr, "sample book: %s\n", done.error().text().c_str());
        return std::nullopt;
    }
    // run can succeed while pandoc itself fails, so its outcome is checked separately.
    if (!done->succeeded()) {
        std::fprintf(stderr, "sample book: pandoc %s\n", done->describe().c_str());
        return std::nullopt;
    }
    return epub;
}

}  // namespace crengine_bench
