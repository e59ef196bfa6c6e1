// CHM help books (chmlib): the pages in the order of the .hhc contents
// (which become the contents), or all pages sorted by name when there is
// none, as an EPUB made in memory.
#include <chm_lib.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converted_epub.h"
#include "loaders.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

struct ChmFile {
    chmFile* h = nullptr;
    ~ChmFile() {
        if (h) chm_close(h);
    }
};

// The files of a help book, as its directory listing gives them.
struct ChmListing {
    std::vector<std::string> names;
    std::vector<chmUnitInfo> units;     // one per name
    std::optional<chmUnitInfo> system;  // the #SYSTEM record: the book's title
};

int list_object(chmFile*, chmUnitInfo* ui, void* context) {
    auto* listing = static_cast<ChmListing*>(context);
    std::string name = ui->path;
    if (name == "/#SYSTEM") listing->system = *ui;
    // Files of the help book only, not the container's own records.
    if (name.size() > 1 && name[0] == '/' && name[1] != '#' && name[1] != '$' && name.back() != '/') {
        listing->names.push_back(name.substr(1));
        listing->units.push_back(*ui);
    }
    return CHM_ENUMERATOR_CONTINUE;
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4) return 0;
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) | (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

// Whether the chain of listing chunks chmlib walks to enumerate the files
// ends: each chunk names the next, and chmlib follows them without
// looking, so a chunk that names itself or one before it keeps it reading
// for ever. Read from the file's own headers (ITSF, ITSP, PMGL).
bool chm_listing_ends(const OpenedFile& file) {
    std::string head;
    if (!file.read_exactly(0, 0x60, head)) return false;
    const std::uint64_t dir = le32(head, 0x48) | (std::uint64_t(le32(head, 0x4C)) << 32);
    std::string itsp;
    if (!file.read_exactly(dir, 0x54, itsp) || itsp.compare(0, 4, "ITSP") != 0) return false;
    const std::uint32_t header_len = le32(itsp, 0x08), block_len = le32(itsp, 0x10), blocks = le32(itsp, 0x28);
    std::int32_t chunk = std::int32_t(le32(itsp, 0x20));  // the first listing chunk
    if (block_len < 20 || block_len > (1u << 20)) return false;
    std::vector<bool> seen(std::min<std::uint32_t>(blocks, 1u << 20), false);
    std::string pmgl;
    while (chunk != -1) {
        if (chunk < 0 || std::uint32_t(chunk) >= seen.size() || seen[std::size_t(chunk)]) return false;
        seen[std::size_t(chunk)] = true;
        const std::uint64_t at = dir + header_len + std::uint64_t(chunk) * block_len;
        if (!file.read_exactly(at, 20, pmgl)) return false;
        if (pmgl.compare(0, 4, "PMGL") != 0) return true;  // chmlib stops at what is not a listing chunk
        chunk = std::int32_t(le32(pmgl, 0x10));
    }
    return true;
}

// A page in UTF-8, its charset declaration saying so, for MuPDF and our
// model to read the same characters.
std::string utf8_page(const std::string& bytes) {
    std::string u = xml::to_utf8(bytes);
    if (u == bytes) return u;
    const std::string head = lower(u.substr(0, std::min<std::size_t>(u.size(), 4096)));
    for (const char* key : {"charset=", "encoding="}) {
        auto at = head.find(key);
        if (at == std::string::npos) continue;
        std::size_t b = at + std::strlen(key);
        if (b < u.size() && (u[b] == '"' || u[b] == '\'')) ++b;
        std::size_t e = b;
        while (e < u.size() && (std::isalnum(static_cast<unsigned char>(u[e])) || u[e] == '-' || u[e] == '_')) ++e;
        u.replace(b, e - b, "utf-8");
    }
    return u;
}

// A file of the listing, read by the place the listing gave; chmlib's own
// look-up by name walks the index chunks, which need not end either.
bool chm_read(chmFile* h, const ChmListing& listing, const std::string& name, std::string& out) {
    const auto it = std::find(listing.names.begin(), listing.names.end(), name);
    if (it == listing.names.end()) return false;
    chmUnitInfo ui = listing.units[std::size_t(it - listing.names.begin())];
    if (ui.length > (LONGUINT64(256) << 20)) return false;
    out.assign(std::size_t(ui.length), '\0');
    if (ui.length == 0) return true;
    LONGINT64 got = chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(out.data()), 0, LONGINT64(ui.length));
    return got == LONGINT64(ui.length);
}

// Text in a Windows code page as UTF-8; bytes the code page leaves
// undefined are dropped.
std::string from_code_page(std::string text, const char* page) {
    iconv_t cd = ::iconv_open("UTF-8//TRANSLIT", page);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(text.size() * 4 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size(), out_left = out.size();
    char* at = out.data();
    while (in_left > 0) {
        if (::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++in;
        --in_left;
    }
    ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The Windows code page of a help book's locale (its LCID), in which the
// book's own texts are written.
const char* code_page(std::uint32_t lcid) {
    switch (lcid & 0x3FF) {  // the primary language
        case 0x19:
        case 0x22:
        case 0x02:
        case 0x23:
        case 0x2F:
        case 0x1A:  // ru uk bg be mk sr
            return (lcid & 0x3FF) == 0x1A && lcid != 0x0C1A ? "CP1250" : "CP1251";
        case 0x05:
        case 0x15:
        case 0x0E:
        case 0x1B:
        case 0x24:
        case 0x18:
        case 0x1C:  // cs pl hu sk sl ro sq
            return "CP1250";
        case 0x08:
            return "CP1253";
        case 0x1F:
            return "CP1254";
        case 0x0D:
            return "CP1255";
        case 0x01:
        case 0x29:
        case 0x20:
            return "CP1256";  // ar fa ur
        case 0x25:
        case 0x26:
        case 0x27:
            return "CP1257";  // et lv lt
        case 0x2A:
            return "CP1258";
        case 0x1E:
            return "CP874";
        case 0x11:
            return "CP932";
        case 0x12:
            return "CP949";
        case 0x04:
            return lcid == 0x0404 || lcid == 0x0C04 || lcid == 0x1404 ? "CP950" : "CP936";
        default:
            return "CP1252";
    }
}

// The title the help book gives itself: record 3 of its #SYSTEM file, in
// its locale's code page (record 4 names the locale) unless it is UTF-8.
std::string system_title(chmFile* h, chmUnitInfo ui) {
    if (ui.length > (LONGUINT64(1) << 20)) return {};
    std::string b(std::size_t(ui.length), '\0');
    if (ui.length == 0 || chm_retrieve_object(h, &ui, reinterpret_cast<unsigned char*>(b.data()), 0,
                                              LONGINT64(ui.length)) != LONGINT64(ui.length))
        return {};
    std::string title;
    std::uint32_t lcid = 0;
    for (std::size_t at = 4; at + 4 <= b.size();) {
        const std::uint16_t code = std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8));
        const std::size_t len = std::size_t(std::uint8_t(b[at + 2]) | (std::uint8_t(b[at + 3]) << 8));
        at += 4;
        if (len > b.size() - at) break;
        std::string_view data(b.data() + at, len);
        if (code == 3) title = std::string(data.substr(0, data.find('\0')));
        if (code == 4 && len >= 4) lcid = le32(data, 0);
        at += len;
    }
    if (title.empty()) return {};
    if (!orvell_platform::text::is_valid_utf8(title)) title = from_code_page(title, code_page(lcid));
    return orvell_platform::text::collapse_spaces(title);
}

}  // namespace

bool load_chm(const std::string& path, const OpenedFile& file, Book& book, std::string& error) {
    ChmFile f;
    // chmlib opens a file only by a name: the descriptor's own, so that it
    // reads the file the open opened.
    f.h = chm_open(file.own_name().c_str());
    if (!f.h) {
        error = "not a CHM file";
        return false;
    }
    if (!chm_listing_ends(file)) {
        error = "the CHM file's directory runs in a circle or past its end";
        return false;
    }
    ChmListing listing;
    chm_enumerate(f.h, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_SPECIAL | CHM_ENUMERATE_FILES, list_object, &listing);
    const std::vector<std::string>& names = listing.names;
    std::vector<std::string> chapters;
    std::vector<TocLine> toc;
    auto hhc =
        std::find_if(names.begin(), names.end(), [](const std::string& n) { return lower(n).ends_with(".hhc"); });
    auto is_page = [](const std::string& n) {
        auto l = lower(n);
        return l.ends_with(".htm") || l.ends_with(".html") || l.ends_with(".xhtml");
    };
    if (hhc != names.end()) {
        std::string text;
        chm_read(f.h, listing, *hhc, text);
        const std::string base = dir_of_name(*hhc);
        xml::Scanner s(text);
        xml::Token t;
        int depth = 0;
        bool in_object = false;
        std::string title, local;
        while (s.next(t)) {
            auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
            if (t.kind == xml::Kind::Start && n == "ul")
                ++depth;
            else if (t.kind == xml::Kind::End && n == "ul")
                --depth;
            else if (t.kind == xml::Kind::Start && n == "object") {
                in_object = true;
                title.clear();
                local.clear();
            } else if (t.kind == xml::Kind::Start && n == "param" && in_object) {
                auto pn = lower(xml::attr(t, "name"));
                if (pn == "name" && title.empty()) title = xml::attr(t, "value");
                if (pn == "local") local = xml::attr(t, "value");
            } else if (t.kind == xml::Kind::End && n == "object" && in_object) {
                in_object = false;
                if (local.empty()) continue;
                std::string file = join_path(base, local);
                auto hash = local.find('#');
                std::string href = hash == std::string::npos ? file : file + local.substr(hash);
                toc.push_back({std::max(1, depth), title, href});
                if (std::find(names.begin(), names.end(), file) != names.end() &&
                    std::find(chapters.begin(), chapters.end(), file) == chapters.end())
                    chapters.push_back(file);
            }
        }
    }
    if (chapters.empty()) {
        for (const auto& n : names)
            if (is_page(n)) chapters.push_back(n);
        std::sort(chapters.begin(), chapters.end());
    }
    if (chapters.empty()) {
        error = "the CHM file holds no pages";
        return false;
    }
    for (const auto& n : names) {
        std::string bytes;
        if (!chm_read(f.h, listing, n, bytes)) continue;
        // MuPDF reads a book's pages as XHTML; a CHM's are HTML.
        if (is_page(n)) bytes = xml::xhtml_from_html(utf8_page(bytes));
        book.entries.push_back({n, std::move(bytes)});
    }
    book.title = listing.system ? system_title(f.h, *listing.system) : std::string();
    if (book.title.empty()) {
        auto slash = path.rfind('/');
        book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    make_epub(book, chapters, toc);
    return true;
}

}  // namespace crengine_shim
