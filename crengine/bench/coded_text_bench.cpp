// Texts in the code pages owners keep them in beside the same text in
// UTF-8: the open to the first page drawn, at the Kobo's page and the
// reading mode's body size, and the peak memory of the process that does
// it. Each open runs in a child of its own (fork), so each peak is that
// open's alone. The texts are made here from the Russian and Czech
// translations in the system's message catalogs (/usr/share/locale), real
// sentences of the languages the code pages are for: 250 KB of each as a
// plain text in cp1251, KOI8-R and cp866 (Russian) and cp1250 (Czech), as a
// FictionBook in cp1251 that declares no encoding, and a plain text of 50
// MB (or the size given in MB) in cp1251. Not run by ctest.
//
// Usage: crengine_coded_text_bench [MB] [RUNS] (MB 0: no big text)
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "first_page_child.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t W = 1264, H = 1680, EM = 65;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Whether a translation is a sentence of the language: letters of its
// alphabet (Cyrillic, or Latin with the Czech letters), spaces and plain
// punctuation, no format directives or markup, and some length.
bool sentence(const std::string& s, bool cyrillic) {
    if (s.size() < 24 || s.find_first_of("%\\{}<>&_\n\t|$") != std::string::npos) return false;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20) return false;
            ++i;
            continue;
        }
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            return false;  // nothing of the alphabets is past two bytes
        }
        const bool ok = cyrillic ? (cp >= 0x410 && cp <= 0x44F) || cp == 0x401 || cp == 0x451
                                 : std::u32string_view(U"áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ").find(char32_t(cp)) !=
                                       std::u32string_view::npos;
        if (!ok) return false;
        ++letters;
    }
    return letters * 4 >= s.size() || !cyrillic;
}

// The translations of the catalogs of a language that are sentences of it.
std::vector<std::string> sentences(const std::string& lang, bool cyrillic) {
    std::vector<std::string> out;
    const fs::path dir = fs::path("/usr/share/locale") / lang / "LC_MESSAGES";
    std::vector<fs::path> catalogs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".mo") catalogs.push_back(e.path());
    std::sort(catalogs.begin(), catalogs.end());
    for (const auto& c : catalogs) {
        const std::string b = slurp(c);
        if (u32_at(b, 0) != 0x950412de) continue;
        const std::uint32_t n = u32_at(b, 8), table = u32_at(b, 16);
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint32_t len = u32_at(b, table + 8 * k), at = u32_at(b, table + 8 * k + 4);
            if (std::size_t(at) + len > b.size()) break;
            std::string s = b.substr(at, len);
            if (sentence(s, cyrillic)) out.push_back(std::move(s));
        }
    }
    return out;
}

// Paragraphs of five sentences, a blank line between them, to size bytes.
std::string text_of(const std::vector<std::string>& from, std::size_t size) {
    std::string out;
    out.reserve(size + 256);
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += from[i % from.size()];
        out += i % 5 == 4 ? ".\n\n" : ". ";
    }
    return out;
}

std::string iconv_to(const std::string& utf8, const char* to) {
    iconv_t cd = ::iconv_open(to, "UTF-8");
    if (cd == iconv_t(-1)) return {};
    std::string out(utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t left = utf8.size(), room = out.size();
    char* op = out.data();
    const bool ok = ::iconv(cd, &in, &left, &op, &room) != std::size_t(-1);
    ::iconv_close(cd);
    if (!ok) return {};
    out.resize(out.size() - room);
    return out;
}

std::string fiction_book(const std::string& body, const std::string& head) {
    std::string out = head +
                      "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>"
                      "<title-info><book-title>Bench</book-title></title-info></description><body><section>";
    std::size_t start = 0;
    while (start < body.size()) {
        auto nl = body.find('\n', start);
        if (nl == std::string::npos) nl = body.size();
        if (nl > start) out += "<p>" + body.substr(start, nl - start) + "</p>\n";
        start = nl + 1;
    }
    return out + "</section></body></FictionBook>\n";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

struct Case {
    std::string name;
    fs::path coded, twin;
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const auto russian = sentences("ru", true), czech = sentences("cs", false);
    if (russian.size() < 100 || czech.size() < 100) {
        std::fprintf(stderr,
                     "crengine_coded_text_bench: too few Russian or Czech message catalogs in /usr/share/locale\n");
        return 1;
    }
    char tmpl[] = "/tmp/crengine-coded-text-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "fonts");
    fs::create_directories(dir / "data" / "hyph");
    fs::copy_file("/usr/share/hyphen/hyph_ru_RU.dic", dir / "data" / "hyph" / "hyph_ru_RU.dic");
    std::ofstream(dir / "data" / "txt.css") << "/* the engine's defaults only */\n";
    std::ofstream(dir / "data" / "fb2.css") << "/* the engine's defaults only */\n";
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir / "fonts" / "sans.ttf");
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    const std::string ru = text_of(russian, 250 * 1024), cs = text_of(czech, 250 * 1024);
    std::vector<Case> cases;
    const fs::path ru_utf8 = put("ru-utf8.txt", ru);
    for (const auto& [name, code] : {std::pair{"cp1251", "CP1251"}, {"koi8-r", "KOI8-R"}, {"cp866", "CP866"}})
        cases.push_back({std::string(name) + " text, 250 KB",
                         put(std::string("ru-") + name + ".txt", iconv_to(ru, code)), ru_utf8});
    cases.push_back({"cp1250 text, 250 KB", put("cs-cp1250.txt", iconv_to(cs, "CP1250")), put("cs-utf8.txt", cs)});
    cases.push_back({"cp1251 FictionBook, no declaration",
                     put("ru-cp1251.fb2", iconv_to(fiction_book(ru, ""), "CP1251")),
                     put("ru-utf8.fb2", fiction_book(ru, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"))});
    if (mb > 0) {
        // The text that is mb MB in cp1251 (its UTF-8 twin is nearer twice that).
        const double ratio = double(ru.size()) / double(std::max<std::size_t>(1, iconv_to(ru, "CP1251").size()));
        const std::string big = text_of(russian, std::size_t(double(mb << 20) * ratio));
        const std::string coded = iconv_to(big, "CP1251");
        cases.push_back({"cp1251 text, " + std::to_string(coded.size() >> 20) + " MB", put("big-cp1251.txt", coded),
                         put("big-utf8.txt", big)});
    }
    for (const auto& c : cases)
        if (fs::file_size(c.coded) == 0) {
            std::fprintf(stderr, "crengine_coded_text_bench: iconv could not write %s\n", c.name.c_str());
            return 1;
        }
    std::printf("first page drawn at %ux%u, %u px; %d runs each, medians (low to high)\n", W, H, EM, runs);
    for (const auto& c : cases) {
        std::vector<double> ms[2], kb[2];
        for (int i = 0; i < runs; ++i)
            // In turn, so a busy spell of the machine falls on both.
            for (int k = 0; k < 2; ++k) {
                const auto r = crengine_bench::open_in_child(dir, k == 0 ? c.coded : c.twin, {W, H, EM}, false,
                                                             "crengine_coded_text_bench");
                if (r.ms < 0) {
                    std::fprintf(stderr, "crengine_coded_text_bench: the open of %s failed (VERBOSE=1 says why)\n",
                                 (k == 0 ? c.coded : c.twin).c_str());
                    return 1;
                }
                ms[k].push_back(r.ms);
                kb[k].push_back(double(r.peak_kb) / 1024);
            }
        std::printf("%s (%ju bytes; its UTF-8 twin %ju):\n", c.name.c_str(), std::uintmax_t(fs::file_size(c.coded)),
                    std::uintmax_t(fs::file_size(c.twin)));
        for (int k = 0; k < 2; ++k)
            std::printf("  %-12s %8.1f ms (%.1f to %.1f), peak %7.1f MB (%.1f to %.1f)\n",
                        k == 0 ? "code page:" : "UTF-8:", median(ms[k]), *std::min_element(ms[k].begin(), ms[k].end()),
                        *std::max_element(ms[k].begin(), ms[k].end()), median(kb[k]),
                        *std::min_element(kb[k].begin(), kb[k].end()), *std::max_element(kb[k].begin(), kb[k].end()));
        std::printf("  code page / UTF-8: time %.2fx (%+.1f ms), peak %.2fx (%+.1f MB) (goal 1.2x and 25 ms)\n",
                    median(ms[0]) / median(ms[1]), median(ms[0]) - median(ms[1]), median(kb[0]) / median(kb[1]),
                    median(kb[0]) - median(kb[1]));
    }
    fs::remove_all(dir);
    return 0;
}
