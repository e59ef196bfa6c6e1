// Peak memory of the word index mode (`velmar-reader --words`) on the 2 MB
// sample book, beside MuPDF extracting the same book's text with
// `mutool draw -F txt` at the same page size, each as a child whose peak
// resident size the kernel reports at its end; and the same mode's time and
// peak memory on a text of one unbroken run of Russian letters (4 and 100
// MB, no space in it), beside the same letters with a space every eight;
// and its time on EPUBs of thousands of chapters of a paragraph each (2,000,
// 20,000 and 60,000), beside the same text in 60 chapters, as time per
// chapter (python3 makes the books), with the same books' `--preview` and
// the reading mode's open and count (the engine opened at the first page
// and the rest counted in steps of 40 ms, in a child of its own); and the
// same three on a book whose spine names one chapter of 1 MB many times.
// Not run by ctest.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"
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

// Runs body in a child with its output thrown away; the child's peak
// resident size in MB, or a negative number when it did not run or failed.
double child_peak_mb(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
        null = std::freopen("/dev/null", "w", stderr);
        ::_exit(body());
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Runs argv so.
double peak_mb(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return child_peak_mb([&] {
        ::execvp(args[0], args.data());
        return 127;
    });
}

// The reading mode's open of a book, through the engine as it opens one:
// laid out to its first page, that page drawn, and the rest counted in steps
// of the reading mode's 40 ms; 0 when the whole count came to some pages.
int open_and_count(const fs::path& book) {
    auto engine = crengine::engine::Engine::create(g_dir / "fonts", g_dir / "data");
    if (!engine || !engine->set_page_size(1264, 1680) || !engine->set_font_size(65)) return 1;
    auto doc = engine->open_first(book);
    if (!doc) return 2;
    std::vector<unsigned char> page(std::size_t(1264) * 1680);
    if (!doc->render_page(page, 1264)) return 3;
    for (;;) {
        auto done = doc->count_step(40);
        if (!done) return 4;
        if (*done) break;
    }
    auto pages = doc->page_count();
    return pages && *pages > 0 ? 0 : 5;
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

// An EPUB made by python3's zipfile: the paragraphs of `a` tiny chapters
// (each one of about 300 bytes) put in `b` files, or (named) one chapter of
// `a` KB of paragraphs that the spine names `b` times.
fs::path made_book(const std::string& name, int a, int b, bool named) {
    const fs::path p = g_dir / name;
    if (fs::exists(p)) return p;
    const fs::path script = g_dir / "chapters.py";
    std::ofstream(script) << R"(import sys, zipfile
out, n, files, named = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), len(sys.argv) > 4
words = "amber basil cedar delta ember fable garnet harbor ivory juniper kestrel lantern meadow".split()
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
           'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="book.opf" '
           'media-type="application/oebps-package+xml"/></rootfiles></container>')
if named:
    paras, size = [], 0
    while size < n * 1000:
        paras.append("<p>%s.</p>" % " ".join(words[(len(paras) + k) % len(words)] for k in range(40)))
        size += len(paras[-1])
    bodies, refs = ["".join(paras)], ['<itemref idref="c0"/>'] * files
else:
    paras = ["<h2>Part %d</h2><p>%s.</p>" % (c + 1, " ".join(words[(c + k) % len(words)] for k in range(40)))
             for c in range(n)]
    bodies = ["".join(paras[f * n // files:(f + 1) * n // files]) for f in range(files)]
    refs = ['<itemref idref="c%d"/>' % f for f in range(files)]
items = []
for f, body in enumerate(bodies):
    z.writestr("c%d.xhtml" % f, '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               "<head><title>c</title></head><body>%s</body></html>" % body)
    items.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (f, f))
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Chapters'
           '</dc:title><dc:identifier id="id">chapters</dc:identifier><dc:language>en</dc:language></metadata>'
           "<manifest>%s</manifest><spine>%s</spine></package>" % ("".join(items), "".join(refs)))
z.close()
)";
    const std::string cmd = "python3 '" + script.string() + "' '" + p.string() + "' " + std::to_string(a) + " " +
                            std::to_string(b) + (named ? " named" : "");
    if (std::system(cmd.c_str()) != 0) return {};
    return p;
}

fs::path chapters_book(int chapters, int files) {
    return made_book("chapters-" + std::to_string(chapters) + "-in-" + std::to_string(files) + ".epub", chapters, files,
                     false);
}

fs::path one_chapter_book(int kb, int refs) {
    return made_book("one-" + std::to_string(kb) + "k-named-" + std::to_string(refs) + ".epub", kb, refs, true);
}

enum class Road { Words, Preview, OpenAndCount };

// One road over book, its time per chapter (the spine's items) and peak.
void time_road(benchmark::State& state, Road road, const fs::path& book, int chapters) {
    if (book.empty()) {
        state.SkipWithError("python3 would not make the book");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        double run_mb = -1;
        if (road == Road::Words)
            run_mb = peak_mb({VELMAR_READER_PROGRAM, "--words", book.string(), (g_dir / "index").string()});
        else if (road == Road::Preview)
            run_mb = peak_mb({VELMAR_READER_PROGRAM, "--preview", book.string(), "1", (g_dir / "preview.png").string()});
        else
            run_mb = child_peak_mb([&] { return open_and_count(book); });
        if (run_mb < 0) {
            state.SkipWithError(("this road did not go through " + book.filename().string()).c_str());
            return;
        }
        peak = std::max(peak, run_mb);
    }
    state.counters["peak_mb"] = peak;
    state.counters["per_chapter"] = benchmark::Counter(chapters, benchmark::Counter::kIsIterationInvariantRate |
                                                                     benchmark::Counter::kInvert);
}

// Over the book of range(0) chapters' text in range(1) files (0: a file
// each); time per chapter of the text.
void many_chapters(benchmark::State& state, Road road) {
    const int chapters = int(state.range(0));
    const int files = state.range(1) ? int(state.range(1)) : chapters;
    state.counters["files"] = files;
    time_road(state, road, chapters_book(chapters, files), chapters);
}

void BM_WordsOfManyChapters(benchmark::State& state) { many_chapters(state, Road::Words); }
void BM_PreviewOfManyChapters(benchmark::State& state) { many_chapters(state, Road::Preview); }
void BM_OpenAndCountOfManyChapters(benchmark::State& state) { many_chapters(state, Road::OpenAndCount); }

// Over the book whose spine names one chapter of range(0) KB range(1)
// times; time per item of the spine.
void one_chapter_named_often(benchmark::State& state, Road road) {
    const int refs = int(state.range(1));
    time_road(state, road, one_chapter_book(int(state.range(0)), refs), refs);
}

void BM_WordsOfOneChapterNamedOften(benchmark::State& state) { one_chapter_named_often(state, Road::Words); }
void BM_PreviewOfOneChapterNamedOften(benchmark::State& state) { one_chapter_named_often(state, Road::Preview); }
void BM_OpenAndCountOfOneChapterNamedOften(benchmark::State& state) {
    one_chapter_named_often(state, Road::OpenAndCount);
}

void BM_WordsOfUnbrokenText(benchmark::State& state) { words_of_text(state, false); }
void BM_WordsOfSpacedText(benchmark::State& state) { words_of_text(state, true); }

BENCHMARK(BM_ReaderWords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordsOfUnbrokenText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WordsOfSpacedText)->Arg(4)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MutoolText)->Unit(benchmark::kMillisecond)->Iterations(3);
// Each of the books of 2,000, 20,000 and 60,000 chapters in files of their
// own, and the same text in 60 files.
void many_chapter_books(benchmark::internal::Benchmark* b) {
    for (int n : {2000, 20000, 60000}) b->Args({n, 0})->Args({n, 60});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

// One chapter of 1 MB named n times, for each n given.
void one_chapter_books(benchmark::internal::Benchmark* b, std::initializer_list<int> times) {
    for (int n : times) b->Args({1000, n});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK(BM_WordsOfManyChapters)->Apply(many_chapter_books);
BENCHMARK(BM_PreviewOfManyChapters)->Apply(many_chapter_books);
BENCHMARK(BM_OpenAndCountOfManyChapters)->Apply(many_chapter_books);
// The index reads every page of every item (5,000 items of 1 MB are 5 GB
// of pages): it is timed at 5 and 50 items, the open at 50 and 5,000.
BENCHMARK(BM_WordsOfOneChapterNamedOften)->Apply([](auto* b) { one_chapter_books(b, {5, 50}); });
BENCHMARK(BM_PreviewOfOneChapterNamedOften)->Apply([](auto* b) { one_chapter_books(b, {50, 5000}); });
BENCHMARK(BM_OpenAndCountOfOneChapterNamedOften)->Apply([](auto* b) { one_chapter_books(b, {50, 5000}); });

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
