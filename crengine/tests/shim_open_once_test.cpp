// A book's file is opened once for its whole open, and each of its bytes
// read once: the open of every format the engine reads is traced with
// strace, and each call that names a book counted, each byte read from it
// placed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.h"
#include "orvell_testing/process.h"

using namespace crengine_test;

namespace {

// The seed books of the engine's fuzz targets, real books made by the
// tools named in their names.
std::string seeds() { return std::string(ORVELL_TESTDATA) + "/../fuzz/corpus/"; }

// How the open of a book reads its file.
enum class Reads {
    // Every byte, each once.
    Whole,
    // Opened twice, for the document cache: the first open (no cache file
    // yet) reads every byte once; the second, which finds the cache file,
    // reads only the end of the file its identity covers (the ZIP
    // directory and what follows it, or the last 65,557 bytes when they
    // hold more), each byte once, and nothing else.
    Cached,
    // As MuPDF, chmlib or libwv read it, parts again where they go back:
    // only the one open of its name is checked.
    AsItLies,
};

struct OnceBook {
    std::string name;  // in the traced folder
    Reads reads;
    std::string from;   // copied from this file
    std::string bytes;  // or made here
    bool cover = false;  // it has a cover, which its open draws
};

// An EPUB whose ZIP directory is larger than the tail the identity reads
// first, so that it starts before it: a book of a thousand files or more
// (some 80 KB of directory).
std::string many_files_epub() {
    std::vector<std::pair<std::string, std::string>> chapters, others;
    for (int i = 1; i <= 3; ++i)
        chapters.push_back({"c" + std::to_string(i) + ".xhtml",
                            "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Chapter " + std::to_string(i) +
                                " of a book of many files.</p></body></html>"});
    for (int i = 0; i < 1200; ++i)
        others.push_back({"styles/part-of-a-long-name-" + std::to_string(i) + ".css", "p{}"});
    auto members = epub_members(chapters, others);
    for (auto& m : members) m.stored = m.stored || m.name.ends_with(".css");
    return zip_bytes(members);
}

// An EPUB the engine's own reader of ZIP directories leaves to MuPDF's:
// two names of the same letters (MuPDF finds the first for both).
std::string mupdf_read_epub() {
    auto members = epub_members({{"c1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Read by "
                                              "MuPDF's reader of archives.</p></body></html>"}},
                                {{"a.css", "p { margin: 0 }"}});
    members.push_back({"A.css", "p { margin: 1em }"});
    return zip_bytes(members);
}

// A comic book: a ZIP of two pictures.
std::string comic() {
    std::ifstream png(books() + "picture.png", std::ios::binary), jpg(books() + "picture.jpg", std::ios::binary);
    std::stringstream a, b;
    a << png.rdbuf();
    b << jpg.rdbuf();
    return zip_bytes({{"01.png", a.str(), true}, {"02.jpg", b.str(), true}});
}

// Paragraphs of text, some n bytes of them.
std::string paragraphs(std::size_t n, const std::string& before, const std::string& after) {
    std::string out;
    for (int i = 0; out.size() < n; ++i)
        out += before + "Paragraph " + std::to_string(i) + " of a book longer than its first bytes." + after;
    return out;
}

// A page longer than the first bytes the open looks at.
std::string long_page() {
    return "<html><head><title>Long</title></head><body>" + paragraphs(100000, "<p>", "</p>\n") + "</body></html>";
}

// A FictionBook longer than the first bytes the open looks at, whose
// cover page shows a picture that lies after its text, as FictionBooks
// keep their pictures.
std::string long_fiction_book() {
    std::ifstream png(books() + "picture.png", std::ios::binary);
    std::stringstream picture;
    picture << png.rdbuf();
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    const std::string& p = picture.str();
    for (std::size_t i = 0; i < p.size(); i += 3) {
        const unsigned v = unsigned(std::uint8_t(p[i])) << 16 |
                           (i + 1 < p.size() ? unsigned(std::uint8_t(p[i + 1])) << 8 : 0) |
                           (i + 2 < p.size() ? unsigned(std::uint8_t(p[i + 2])) : 0);
        base64 += digits[v >> 18];
        base64 += digits[(v >> 12) & 63];
        base64 += i + 1 < p.size() ? digits[(v >> 6) & 63] : '=';
        base64 += i + 2 < p.size() ? digits[v & 63] : '=';
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/"
           "2.0\" xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><book-title>Long</book-title>"
           "<coverpage><image l:href=\"#cover\"/></coverpage><lang>en</lang></title-info></description><body>"
           "<section>" +
           paragraphs(100000, "<p>", "</p>") + "</section></body><binary id=\"cover\" content-type=\"image/png\">" +
           base64 + "</binary></FictionBook>";
}

// A zipped text whose member begins before the last bytes its directory
// is looked for in, and ends inside them.
std::string long_zipped_text() { return zip_bytes({{"long.txt", paragraphs(120000, "", "\n\n"), true}}); }

std::vector<OnceBook> once_books() {
    return {
        {"once.epub", Reads::Cached, books() + "sample-calibre.epub", {}, true},
        {"once-many.epub", Reads::Cached, {}, many_files_epub()},
        {"once-mupdf.epub", Reads::Whole, {}, mupdf_read_epub()},
        {"once.pdf", Reads::AsItLies, books() + "small.pdf", {}},
        {"once.txt", Reads::Whole, books() + "small.txt", {}},
        {"once-long.txt", Reads::Whole, {}, paragraphs(200000, "", "\n\n")},
        {"once.fb2", Reads::Whole, books() + "small.fb2", {}},
        {"once-long.fb2", Reads::Whole, {}, long_fiction_book(), true},
        {"once.html", Reads::Whole, books() + "small.html", {}},
        {"once-long.html", Reads::Whole, {}, long_page()},
        {"once.png", Reads::AsItLies, books() + "picture.png", {}},
        {"once.cbz", Reads::AsItLies, {}, comic()},
        {"once.md", Reads::Whole, seeds() + "engine_open_md/small.md", {}},
        {"once.rtf", Reads::Whole, seeds() + "engine_open_rtf/pandoc-footnotes.rtf", {}},
        {"once.docx", Reads::Whole, seeds() + "engine_open_docx/pandoc.docx", {}},
        {"once.doc", Reads::AsItLies, books() + "letter.doc", {}},
        {"once.chm", Reads::AsItLies, seeds() + "engine_open_chm/help.chm", {}},
        {"once.mobi", Reads::Whole, seeds() + "engine_open_mobi/small.mobi", {}},
        {"once.azw3", Reads::Whole, seeds() + "engine_open_azw3/calibre.azw3", {}},
        {"once.pdb", Reads::Whole, seeds() + "engine_open_pdb/calibre-palmdoc.pdb", {}},
        {"once.fb2.zip", Reads::Whole, seeds() + "engine_open_fb2zip/small.fb2.zip", {}},
        {"once.zip", Reads::Whole, seeds() + "engine_open_fb2zip/cp1251-text.zip", {}},
        {"once-long.zip", Reads::Whole, {}, long_zipped_text()},
    };
}

int rounds_of(Reads reads) { return reads == Reads::Cached ? 2 : 1; }

// The calls that look a file up by its name.
bool names_a_file(const std::string& call) {
    static const std::vector<std::string> calls = {"open",     "openat",     "openat2",    "creat",  "stat",
                                                   "lstat",    "newfstatat", "statx",      "access", "faccessat",
                                                   "faccessat2", "readlink", "readlinkat", "execve", "truncate"};
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// One call of the trace: the thread, the call's name, its arguments as
// strace writes them and its answer.
struct Call {
    std::string pid, name, args;
    long long answer = -1;
};

// The trace's calls, a call cut by another thread's put together again
// ("... <unfinished ...>", then "<... name resumed>...").
std::vector<Call> calls_of(const std::string& log) {
    std::ifstream in(log);
    std::map<std::string, std::string> pending;
    std::vector<Call> calls;
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string pid = line.substr(0, space);
        // The thread's number is padded to a width.
        std::string rest = line.substr(line.find_first_not_of(' ', space));
        if (const std::size_t cut = rest.find(" <unfinished ...>"); cut != std::string::npos) {
            pending[pid] = rest.substr(0, cut);
            continue;
        }
        if (rest.starts_with("<... ")) {
            const std::size_t resumed = rest.find(" resumed>");
            if (resumed == std::string::npos) continue;
            rest = pending[pid] + rest.substr(resumed + 9);
            pending.erase(pid);
        }
        const std::size_t open = rest.find('('), equals = rest.rfind(") = ");
        if (open == std::string::npos || equals == std::string::npos || equals < open) continue;
        Call c{pid, rest.substr(0, open), rest.substr(open + 1, equals - open - 1), -1};
        c.answer = std::strtoll(rest.c_str() + equals + 4, nullptr, 0);
        calls.push_back(std::move(c));
    }
    return calls;
}

// The arguments of a call, split at the commas between them (not those
// inside brackets or strings).
std::vector<std::string> arguments(const std::string& args) {
    std::vector<std::string> out(1);
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (quoted) {
            if (c == '\\') {
                out.back() += args[i++];
            } else if (c == '"') {
                quoted = false;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{' || c == '(') {
            ++depth;
        } else if (c == ']' || c == '}' || c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            out.emplace_back();
            if (i + 1 < args.size() && args[i + 1] == ' ') ++i;
            continue;
        }
        if (i < args.size()) out.back() += args[i];
    }
    return out;
}

// What the trace says of one book: the calls that named it, and the bytes
// of its file read in each of its opens ([from, to) ranges, an open
// starting at each call that named it).
struct Traced {
    std::vector<std::string> named;
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> reads;
    // Of each open, the ranges of the file mapped (read only where touched).
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> maps;
};

std::map<std::string, Traced> trace_books(const std::vector<Call>& calls, const std::string& dir,
                                          const std::vector<OnceBook>& list) {
    std::map<std::string, Traced> out;
    // Where each descriptor of a book reads next with read(), by its number.
    std::map<std::string, std::uint64_t> at;
    for (const Call& c : calls) {
        const std::vector<std::string> args = arguments(c.args);
        for (const OnceBook& b : list) {
            Traced& t = out[b.name];
            if (names_a_file(c.name) && (c.args.find("/" + b.name + "\"") != std::string::npos ||
                                         c.args.find("\"" + b.name + "\"") != std::string::npos)) {
                t.named.push_back(c.pid + " " + c.name + "(" + c.args + ")");
                t.reads.emplace_back();
                t.maps.emplace_back();
                continue;
            }
            // The call's descriptor, as strace -y writes it: "5</dir/name>".
            const std::string file = "<" + dir + "/" + b.name + ">";
            auto on_book = [&](const std::string& arg) { return arg.ends_with(file); };
            auto number = [](const std::string& arg) { return arg.substr(0, arg.find('<')); };
            auto take = [&](std::uint64_t from, long long n, bool mapped = false) {
                if (n <= 0) return;
                if (t.reads.empty()) t.reads.emplace_back(), t.maps.emplace_back();
                (mapped ? t.maps : t.reads).back().push_back({from, from + std::uint64_t(n)});
            };
            if ((c.name == "read" || c.name == "readv") && !args.empty() && on_book(args[0])) {
                std::uint64_t& pos = at[number(args[0])];
                take(pos, c.answer);
                if (c.answer > 0) pos += std::uint64_t(c.answer);
            } else if ((c.name == "pread64" || c.name == "preadv" || c.name == "preadv2") && args.size() >= 4 &&
                       on_book(args[0])) {
                take(std::strtoull(args[3].c_str(), nullptr, 0), c.answer);
            } else if (c.name == "lseek" && !args.empty() && on_book(args[0]) && c.answer >= 0) {
                at[number(args[0])] = std::uint64_t(c.answer);
            } else if (c.name == "mmap" && args.size() == 6 && on_book(args[4]) && c.answer != -1) {
                take(std::strtoull(args[5].c_str(), nullptr, 0), std::strtoll(args[1].c_str(), nullptr, 0), true);
            }
        }
        // A descriptor opened, or made a copy of, reads from its start.
        if (c.answer >= 0 && (c.name == "open" || c.name == "openat" || c.name == "openat2" || c.name == "dup" ||
                              c.name == "dup2" || c.name == "dup3" || c.name == "fcntl"))
            at[std::to_string(c.answer)] = 0;
    }
    return out;
}

// Whether the ranges read cover [from, to) of a file of size bytes once
// each and nothing else; what went otherwise when not.
std::string reads_once(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges, std::uint64_t from,
                       std::uint64_t to, std::uint64_t size) {
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t total = 0, twice = 0, next = from;
    bool outside = false, gap = false;
    for (auto [a, b] : ranges) {
        b = std::min(b, size);
        if (b <= a) continue;
        total += b - a;
        if (a < from || b > to) outside = true;
        if (a < next) twice += std::min(b, next) - a;
        if (a > next) gap = true;
        next = std::max(next, b);
    }
    if (!outside && !gap && twice == 0 && next == to) return {};
    std::ostringstream why;
    why << "read " << total << " bytes for the " << (to - from) << " of [" << from << ", " << to << ") of a file of "
        << size << " bytes; " << twice << " of them again" << (gap ? ", some not at all" : "")
        << (outside ? ", some outside" : "") << ":";
    for (const auto& [a, b] : ranges) why << " [" << a << ", " << b << ")";
    return why.str();
}

// Whether no byte of a file of size bytes is read twice by the ranges, and
// none past its end.
std::string read_at_most_once(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges, std::uint64_t size) {
    std::sort(ranges.begin(), ranges.end());
    std::uint64_t next = 0, twice = 0;
    for (auto [a, b] : ranges) {
        if (b > size) return "read past the end: [" + std::to_string(a) + ", " + std::to_string(b) + ")";
        if (a < next) twice += std::min(b, next) - a;
        next = std::max(next, b);
    }
    if (twice == 0) return {};
    std::ostringstream why;
    why << twice << " bytes read again beside the mapping:";
    for (const auto& [a, b] : ranges) why << " [" << a << ", " << b << ")";
    return why.str();
}
// Where an archive's ZIP directory starts (one without a comment) and
// where the identity reads from: the directory or the last 65,557 bytes,
// whichever starts first.
std::uint64_t identity_from(const std::string& bytes) {
    const std::size_t end = bytes.size() - 22;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    const std::uint64_t directory = u32(end + 16);
    const std::uint64_t tail = bytes.size() - std::min<std::uint64_t>(bytes.size(), 65557);
    return std::min(directory, tail);
}

}  // namespace

// The traced half of ABooksFileIsOpenedOnce: the books named in
// CRENGINE_ONCE_BOOKS ("name rounds covered ..."), in the folder
// CRENGINE_ONCE_DIR, each opened whole as often as it says, its first page
// drawn and its cover asked for (and drawn, where it has one); an EPUB
// large enough for the document cache is opened again from it.
TEST(ShimOpen, DISABLED_OpensTheBooksOfAFolder) {
    const char* dir = std::getenv("CRENGINE_ONCE_DIR");
    const char* list = std::getenv("CRENGINE_ONCE_BOOKS");
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(list, nullptr);
    std::istringstream books(list);
    std::string name;
    int rounds = 0, covered = 0;
    while (books >> name >> rounds >> covered) {
        const std::string path = std::string(dir) + "/" + name;
        for (int round = 0; round < rounds; ++round) {
            View v;
            ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
            ASSERT_EQ(cre_set_cache_dir(v, (std::string(dir) + "/cache").c_str(), 64), 0) << v.error();
            ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << name << ": " << v.error();
            int pages = 0;
            ASSERT_EQ(cre_page_count(v, &pages), 0);
            std::vector<unsigned char> px(600 * 800);
            ASSERT_EQ(cre_render_page(v, px.data(), px.size(), 600, 800, 600), 0) << name << ": " << v.error();
            int w = 0, h = 0;
            const int cover = cre_cover_image(v, px.data(), px.size(), 300, 400, 600, &w, &h);
            if (covered) {
                EXPECT_EQ(cover, 0) << name << ": " << v.error();
            }
            int cached = 0;
            ASSERT_EQ(cre_finish_cache(v, &cached), 0) << v.error();
            if (rounds > 1) {
                EXPECT_EQ(cached, round) << name << ": the second open reads the cache file";
            }
        }
    }
}

// A book's file is opened once for its whole open, in every format: the
// looks at it before its load (a text's first bytes, a PDF's password, a
// picture's size), its cache identity, its load (chmlib and libwv given
// the descriptor's own name, never the book's), its cover and MuPDF's own
// reading of a book it reads as it lies all read that one descriptor.
// The opens are traced, and every call that names a book's file counted:
// one an open, where a book was stat'ed or opened up to six times. Where
// the engine reads the file itself, each byte is read once: all of them
// (an EPUB's directory, read for its cache identity, not again for its
// load), or, where the file is mapped (an EPUB, a Word document), none
// twice beside the mapping; on an EPUB's open from its cache file only the
// end its identity covers.
TEST(ShimOpen, ABooksFileIsOpenedOnce) {
    if (!have("strace")) GTEST_SKIP() << "strace is needed";
    if (orvell_testing::emulator()) GTEST_SKIP() << "an emulator's own calls would be traced too";
    TempDir d;
    const std::vector<OnceBook> list = once_books();
    std::string names;
    for (const OnceBook& b : list) {
        if (b.from.empty())
            d.file(b.name, b.bytes);
        else
            std::filesystem::copy_file(b.from, d.path / b.name);
        names += b.name + " " + std::to_string(rounds_of(b.reads)) + (b.cover ? " 1 " : " 0 ");
    }
    for (const OnceBook& b : list) {
        if (b.reads == Reads::Cached) {
            ASSERT_GE(std::filesystem::file_size(d.path / b.name), 30000u) << b.name << " must be one the cache takes";
        }
    }
    const std::string log = (d.path / "trace").string();
    const std::string run =
        "strace -f -qq -y -s 0 -o " + log +
        " -e trace=open,openat,openat2,creat,stat,lstat,newfstatat,statx,access,faccessat,faccessat2,readlink,"
        "readlinkat,execve,truncate,read,readv,pread64,preadv,preadv2,lseek,mmap,dup,dup2,dup3,fcntl" +
        // LeakSanitizer will not run traced; the rest of the sanitizers do.
        " env CRENGINE_ONCE_DIR=" + d.str() + " CRENGINE_ONCE_BOOKS='" + names + "' ASAN_OPTIONS=" +
        (std::getenv("ASAN_OPTIONS") ? std::string(std::getenv("ASAN_OPTIONS")) + ":" : std::string()) +
        "detect_leaks=0 /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_also_run_disabled_tests --gtest_filter=ShimOpen.DISABLED_OpensTheBooksOfAFolder" + " >" +
        d.str() + "/out 2>&1";
    if (std::system(run.c_str()) != 0) {
        std::ifstream out(d.path / "out");
        const std::string said((std::istreambuf_iterator<char>(out)), {});
        if (said.find("ptrace") != std::string::npos) GTEST_SKIP() << "this machine lets no process be traced";
        FAIL() << said;
    }
    const auto traced = trace_books(calls_of(log), d.str(), list);
    for (const OnceBook& b : list) {
        const Traced& t = traced.at(b.name);
        std::string seen;
        for (const auto& n : t.named) seen += "  " + n + "\n";
        EXPECT_EQ(t.named.size(), std::size_t(rounds_of(b.reads))) << b.name << " named by:\n" << seen;
        if (b.reads == Reads::AsItLies || t.reads.size() != std::size_t(rounds_of(b.reads))) continue;
        std::ifstream in(d.path / b.name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // A file mapped whole once is read where it is touched: what is read
        // besides is read once, and nothing else of it is mapped.
        const bool mapped = t.maps[0] == std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, bytes.size()}};
        EXPECT_TRUE(mapped || t.maps[0].empty()) << b.name << " mapped in " << t.maps[0].size() << " parts";
        EXPECT_EQ(mapped ? read_at_most_once(t.reads[0], bytes.size()) : reads_once(t.reads[0], 0, bytes.size(), bytes.size()),
                  "")
            << b.name;
        if (b.reads == Reads::Cached) {
            EXPECT_EQ(reads_once(t.reads[1], identity_from(bytes), bytes.size(), bytes.size()), "")
                << b.name << " opened from its cache file";
        }
    }
}
