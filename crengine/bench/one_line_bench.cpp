// A plain text of one line beside the same text with a line end every ten
// words: the open to the first page drawn, at the Kobo's page and the
// reading mode's body size, and the peak memory of the process that does
// it; then the same with the whole text counted after the first page. Each open runs in a child of its own (fork), so each peak is that
// open's alone. The texts (10 MB of the GPL's words, or the size given in
// MB) are made here. Not run by ctest.
//
// Usage: crengine_one_line_bench [MB] [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"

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

struct Run {
    double ms = -1;
    long peak_kb = -1;
};

// One open to the first page drawn in a child (and with counted, the
// whole text counted after it, as the reading mode counts after its first
// frame): its time (written back through a pipe) and its peak resident
// memory.
Run one_open(const std::filesystem::path& dir, const std::string& book, bool counted) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto e = crengine::engine::Engine::create(dir / "fonts", dir / "data");
        if (!e) {
            std::fprintf(stderr, "crengine_one_line_bench: %s\n", e.error().text().c_str());
            _exit(2);
        }
        (void)e->set_page_size(W, H);
        (void)e->set_font_size(EM);
        (void)e->set_margins(96, 221, 92, 215);
        std::vector<unsigned char> page(std::size_t(W) * H);
        const auto t0 = std::chrono::steady_clock::now();
        auto doc = e->open_first(book);
        if (!doc) {
            std::fprintf(stderr, "crengine_one_line_bench: %s\n", doc.error().text().c_str());
            _exit(3);
        }
        if (!doc->render_page(page, W)) _exit(3);
        if (counted && !doc->page_count()) _exit(3);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (::write(fds[1], &ms, sizeof ms) != sizeof ms) _exit(4);
        _exit(0);
    }
    ::close(fds[1]);
    Run r;
    double ms = -1;
    if (::read(fds[0], &ms, sizeof ms) == sizeof ms) r.ms = ms;
    ::close(fds[0]);
    int status = 0;
    struct rusage use {};
    if (::wait4(pid, &status, 0, &use) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        r.peak_kb = use.ru_maxrss;
    else
        r.ms = -1;
    return r;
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
        std::printf("%s\n", counted ? "opened, first page drawn and the text counted:" : "opened to the first page drawn:");
        std::vector<double> ms[2], kb[2];
        for (int i = 0; i < runs; ++i) {
            // In turn, so a busy spell of the machine falls on both.
            for (int k = 0; k < 2; ++k) {
                const Run r = one_open(dir, (k == 0 ? lined : one).string(), counted);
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
