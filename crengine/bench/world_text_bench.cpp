// A Thai and an Arabic plain text beside the same text as an EPUB: the
// open to the first page drawn, at the Kobo's page and the reading mode's
// body size, and the peak memory of the process that does it; then the
// same with the whole book counted after the first page. Each open runs in
// a child of its own (fork), so each peak is that open's alone. The books
// are made when the benchmark is built (make_long_text.py) from the Thai
// and Arabic translations in the system's message catalogs
// (/usr/share/locale), real sentences of the languages: 1.5 MB of
// paragraphs of five messages each, one line a paragraph with a blank line
// after it; the EPUB holds the same paragraphs, one <p> each, in chapters
// of about 64 KB, deflated, in the language's own lang, as a tool writes
// one. The text's line breaks between Thai words (ICU's dictionary), its
// right-to-left paragraphs (by their first strong letter) and the EPUB's
// chapter preparation are what the two roads do apart. Not run by ctest.
//
// Usage: crengine_world_text_bench [RUNS]
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "first_page_child.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t W = 1264, H = 1680, EM = 65;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    char tmpl[] = "/tmp/crengine-world-text-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "fonts");
    fs::create_directories(dir / "data" / "hyph");
    fs::copy_file("/usr/share/hyphen/hyph_en_US.dic", dir / "data" / "hyph" / "hyph_en_US.dic");
    for (const char* css : {"txt.css", "epub.css"}) fs::copy_file(fs::path(CRENGINE_CSS_DIR) / css, dir / "data" / css);
    fs::copy_file("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", dir / "fonts" / "NotoSerif-Regular.ttf");
    std::printf("first page drawn at %ux%u, %u px; %d runs each, medians (low to high)\n", W, H, EM, runs);
    for (const auto& [lang, name] : {std::pair{"th", "Thai"}, {"ar", "Arabic"}}) {
        const fs::path text = fs::path(CRENGINE_WORLD_TEXTS) / (std::string("world-text-") + lang + ".txt");
        const fs::path epub = fs::path(text).replace_extension(".epub");
        for (const bool counted : {false, true}) {
            std::vector<double> ms[2], kb[2];
            for (int i = 0; i < runs; ++i)
                // In turn, so a busy spell of the machine falls on both.
                for (int k = 0; k < 2; ++k) {
                    const fs::path& book = k == 0 ? text : epub;
                    const auto r =
                        crengine_bench::open_in_child(dir, book, {W, H, EM}, counted, "crengine_world_text_bench");
                    if (r.ms < 0) {
                        std::fprintf(stderr, "crengine_world_text_bench: the open of %s failed (VERBOSE=1 says why)\n",
                                     book.c_str());
                        return 1;
                    }
                    ms[k].push_back(r.ms);
                    kb[k].push_back(double(r.peak_kb) / 1024);
                }
            std::printf("%s text (%ju bytes) and its EPUB (%ju bytes), %s:\n", name,
                        std::uintmax_t(fs::file_size(text)), std::uintmax_t(fs::file_size(epub)),
                        counted ? "first page drawn and the book counted" : "to the first page drawn");
            for (int k = 0; k < 2; ++k)
                std::printf("  %-6s %8.1f ms (%.1f to %.1f), peak %7.1f MB (%.1f to %.1f)\n",
                            k == 0 ? "text:" : "EPUB:", median(ms[k]), *std::min_element(ms[k].begin(), ms[k].end()),
                            *std::max_element(ms[k].begin(), ms[k].end()), median(kb[k]),
                            *std::min_element(kb[k].begin(), kb[k].end()),
                            *std::max_element(kb[k].begin(), kb[k].end()));
            std::printf("  text / EPUB: time %.2fx (%+.1f ms), peak %.2fx (%+.1f MB)\n", median(ms[0]) / median(ms[1]),
                        median(ms[0]) - median(ms[1]), median(kb[0]) / median(kb[1]), median(kb[0]) - median(kb[1]));
        }
    }
    fs::remove_all(dir);
    return 0;
}
