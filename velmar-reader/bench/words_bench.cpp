// Peak memory of the word index mode (`velmar-reader --words`) on the 2 MB
// sample book, beside MuPDF extracting the same book's text with
// `mutool draw -F txt` at the same page size, each as a child whose peak
// resident size the kernel reports at its end; and the same mode's time and
// peak memory on a text of one unbroken run of Russian letters (4 and 100
// MB, no space in it), beside the same letters with a space every eight;
// and its time on EPUBs of thousands of chapters of a paragraph each (2,000,
// 20,000 and 60,000), beside the same text in 60 chapters, as time per
// chapter (python3 makes the books). Not run by ctest.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_book.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 1264, H = 1680, EM = 32;

fs::path g_dir;
double g_reader_mb = 0, g_mutool_mb = 0;

// The sample book, and the reader's folders around it (as the relayout
// benchmark makes them).
bool make_world() {
    char tmpl[] = "/tmp/velmar-words-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    if (!crengine_bench::make_sample_epub(g_dir)) return false;
    fs::create_directories(g_dir / "fonts");
    fs::create_symlink("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", g_dir / "fonts/NotoSerif-Regular.ttf");
    fs::create_directories(g_dir / "data/hyph");
    std::ofstream(g_dir / "data/hyph/hyph_en_GB.dic") << "UTF-8\n1ba\n";
    for (const char* css : {"epub.css", "fb2.css", "txt.css", "htm.css"}) std::ofstream(g_dir / "data" / css) << "\n";
    ::setenv("VELMAR_READER_FONTS", (g_dir / "fonts").c_str(), 1);
    ::setenv("VELMAR_READER_DATA", (g_dir / "data").c_str(), 1);
    ::setenv("VELMAR_READER_CARD_FONTS", (g_dir / "card").c_str(), 1);
    ::setenv("VELMAR_READER_STATE_DIR", (g_dir / "state").c_str(), 1);
    ::setenv("VELMAR_READER_NO_CACHE", "1", 1);
    return true;
}

// Runs argv with its output thrown away; its peak resident size in MB, or
// a negative number when it did not run or failed.
double peak_mb(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        null = std::freopen("/dev/null", "w", stderr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void measure(benchmark::State& state, const std::vector<std::string>& argv, double& out) {
    double peak = 0;
    for (auto _ : state) {
        const double mb = peak_mb(argv);
        if (mb < 0) {
            state.SkipWithError(("this did not run: " + argv[0]).c_str());
            return;
        }
        peak = std::max(peak, mb);
    }
    out = peak;
    state.counters["peak_mb"] = peak;
}

void BM_ReaderWords(benchmark::State& state) {
    measure(state, {VELMAR_READER_PROGRAM, "--words", (g_dir / "book.epub").string(), (g_dir / "index").string()},
            g_reader_mb);
}

void BM_MutoolText(benchmark::State& state) {
    measure(state,
            {"mutool", "draw", "-F", "txt", "-W", std::to_string(W), "-H", std::to_string(H), "-S", std::to_string(EM),
             "-o", "/dev/null", (g_dir / "book.epub").string()},
            g_mutool_mb);
}

// A text of mb MB of Russian letters (two bytes each in UTF-8): one run,
// or words of eight letters.
fs::path russian_text(int mb, bool spaced) {
    const fs::path p = g_dir / ("russian-" + std::to_string(mb) + (spaced ? "-spaced" : "") + ".txt");
    if (fs::exists(p)) return p;
    std::string chunk;
    for (std::size_t i = 0; chunk.size() < (1u << 20); ++i) {
        const int k = int((i * 7 + i / 5) % 32);
        chunk += k < 16 ? std::string{char(0xD0), char(0xB0 + k)} : std::string{char(0xD1), char(0x80 + k - 16)};
        if (spaced && i % 8 == 7) chunk += ' ';
    }
    std::ofstream out(p, std::ios::binary);
    for (int n = 0; n < mb; ++n) out << chunk;
    return p;
}

void words_of_text(benchmark::State& state, bool spaced) {
    const int mb = int(state.range(0));
    const fs::path book = russian_text(mb, spaced);
    double peak = 0;
    for (auto _ : state) {
        const double run_mb = peak_mb({VELMAR_READER_PROGRAM, "--words", book.string(), (g_dir / "index").string()});
        if (run_mb < 0) {
            state.SkipWithError("velmar-reader --words did not index the text");
            return;
        }
        peak = std::max(peak, run_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["text_mb"] = mb;
}

// An EPUB of the paragraphs of `chapters` tiny chapters (each one of about
// 300 bytes) put in `files` chapters, made by python3's zipfile.
fs::path chapters_book(int chapters, int files) {
    const fs::path p = g_dir / ("chapters-" + std::to_string(chapters) + "-in-" + std::to_string(files) + ".epub");
    if (fs::exists(p)) return p;
    const fs::path script = g_dir / "chapters.py";
    std::ofstream(script) << R"(import sys, zipfile
out, n, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = "amber basil cedar delta ember fable garnet harbor ivory juniper kestrel lantern meadow".split()
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
           'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="book.opf" '
           'media-type="application/oebps-package+xml"/></rootfiles></container>')
paras = ["<h2>Part %d</h2><p>%s.</p>" % (c + 1, " ".join(words[(c + k) % len(words)] for k in range(40)))
         for c in range(n)]
items, refs = [], []
for f in range(files):
    body = "".join(paras[f * n // files:(f + 1) * n // files])
    z.writestr("c%d.xhtml" % f, '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               "<head><title>c</title></head><body>%s</body></html>" % body)
    items.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (f, f))
    refs.append('<itemref idref="c%d"/>' % f)
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Chapters'
           '</dc:title><dc:identifier id="id">chapters</dc:identifier><dc:language>en</dc:language></metadata>'
           "<manifest>%s</manifest><spine>%s</spine></package>" % ("".join(items), "".join(refs)))
z.close()
)";
    const std::string cmd = "python3 '" + script.string() + "' '" + p.string() + "' " + std::to_string(chapters) +
                            " " + std::to_string(files);
    if (std::system(cmd.c_str()) != 0) return {};
    return p;
}

// --words over the book of range(0) chapters' text in range(1) files (0:
// a file each); time per chapter of the text.
void BM_WordsOfManyChapters(benchmark::State& state) {
    const int chapters = int(state.range(0));
    const int files = state.range(1) ? int(state.range(1)) : chapters;
    const fs::path book = chapters_book(chapters, files);
    if (book.empty()) {
        state.SkipWithError("python3 would not make the book");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        const double run_mb = peak_mb({VELMAR_READER_PROGRAM, "--words", book.string(), (g_dir / "index").string()});
        if (run_mb < 0) {
            state.SkipWithError("velmar-reader --words did not index the book");
            return;
        }
        peak = std::max(peak, run_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["files"] = files;
    state.counters["per_chapter"] = benchmark::Counter(chapters, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}

void BM_WordsOfUnbrokenText(benchmark::State& state) { words_of_text(state, false); }
void BM_WordsOfSpacedText(benchmark::State& state) { words_of_text(state, true); }

BENCHMARK(BM_ReaderWords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordsOfUnbrokenText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WordsOfSpacedText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutoolText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordsOfManyChapters)
    ->Args({2000, 0})
    ->Args({2000, 60})
    ->Args({20000, 0})
    ->Args({20000, 60})
    ->Args({60000, 0})
    ->Args({60000, 60})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!make_world()) {
        std::fprintf(stderr, "words bench: could not make the 2 MB book (pandoc is needed)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_reader_mb > 0 && g_mutool_mb > 0) {
        std::printf("peak memory: velmar-reader --words %.1f MB, mutool draw -F txt %.1f MB, ratio %.2f\n", g_reader_mb,
                    g_mutool_mb, g_reader_mb / g_mutool_mb);
    }
    fs::remove_all(g_dir);
    return 0;
}
