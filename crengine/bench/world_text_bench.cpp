// A Thai and an Arabic plain text beside the same text as an EPUB: the
// open to the first page drawn, at the Kobo's page and the reading mode's
// body size, and the peak memory of the process that does it; then the
// same with the whole book counted after the first page. Each open runs in
// a child of its own (fork), so each peak is that open's alone. The texts
// are made here from the Thai and Arabic translations in the system's
// message catalogs (/usr/share/locale), real sentences of the languages:
// paragraphs of five messages each, to 1.5 MB (or the size given in MB),
// one line a paragraph with a blank line after it; the EPUB holds the same
// paragraphs, one <p> each, in chapters of about 64 KB, deflated, in the
// language's own lang, as a tool writes one. The text's line breaks
// between Thai words (ICU's dictionary), its right-to-left paragraphs (by
// their first strong letter) and the EPUB's chapter preparation are what
// the two roads do apart. Not run by ctest.
//
// Usage: crengine_world_text_bench [MB] [RUNS]
#include <unistd.h>
#include <zlib.h>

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

struct Script {
    const char* lang;
    const char* name;
    char32_t first, last;  // the block of its letters
};

// Whether a translation is a sentence of the script: at least half its
// characters its letters, no format directives, markup or line ends, and
// some length.
bool sentence(const std::string& s, const Script& script) {
    if (s.size() < 24 || s.find_first_of("%\\{}<>&_\n\t|$") != std::string::npos) return false;
    std::size_t letters = 0, all = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0)
            n = 4, cp = c & 0x07;
        else if (c >= 0xE0)
            n = 3, cp = c & 0x0F;
        else if (c >= 0xC0)
            n = 2, cp = c & 0x1F;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp < 0x20) return false;
        i += n;
        ++all;
        letters += cp >= script.first && cp <= script.last;
    }
    return letters * 2 >= all;
}

// The translations of the language's catalogs that are sentences of it.
std::vector<std::string> sentences(const Script& script) {
    std::vector<std::string> out;
    const fs::path dir = fs::path("/usr/share/locale") / script.lang / "LC_MESSAGES";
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
            if (sentence(s, script)) out.push_back(std::move(s));
        }
    }
    return out;
}

// Paragraphs of five sentences each, to size bytes.
std::vector<std::string> paragraphs_of(const std::vector<std::string>& from, std::size_t size) {
    std::vector<std::string> out;
    std::size_t total = 0;
    for (std::size_t i = 0; total < size; i += 5) {
        std::string p;
        for (std::size_t k = 0; k < 5; ++k) p += (k ? " " : "") + from[(i + k) % from.size()];
        total += p.size() + 2;
        out.push_back(std::move(p));
    }
    return out;
}

std::string escaped(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// A ZIP of the members, deflated as e-book tools write them, but the
// first (an EPUB's mimetype), which is stored.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out, directory;
    auto u16 = [](std::string& s, unsigned v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, unsigned long v) {
        u16(s, unsigned(v & 0xFFFF));
        u16(s, unsigned((v >> 16) & 0xFFFF));
    };
    for (std::size_t m = 0; m < members.size(); ++m) {
        const auto& [name, bytes] = members[m];
        const bool stored = m == 0;
        std::string data = bytes;
        if (!stored) {
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            data.resize(deflateBound(&z, uLong(bytes.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            z.avail_in = uInt(bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(data.data());
            z.avail_out = uInt(data.size());
            deflate(&z, Z_FINISH);
            data.resize(z.total_out);
            deflateEnd(&z);
        }
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()));
        const std::size_t local = out.size();
        for (std::string* h : {&out, &directory}) {
            const bool central = h == &directory;
            u32(*h, central ? 0x02014b50 : 0x04034b50);
            if (central) u16(*h, 20);
            u16(*h, 20);
            u16(*h, 0x0800);  // the name is UTF-8
            u16(*h, stored ? 0 : 8);
            u16(*h, 0);
            u16(*h, 0);
            u32(*h, crc);
            u32(*h, data.size());
            u32(*h, bytes.size());
            u16(*h, unsigned(name.size()));
            u16(*h, 0);
            if (central) {
                for (int k = 0; k < 3; ++k) u16(*h, 0);
                u32(*h, 0);
                u32(*h, local);
            }
            *h += name;
        }
        out += data;
    }
    const std::size_t at = out.size();
    out += directory;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, unsigned(members.size()));
    u16(out, unsigned(members.size()));
    u32(out, directory.size());
    u32(out, at);
    u16(out, 0);
    return out;
}

// The paragraphs as an EPUB 2 in the language: chapters of about 64 KB
// ending at a paragraph, each a <p> a paragraph.
std::string epub_of(const std::vector<std::string>& paragraphs, const char* lang) {
    std::vector<std::string> chapters;
    std::string body;
    auto close = [&] {
        chapters.push_back(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                       "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"") +
                           lang + "\" xml:lang=\"" + lang + "\"><head><title>" + std::to_string(chapters.size() + 1) +
                           "</title></head><body>\n" + body + "</body></html>\n");
        body.clear();
    };
    for (const auto& p : paragraphs) {
        body += "<p>" + escaped(p) + "</p>\n";
        if (body.size() >= 64 * 1024) close();
    }
    if (!body.empty()) close();
    std::string manifest, spine;
    std::vector<std::pair<std::string, std::string>> members = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
         "</container>"}};
    for (std::size_t k = 0; k < chapters.size(); ++k) {
        const std::string id = "c" + std::to_string(k + 1);
        manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
    }
    members.push_back(
        {"content.opf", std::string("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                                    "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                    "<dc:title>Bench</dc:title><dc:language>") +
                            lang + "</dc:language></metadata><manifest>" + manifest + "</manifest><spine>" + spine +
                            "</spine></package>"});
    for (std::size_t k = 0; k < chapters.size(); ++k)
        members.push_back({"c" + std::to_string(k + 1) + ".xhtml", std::move(chapters[k])});
    return zip_of(members);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double mb = argc > 1 ? std::strtod(argv[1], nullptr) : 1.5;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    char tmpl[] = "/tmp/crengine-world-text-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    fs::create_directories(dir / "fonts");
    fs::create_directories(dir / "data" / "hyph");
    fs::copy_file("/usr/share/hyphen/hyph_en_US.dic", dir / "data" / "hyph" / "hyph_en_US.dic");
    for (const char* css : {"txt.css", "epub.css"}) fs::copy_file(fs::path(CRENGINE_CSS_DIR) / css, dir / "data" / css);
    fs::copy_file("/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf", dir / "fonts" / "NotoSerif-Regular.ttf");
    struct Book {
        std::string name;
        fs::path text, epub;
    };
    std::vector<Book> books;
    for (const Script& script : {Script{"th", "Thai", 0x0E00, 0x0E7F}, Script{"ar", "Arabic", 0x0600, 0x06FF}}) {
        const auto from = sentences(script);
        if (from.size() < 100) {
            std::fprintf(stderr, "crengine_world_text_bench: too few %s message catalogs in /usr/share/locale/%s\n",
                         script.name, script.lang);
            return 1;
        }
        const auto paragraphs = paragraphs_of(from, std::size_t(mb * 1024 * 1024));
        std::string text;
        for (const auto& p : paragraphs) text += p + "\n\n";
        Book b{script.name, dir / (std::string(script.lang) + ".txt"), dir / (std::string(script.lang) + ".epub")};
        std::ofstream(b.text, std::ios::binary) << text;
        std::ofstream(b.epub, std::ios::binary) << epub_of(paragraphs, script.lang);
        books.push_back(std::move(b));
    }
    std::printf("first page drawn at %ux%u, %u px; %d runs each, medians (low to high)\n", W, H, EM, runs);
    for (const Book& b : books) {
        for (const bool counted : {false, true}) {
            std::vector<double> ms[2], kb[2];
            for (int i = 0; i < runs; ++i)
                // In turn, so a busy spell of the machine falls on both.
                for (int k = 0; k < 2; ++k) {
                    const fs::path& book = k == 0 ? b.text : b.epub;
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
            std::printf("%s text (%ju bytes) and its EPUB (%ju bytes), %s:\n", b.name.c_str(),
                        std::uintmax_t(fs::file_size(b.text)), std::uintmax_t(fs::file_size(b.epub)),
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
