// A plain text of one line beside the same text with a line end every ten
// words: the open to the first page drawn, at the Kobo's page and the
// reading mode's body size, and the peak memory of the process that does
// it; then the same with the whole text counted after the first page. Each open runs in a child of its own (fork), so each peak is that
// open's alone. The texts (10 MB of the GPL's words, or the size given in
// MB) are made here. Not run by ctest.
//
// Usage: crengine_one_line_bench [MB] [RUNS]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "first_page_child.h"

namespace {

constexpr std::uint32_t W = 1264, H = 1680, EM = 65;

// The licence's words, again and again, to size bytes: one line, or a line
// end after every tenth word.
std::string text_of(std::size_t size, bool lines) {
    std::ifstream in("/usr/share/common-licenses/GPL-3");
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    if (words.empty()) words = {"no", "licence", "text", "here"};
    std::string out;
    out.reserve(size + 64);
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += words[i % words.size()];
        out += lines && i % 10 == 9 ? '\n' : ' ';
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    char tmpl[] = "/tmp/crengine-one-line-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(tmpl);
    std::filesystem::create_directories(dir / "fonts");
    std::filesystem::create_directories(dir / "data" / "hyph");
    std::filesystem::copy_file("/usr/share/hyphen/hyph_en_US.dic", dir / "data" / "hyph" / "hyph_en_US.dic");
    std::ofstream(dir / "data" / "txt.css") << "/* the engine's defaults only */\n";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "sans.ttf");
    const auto lined = dir / "lined.txt", one = dir / "one-line.txt";
    std::ofstream(lined, std::ios::binary) << text_of(mb << 20, true);
    std::ofstream(one, std::ios::binary) << text_of(mb << 20, false);
    std::printf("%zu MB of text at %ux%u, %u px; %d runs each, medians\n", mb, W, H, EM, runs);
    for (const bool counted : {false, true}) {
        std::printf("%s\n",
                    counted ? "opened, first page drawn and the text counted:" : "opened to the first page drawn:");
        std::vector<double> ms[2], kb[2];
        for (int i = 0; i < runs; ++i) {
            // In turn, so a busy spell of the machine falls on both.
            for (int k = 0; k < 2; ++k) {
                const auto r = crengine_bench::open_in_child(dir, k == 0 ? lined : one, {W, H, EM}, counted,
                                                             "crengine_one_line_bench");
                if (r.ms < 0) {
                    std::fprintf(stderr, "crengine_one_line_bench: the open of %s failed\n",
                                 k == 0 ? "lined" : "one-line");
                    return 1;
                }
                ms[k].push_back(r.ms);
                kb[k].push_back(double(r.peak_kb));
            }
        }
        for (int k = 0; k < 2; ++k)
            std::printf("  %-30s %8.1f ms (%.1f to %.1f), peak %7.1f MB (%.1f to %.1f)\n",
                        k == 0 ? "a line end every ten words:" : "one line:", median(ms[k]),
                        *std::min_element(ms[k].begin(), ms[k].end()), *std::max_element(ms[k].begin(), ms[k].end()),
                        median(kb[k]) / 1024, *std::min_element(kb[k].begin(), kb[k].end()) / 1024,
                        *std::max_element(kb[k].begin(), kb[k].end()) / 1024);
        std::printf("  one line / lined: time %.2fx, peak %.2fx (goal 1.5x)\n", median(ms[1]) / median(ms[0]),
                    median(kb[1]) / median(kb[0]));
    }
    std::filesystem::remove_all(dir);
    return 0;
}
