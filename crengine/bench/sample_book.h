// The benchmarks' sample book: about 2 MB of EPUB made by pandoc from 150
// chapters of 60 paragraphs of 90 words, the words and numbers drawn from a
// fixed pseudo-random sequence so that they do not compress away and every
// run measures the same book.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace crengine_bench {

// The book's Markdown; `ending` (a paragraph or more) is put after the last
// chapter's last paragraph.
std::string sample_markdown(std::string_view ending = {});

// Writes dir/book.md and makes dir/book.epub from it with pandoc; the EPUB's
// path, or none when pandoc is missing or fails (said on standard error).
std::optional<std::filesystem::path> make_sample_epub(const std::filesystem::path& dir, std::string_view ending = {});

}  // namespace crengine_bench
