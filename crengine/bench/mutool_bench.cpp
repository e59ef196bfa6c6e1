// The engine beside MuPDF's own program, mutool, on the same book and page
// size (the long book made from Debian's policy manual, about 4,000 pages
// at 1264 x 1680 and 32 pixels): the first page, the whole layout, a turn
// deep in the book and an orientation change, each as time and as
// instructions (callgrind, which does not move with load), each with its
// ratio to mutool's. The engine's side runs in a child of this program, as
// the reader runs it (its faces the four Noto Serif faces of the device's
// folder); mutool's is `mutool run` with a script doing the same through
// MuPDF's own calls:
//   first page    the book opened, its first page drawn (MuPDF lays out
//                 the chapters that page needs);
//   whole layout  the book opened, every page counted, page 1 drawn;
//   turn          a page drawn after the page before it, at page 2,000 of
//                 a counted book: the engine's go_to_page, render and
//                 laid_out (the page number the bands show), with --named
//                 its position too (the place a reader keeps, which the
//                 reader's turn asks only of a page near a bookmark, and
//                 which is matched from the characters the render read),
//                 with --marked the page of a bookmark instead (what the
//                 reader's turn asks of a page next to one before its
//                 frame goes out), with --ahead the next page's
//                 characters read after (the reader's read ahead for a
//                 highlight on it, after the frame) and --ahead-only that
//                 read alone; with --going-on the boxes on each page of a
//                 highlight that begins before it and ends after it (one
//                 placed once, from the page turned from first to the
//                 book's last page), and both its ends' pages: what the
//                 reader's turn asks of a page a highlight goes on onto;
//                 with --in-render each page's characters read in the
//                 run that draws it (what the reader's jump onto a page
//                 with marks asks, with --named for what the marks need);
//                 MuPDF's loadPage and toPixmap;
//   orientation   the same book turned to 1680 x 1264 at that page: the
//                 engine lays out again at its place (the chapter of the
//                 place now, the rest counted later), MuPDF lays out again
//                 and counts, since its program has no place kept across a
//                 layout but a page number, then draws the page.
// Times: the whole child, fork to exit, for the first page and the whole
// layout, and beside them its page faults (what the child touched of its
// memory and of the files it mapped: a file read whole is touched whole);
// the turns and the orientation change timed within each program (the
// same loop on both sides). Instructions: the whole process; a turn's
// and an orientation change's as the difference of a run with them and one
// without. Medians of the runs given (default 5), the two programs in turn.
// With --pdf, a fixed-layout book given (a PDF of at least 32 pages): the
// turn alone, from page 2 on, each page fitted into the page size on both
// sides (mutool's render at the engine's scale). Not run by ctest.
//   crengine_mutool_bench [RUNS] [--no-callgrind] [--named] [--marked] [--ahead|--ahead-only] [--going-on] [--in-render] [--pdf FILE] [first|whole|turn|orientation...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crengine/document.h"
#include "crengine/engine.h"

namespace {

constexpr std::uint32_t W = 1264, H = 1680, EM = 32;
constexpr int kDeepPage = 2000, kTurns = 50, kFixedTurns = 30;

std::filesystem::path g_dir;
std::string g_self;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// ---- the engine's side, in a child ----

int child(int argc, char** argv) {
    if (argc < 7) return 2;
    const std::string mode = argv[2], book = argv[3], dir = argv[4];
    const int k = std::atoi(argv[5]), n = std::atoi(argv[6]);
    auto engine = crengine::engine::Engine::create(std::filesystem::path(dir) / "fonts", std::filesystem::path(dir) / "data");
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().text().c_str());
        return 1;
    }
    (void)engine->set_page_size(W, H);
    (void)engine->set_font_size(EM);
    (void)engine->set_margins(0, 0, 0, 0);
    (void)engine->set_font_face("Noto Serif", false);
    std::vector<unsigned char> page(std::size_t(W) * H);
    auto doc = mode == "first" ? engine->open_first(book) : engine->open(book);
    if (!doc) {
        std::fprintf(stderr, "%s\n", doc.error().text().c_str());
        return 1;
    }
    if (auto drawn = doc->render_page(page, W); !drawn) {
        std::fprintf(stderr, "%s\n", drawn.error().text().c_str());
        return 1;
    }
    if (mode == "first") return 0;
    // A turn asks what the reader's turn asks: the page, its picture, and
    // where it is in the book. With --named, the place a reader keeps as
    // well (the page's text matched to its chapter).
    // With --marked, what the reader's turn asks of a page next to a
    // bookmark: the bookmark's page (the bookmark placed once, at the page
    // turned from first, as the reader's open places its marks).
    const bool named = std::getenv("CRENGINE_BENCH_NAMED") != nullptr;
    // With --ahead, the next page's characters read after each (the
    // reader's read ahead for a highlight on it, once the frame is out),
    // so that a page's place finds them at hand; with --ahead-only that
    // read alone, for the part of the turn after its frame.
    const bool marked = std::getenv("CRENGINE_BENCH_MARKED") != nullptr;
    const bool ahead = std::getenv("CRENGINE_BENCH_AHEAD") != nullptr;
    const bool ahead_only = std::getenv("CRENGINE_BENCH_AHEAD_ONLY") != nullptr;
    // With --going-on, a highlight's boxes on each page it goes on onto.
    const bool going_on = std::getenv("CRENGINE_BENCH_GOING_ON") != nullptr;
    const bool in_render = std::getenv("CRENGINE_BENCH_IN_RENDER") != nullptr;
    std::optional<crengine::document::Position> bookmark;
    std::optional<std::pair<crengine::document::Position, crengine::document::Position>> highlight;
    const std::uint32_t pages = doc->page_count().value_or(0);
    auto read_ahead = [&](int p) { return std::uint32_t(p) >= pages || doc->read_page_characters(std::uint32_t(p + 1)); };
    auto boxed = [&] {
        const auto& [from, to] = *highlight;
        return doc->position_page(from) && doc->position_page(to) && doc->select(from, to);
    };
    auto turn_to = [&](int p) {
        if (ahead_only) return bool(read_ahead(p));
        return doc->go_to_page(std::uint32_t(p)) && (!in_render || doc->read_characters_in_render()) &&
               doc->render_page(page, W) && doc->laid_out() && (!named || doc->position()) &&
               (!bookmark || doc->position_page(*bookmark)) && (!highlight || boxed()) && (!ahead || read_ahead(p));
    };
    if (k > 0 && !turn_to(k)) return 1;
    if (marked) {
        auto at = doc->position();
        if (!at || !doc->position_page(*at)) return 1;
        bookmark = *at;
    }
    if (going_on) {
        // Placed as the reader's open places a mark, before the turns: the
        // end's page read then, and the page turned from shown again.
        auto from = doc->position();
        if (!from || !doc->go_to_page(pages)) return 1;
        auto to = doc->position();
        if (!to || !doc->go_to_page(std::uint32_t(std::max(k, 1))) || !doc->position_page(*from) ||
            !doc->position_page(*to))
            return 1;
        highlight.emplace(*from, *to);
    }
    if (mode == "turns") {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 1; i <= n; ++i)
            if (!turn_to(k + i)) return 1;
        std::printf("ms %.3f\n", ms_since(t0));
    } else if (mode == "orientation" && n > 0) {
        const auto t0 = std::chrono::steady_clock::now();
        auto at = doc->position();
        if (!at || !doc->set_page_size(H, W) || !doc->lay_out_at(*at)) return 1;
        std::vector<unsigned char> wide(std::size_t(W) * H);
        if (!doc->render_page(wide, H)) return 1;
        std::printf("ms %.3f\n", ms_since(t0));
    }
    return 0;
}

// ---- MuPDF's own program ----

// A page drawn at the scale that fits it into the page size, as the
// engine draws it: 1 for a reflowable book's pages, laid out at that size.
// (Put before each script.)
const char* kDrawJs =
    "function draw(n) {\n"
    "  var p = doc.loadPage(n), b = p.bound();\n"
    "  var s = Math.min(1264 / (b[2] - b[0]), 1680 / (b[3] - b[1]));\n"
    "  p.toPixmap(s == 1 ? Identity : Scale(s, s), DeviceGray, false);\n"
    "}\n";

const char* kFirstJs =
    "var doc = new Document(scriptArgs[0]);\n"
    "doc.layout(1264, 1680, 32);\n"
    "draw(0);\n";

const char* kTurnsJs =
    "var doc = new Document(scriptArgs[0]);\n"
    "var k = +scriptArgs[2], n = +scriptArgs[3];\n"
    "doc.layout(1264, 1680, 32);\n"
    "doc.countPages();\n"
    "draw(k);\n"
    "if (scriptArgs[1] == 'turns') {\n"
    "  var t0 = Date.now();\n"
    "  for (var i = 1; i <= n; i++) draw(k + i);\n"
    "  print('ms ' + (Date.now() - t0));\n"
    "} else if (n > 0) {\n"
    "  var t0 = Date.now();\n"
    "  var before = doc.countPages();\n"
    "  doc.layout(1680, 1264, 32);\n"
    "  var after = doc.countPages();\n"
    "  draw(Math.min(after - 1, Math.floor(k * after / before)));\n"
    "  print('ms ' + (Date.now() - t0));\n"
    "}\n";

// ---- running and measuring ----

struct Run {
    bool ok = false;
    double wall_ms = 0;
    std::optional<double> inner_ms;  // what the program timed itself
    unsigned long long instructions = 0;
    long faults = 0;  // the child's page faults, fork to exit
};

// Runs argv (under callgrind when asked), its output read for "ms N" and
// callgrind's "Collected : N".
Run run(std::vector<std::string> argv, bool callgrind) {
    if (callgrind)
        argv.insert(argv.begin(), {"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"});
    const std::string out = (g_dir / "out.txt").string(), err = (g_dir / "err.txt").string();
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    Run r;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return r;
    r.wall_ms = ms_since(t0);
    r.faults = usage.ru_minflt + usage.ru_majflt;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream o(out);
    for (std::string line; std::getline(o, line);)
        if (line.rfind("ms ", 0) == 0) r.inner_ms = std::atof(line.c_str() + 3);
    std::ifstream e(err);
    for (std::string line; std::getline(e, line);)
        if (auto at = line.find("Collected : "); at != std::string::npos)
            r.instructions = std::strtoull(line.c_str() + at + 12, nullptr, 10);
    if (!r.ok) std::fprintf(stderr, "crengine_mutool_bench: %s failed\n", argv[callgrind ? 3 : 0].c_str());
    return r;
}

std::vector<std::string> engine_argv(const std::string& mode, const std::string& book, int k, int n) {
    return {g_self, "--child", mode, book, g_dir.string(), std::to_string(k), std::to_string(n)};
}

std::vector<std::string> mutool_argv(const std::string& mode, const std::string& book, int k, int n) {
    if (mode == "first") return {"mutool", "run", (g_dir / "first.js").string(), book};
    return {"mutool", "run", (g_dir / "turns.js").string(), book, mode, std::to_string(k), std::to_string(n)};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Measure {
    std::string what;
    std::string mode;
    int k = 0, n = 0;
    bool inner = false;  // timed within the programs, per n
    double goal_time = 0, goal_instructions = 0;
};

void line(const char* what, const char* unit, double ours, double theirs, double goal) {
    const double r = theirs > 0 ? ours / theirs : 0;
    std::printf("%-32s engine %12.3f %-3s  mutool %12.3f %-3s  ratio %5.2f", what, ours, unit, theirs, unit, r);
    if (goal > 0) std::printf("  (goal %.2f: %s)", goal, r <= goal ? "met" : "not met");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return child(argc, argv);
    int runs = 5;
    bool callgrind = true;
    std::vector<std::string> only;
    std::string fixed_book;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pdf") == 0 && i + 1 < argc)
            fixed_book = argv[++i];
        else if (std::strcmp(argv[i], "--no-callgrind") == 0)
            callgrind = false;
        else if (std::strcmp(argv[i], "--named") == 0)
            ::setenv("CRENGINE_BENCH_NAMED", "1", 1);
        else if (std::strcmp(argv[i], "--marked") == 0)
            ::setenv("CRENGINE_BENCH_MARKED", "1", 1);
        else if (std::strcmp(argv[i], "--ahead") == 0)
            ::setenv("CRENGINE_BENCH_AHEAD", "1", 1);
        else if (std::strcmp(argv[i], "--ahead-only") == 0)
            ::setenv("CRENGINE_BENCH_AHEAD_ONLY", "1", 1);
        else if (std::strcmp(argv[i], "--going-on") == 0)
            ::setenv("CRENGINE_BENCH_GOING_ON", "1", 1);
        else if (std::strcmp(argv[i], "--in-render") == 0)
            ::setenv("CRENGINE_BENCH_IN_RENDER", "1", 1);
        else if (std::isalpha(static_cast<unsigned char>(argv[i][0])))
            only.push_back(argv[i]);
        else
            runs = std::max(1, std::atoi(argv[i]));
    }
    g_self = std::filesystem::canonical("/proc/self/exe").string();
    char tmpl[] = "/tmp/crengine-mutool-bench-XXXXXX";
    g_dir = ::mkdtemp(tmpl);
    const std::string book = fixed_book.empty() ? std::string(CRENGINE_LONG_BOOK) : fixed_book;
    if (!std::filesystem::exists(book)) {
        std::fprintf(stderr, "crengine_mutool_bench: %s is missing (built with the benchmark)\n", book.c_str());
        return 1;
    }
    std::filesystem::create_directories(g_dir / "fonts");
    std::filesystem::create_directories(g_dir / "data" / "hyph");
    for (const char* face : {"Regular", "Bold", "Italic", "BoldItalic"})
        std::filesystem::copy_file(std::string("/usr/share/fonts/truetype/noto/NotoSerif-") + face + ".ttf",
                                   g_dir / "fonts" / (std::string("NotoSerif-") + face + ".ttf"));
    std::filesystem::copy_file("/usr/share/hyphen/hyph_en_US.dic", g_dir / "data" / "hyph" / "hyph_en_US.dic");
    // (A book of another format opened reads its format's too.)
    for (const char* css : {"epub.css", "fb2.css", "fb3.css", "txt.css", "rtf.css", "doc.css", "docx.css", "chm.css",
                            "markdown.css", "htm.css"})
        std::ofstream(g_dir / "data" / css) << "/* the book's own styles only */\n";
    std::ofstream(g_dir / "first.js") << kDrawJs << kFirstJs;
    std::ofstream(g_dir / "turns.js") << kDrawJs << kTurnsJs;
    std::printf("book %s, %ju bytes, at %u x %u and %u pixels; %d runs a side\n", book.c_str(),
                std::uintmax_t(std::filesystem::file_size(book)), W, H, EM, runs);

    std::vector<Measure> measures = {
        {"first page", "first", 0, 0, false, 0.9, 0.8},
        {"whole layout", "turns", 0, 0, false, 0.8, 0.8},
        {"turn at page 2,000", "turns", kDeepPage, kTurns, true, 1.1, 1.1},
        {"orientation change at 2,000", "orientation", kDeepPage, 1, true, 1.0, 1.0},
    };
    // (The engine numbers pages from 1 and MuPDF from 0: the two sides'
    // pages are one apart, as in the long book's turn.)
    if (!fixed_book.empty()) measures = {{"turn from page 2", "turns", 1, kFixedTurns, true, 1.1, 1.1}};
    for (const auto& m : measures) {
        if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string& w) {
                return m.what.rfind(w, 0) == 0;
            }))
            continue;
        std::vector<double> ours, theirs, our_faults, their_faults;
        for (int i = 0; i < runs; ++i) {
            for (int side = 0; side < 2; ++side) {
                const bool engine = (i + side) % 2 == 0;  // who goes first alternates
                Run r = run(engine ? engine_argv(m.mode, book, m.k, m.n) : mutool_argv(m.mode, book, m.k, m.n), false);
                if (!r.ok || (m.inner && !r.inner_ms)) return 1;
                (engine ? ours : theirs).push_back(m.inner ? *r.inner_ms / m.n : r.wall_ms);
                (engine ? our_faults : their_faults).push_back(double(r.faults));
            }
        }
        line((m.what + ", time").c_str(), "ms", median(ours), median(theirs), m.goal_time);
        if (!m.inner) line((m.what + ", page faults").c_str(), "", median(our_faults), median(their_faults), 0);
        if (!callgrind) continue;
        auto instructions = [&](bool engine) -> double {
            auto with = run(engine ? engine_argv(m.mode, book, m.k, m.n) : mutool_argv(m.mode, book, m.k, m.n), true);
            if (!m.inner) return double(with.instructions);
            auto without = run(engine ? engine_argv(m.mode, book, m.k, 0) : mutool_argv(m.mode, book, m.k, 0), true);
            return (double(with.instructions) - double(without.instructions)) / m.n;
        };
        const double e = instructions(true), t = instructions(false);
        line((m.what + ", instructions").c_str(), "M", e / 1e6, t / 1e6, m.goal_instructions);
        std::fflush(stdout);
    }
    std::filesystem::remove_all(g_dir);
    return 0;
}
