// The contents of a book of many chapters read in parts, as the reader
// reads them between its loop's turns: an EPUB of 8,000 short chapters
// (made here with python3's zipfile), each listed in its NCX, opened at its
// first page and counted in steps as the reader does, and its contents read a part at a time with the reader's 40 ms budget.
// Prints the first part's length, the longest part's, the whole list's and
// when its first entry came (a one-file book's, once their levels are known).
// Given a book's file in place of the number of chapters, it reads that
// book (a FictionBook or an HTML page whose contents lie in all its pieces,
// say) and also times its contents read in one call, opened and counted
// again. Run it pinned to one core as the devices have one:
//   taskset -c N build/crengine/crengine_contents_bench [chapters | BOOK]
// Not run by ctest.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "orvell_platform_linux/child.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int W = 1264, H = 1680, EM = 32;
constexpr std::uint32_t kBudgetMs = 40;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool make_book(const fs::path& dir, const fs::path& book, int chapters) {
    const fs::path script = dir / "make.py";
    std::ofstream(script) << R"(import sys, zipfile
out, n = sys.argv[1], int(sys.argv[2])
z = zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED)
z.writestr(zipfile.ZipInfo("mimetype"), "application/epub+zip", compress_type=zipfile.ZIP_STORED)
z.writestr("META-INF/container.xml", '<?xml version="1.0"?><container version="1.0" '
           'xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="book.opf" '
           'media-type="application/oebps-package+xml"/></rootfiles></container>')
items, refs, points = [], [], []
for c in range(1, n + 1):
    z.writestr("c%d.xhtml" % c, '<?xml version="1.0" encoding="utf-8"?><html xmlns="http://www.w3.org/1999/xhtml">'
               '<head><title>Chapter %d</title></head><body><h1 id="h">Chapter %d</h1><p>The short text of '
               'chapter %d, a line or two of words.</p></body></html>' % (c, c, c))
    items.append('<item id="c%d" href="c%d.xhtml" media-type="application/xhtml+xml"/>' % (c, c))
    refs.append('<itemref idref="c%d"/>' % c)
    points.append('<navPoint id="n%d" playOrder="%d"><navLabel><text>Chapter %d</text></navLabel>'
                  '<content src="c%d.xhtml#h"/></navPoint>' % (c, c, c, c))
z.writestr("toc.ncx", '<?xml version="1.0" encoding="utf-8"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" '
           'version="2005-1"><head><meta name="dtb:uid" content="many"/></head><docTitle><text>Many</text>'
           '</docTitle><navMap>%s</navMap></ncx>' % "".join(points))
z.writestr("book.opf", '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0" '
           'unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Many</dc:title>'
           '<dc:identifier id="id">many</dc:identifier><dc:language>en</dc:language></metadata><manifest>'
           '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>%s</manifest>'
           '<spine toc="ncx">%s</spine></package>' % ("".join(items), "".join(refs)))
z.close()
)";
    orvell_platform_linux::child::Command plan{
        .argv = {"python3", script.string(), book.string(), std::to_string(chapters)}};
    plan.err = orvell_platform_linux::child::Stream::Inherit;
    plan.time_limit = std::chrono::minutes(5);
    auto done = orvell_platform_linux::child::run(plan);
    return done && done->succeeded();
}

}  // namespace

int main(int argc, char** argv) {
    const bool given = argc > 1 && fs::is_regular_file(argv[1]);
    const int chapters = argc > 1 && !given ? std::max(1, std::atoi(argv[1])) : 8000;
    char tmpl[] = "/tmp/crengine-contents-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const fs::path book = given ? fs::absolute(argv[1]) : dir / "many.epub";
    if (!given && !make_book(dir, book, chapters)) {
        std::fprintf(stderr, "crengine_contents_bench: python3 could not make the book\n");
        return 1;
    }
    fs::create_directories(dir / "fonts");
    fs::create_directories(dir / "data" / "hyph");
    std::ofstream(dir / "data" / "hyph" / "hyph_en_US.dic") << "UTF-8\n";
    for (const char* sheet : {"epub.css", "fb2.css", "htm.css"})
        std::ofstream(dir / "data" / sheet) << "/* the book's own styles only */\n";
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "sans.ttf");
    int rc = 1;
    {
        auto engine = crengine::engine::Engine::create(dir / "fonts", dir / "data");
        if (!engine) {
            std::fprintf(stderr, "crengine_contents_bench: %s\n", engine.error().text().c_str());
        } else {
            (void)engine->set_page_size(W, H);
            (void)engine->set_font_size(EM);
            (void)engine->set_margins(0, 0, 0, 0);
            // As the reader opens it: its first page, then the rest counted
            // in steps.
            const auto open_counted = [&] {
                auto opened = engine->open_first(book);
                bool counted = false;
                while (opened && !counted) {
                    auto step = opened->count_step(kBudgetMs);
                    if (!step) {
                        std::fprintf(stderr, "crengine_contents_bench: %s\n", step.error().text().c_str());
                        std::exit(1);
                    }
                    counted = *step;
                }
                return opened;
            };
            auto t0 = Clock::now();
            auto doc = open_counted();
            const double open_ms = ms_since(t0);
            if (!doc) {
                std::fprintf(stderr, "crengine_contents_bench: %s\n", doc.error().text().c_str());
            } else {
                if (given)
                    std::printf("book: %s, %ju bytes, %u pages, opened and counted in %.0f ms\n", book.c_str(),
                                std::uintmax_t(fs::file_size(book)), doc->page_count().value_or(0), open_ms);
                else
                    std::printf("book: %d chapters, %ju bytes, %u pages, opened and counted in %.0f ms\n", chapters,
                                std::uintmax_t(fs::file_size(book)), doc->page_count().value_or(0), open_ms);
                std::uint32_t read = 0, size = 1, parts = 0;
                bool whole = false;
                double first = 0, longest = 0, all = 0, first_entry_ms = -1;
                std::uint32_t first_entry_part = 0;
                while (!whole || read < size) {
                    const auto began = Clock::now();
                    const auto enough = [&] { return ms_since(began) >= kBudgetMs; };
                    auto part = doc->toc_part(read, enough);
                    const double took = ms_since(began);
                    if (!part) {
                        std::fprintf(stderr, "crengine_contents_bench: %s\n", part.error().text().c_str());
                        break;
                    }
                    read += std::uint32_t(part->entries.size());
                    size = part->size;
                    whole = part->whole;
                    if (parts++ == 0) first = took;
                    longest = std::max(longest, took);
                    all += took;
                    if (first_entry_ms < 0 && !part->entries.empty()) {
                        first_entry_part = parts;
                        first_entry_ms = all;
                    }
                }
                if (read >= size) {
                    std::printf("contents: %u entries in %u part(s) of a %u ms budget\n", size, parts, kBudgetMs);
                    std::printf("first part: %7.1f ms\nlongest part: %7.1f ms\nall parts: %7.1f ms\n", first,
                                longest, all);
                    if (first_entry_ms >= 0)
                        std::printf("first entry: in part %u, after %7.1f ms\n", first_entry_part, first_entry_ms);
                    rc = 0;
                }
                if (rc == 0 && given) {
                    doc = std::unexpected(crengine::error::Error{});
                    auto again = open_counted();
                    const auto began = Clock::now();
                    const auto at_once = again ? again->toc() : std::unexpected(again.error());
                    const double took = ms_since(began);
                    if (at_once && at_once->size() == size) {
                        std::printf("in one call: %7.1f ms\n", took);
                    } else {
                        std::fprintf(stderr, "crengine_contents_bench: the contents read in one call differ\n");
                        rc = 1;
                    }
                }
            }
        }
    }
    fs::remove_all(dir);
    return rc;
}
