// An HTML page that fetches pictures or stylesheets from beside its file,
// laid out from memory: MuPDF 1.21 reads an HTML page's pictures and
// stylesheets only from beside the file it opened, so such a page goes to
// MuPDF as an EPUB of the page alone, whose other files are the ones the
// page names from its folder, read from there only when MuPDF asks.
//
// A name reaches only files inside the card's Books folder (or, for a page
// outside it, the page's own folder): ".." climbs no higher, and a link is
// followed only where it leads inside. Every file is found folder by folder
// from that root with no link followed unchecked, and opened without
// waiting (a FIFO swapped in opens at once and is refused), its descriptor
// checked to be the regular file found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "loaders.h"
#include "mu.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/log.h"
#include "xml.h"

namespace crengine_shim {

namespace {

using orvell_platform::UniqueFd;

// The members the copy holds of its own; a file of the page's folder of
// the same name is left out (MuPDF would find the copy's first).
constexpr const char* kPageMember = "orvell-page.html";
constexpr const char* kPackageMember = "orvell-page.opf";

bool own_member(std::string_view name) {
    return name == "mimetype" || name == "META-INF/container.xml" || name == kPageMember || name == kPackageMember;
}

bool starts_with_nocase(std::string_view s, std::string_view head) {
    // head is in lower case; s in any.
    return s.size() >= head.size() && std::equal(head.begin(), head.end(), s.begin(), [](char h, char c) {
               return std::tolower(static_cast<unsigned char>(c)) == h;
           });
}

bool css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool css_name(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// A CSS escape at css[at] (a backslash): the character it stands for,
// appended to out, and where the escape ends.
std::size_t css_escape(std::string_view css, std::size_t at, std::string& out) {
    std::size_t i = at + 1;
    if (i >= css.size()) return i;
    if (!std::isxdigit(static_cast<unsigned char>(css[i]))) {
        out += css[i];
        return i + 1;
    }
    unsigned long code = 0;
    std::size_t digits = 0;
    for (; i < css.size() && digits < 6 && std::isxdigit(static_cast<unsigned char>(css[i])); ++i, ++digits)
        code = code * 16 + std::strtoul(std::string(1, css[i]).c_str(), nullptr, 16);
    if (i < css.size() && css_space(css[i])) ++i;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return i;
}

// A CSS string from its opening quote at css[at]: its value, and where it
// ends (past its closing quote, or at the line end that breaks it).
std::size_t css_string(std::string_view css, std::size_t at, std::string& value, bool& whole) {
    const char quote = css[at];
    whole = false;
    std::size_t i = at + 1;
    while (i < css.size()) {
        const char c = css[i];
        if (c == quote) {
            whole = true;
            return i + 1;
        }
        if (c == '\n' || c == '\r' || c == '\f') return i;  // a bad string
        if (c == '\\') {
            if (i + 1 < css.size() && (css[i + 1] == '\n' || css[i + 1] == '\r' || css[i + 1] == '\f')) {
                i += 2;  // an escaped line end continues the string
                continue;
            }
            i = css_escape(css, i, value);
            continue;
        }
        value += c;
        ++i;
    }
    whole = true;  // the end of the sheet closes a string
    return i;
}

}  // namespace

// The addresses of a stylesheet's url(...) terms, read as CSS reads them:
// comments and strings are no place for one, an address in quotes is a
// string (its escapes decoded), and one without them ends at its ")" and
// holds no quote, bracket or inner white space (else it is no address).
std::vector<std::string> css_urls(std::string_view css) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < css.size()) {
        const char c = css[i];
        if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string ignored;
            bool whole = false;
            i = css_string(css, i, ignored, whole);
            continue;
        }
        if (c == '\\') {
            std::string ignored;
            i = css_escape(css, i, ignored);
            continue;
        }
        // url( as a function: not the tail of a longer name.
        if (!starts_with_nocase(css.substr(i), "url(") || (i > 0 && css_name(css[i - 1]))) {
            ++i;
            continue;
        }
        i += 4;
        while (i < css.size() && css_space(css[i])) ++i;
        std::string url;
        bool good = true;
        if (i < css.size() && (css[i] == '"' || css[i] == '\'')) {
            bool whole = false;
            i = css_string(css, i, url, whole);
            good = whole;
            while (i < css.size() && css_space(css[i])) ++i;
            if (i >= css.size() || css[i] != ')') good = false;
        } else {
            while (i < css.size() && css[i] != ')') {
                const char u = css[i];
                if (css_space(u)) {
                    while (i < css.size() && css_space(css[i])) ++i;
                    if (i < css.size() && css[i] != ')') good = false;
                    break;
                }
                if (u == '"' || u == '\'' || u == '(' || static_cast<unsigned char>(u) < 0x20) {
                    good = false;
                    break;
                }
                if (u == '\\') {
                    i = css_escape(css, i, url);
                    continue;
                }
                url += u;
                ++i;
            }
        }
        // A bad address runs to its ")" (escapes and all), as CSS skips it.
        while (i < css.size() && css[i] != ')') i += css[i] == '\\' ? 2 : 1;
        if (i < css.size()) ++i;
        if (good) out.push_back(std::move(url));
    }
    return out;
}

namespace {

// A folder's name as MuPDF's fz_dirname gives it: "." for a name with none.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash);
}

std::string& books_folder_setting() {
    static std::string folder;
    return folder;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool inside(const std::string& path, const std::string& root) {
    return path == root ||
           (path.size() > root.size() && path.starts_with(root) && (root.back() == '/' || path[root.size()] == '/'));
}

// The folder a page's files are held to, open: the Books folder when the
// page lies inside it, else the page's own folder; and where the page's
// folder lies in it.
struct HeldTo {
    std::string root, folder;  // real paths
    UniqueFd fd;
};

HeldTo held_to(const std::string& page_folder) {
    HeldTo h;
    h.folder = real_path(page_folder);
    if (h.folder.empty()) return h;
    const std::string books = books_folder_setting().empty() ? std::string() : real_path(books_folder_setting());
    h.root = !books.empty() && inside(h.folder, books) ? books : h.folder;
    h.fd.reset(::open(h.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return h;
}

constexpr int kLinksFollowed = 40;
constexpr std::size_t kFoldersDeep = 64;

// What was found of a name: the real path of a regular file inside the
// root, reached with no link followed out of it, and its identity.
struct Found {
    std::string path;
    std::uint64_t size = 0, dev = 0, ino = 0;
};

std::deque<std::string> parts_of(std::string_view path) {
    std::deque<std::string> out;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) out.emplace_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return out;
}

// The regular file at rel (a path relative to the root) found folder by
// folder from the root, each folder opened without following a link, and
// each link on the way read and followed only where it leads inside the
// root (a link out of it, or a ".." above the root, finds nothing). The
// file itself is not opened: its kind and identity come from the folder's
// listing (a FIFO put there is seen as one, and nothing waits on it).
std::optional<Found> find_inside(const HeldTo& held, std::string_view rel) {
    if (!held.fd) return std::nullopt;
    std::deque<std::string> pending = parts_of(rel);
    std::vector<UniqueFd> folders;
    std::vector<std::string> names;
    int links = 0;
    while (!pending.empty()) {
        const std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            if (names.empty()) return std::nullopt;  // above the root
            names.pop_back();
            folders.pop_back();
            continue;
        }
        const int at = folders.empty() ? held.fd.get() : folders.back().get();
        struct stat st;
        if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(at, part.c_str(), target, sizeof target - 1);
            if (n <= 0 || ++links > kLinksFollowed) return std::nullopt;
            std::string to(target, std::size_t(n));
            if (to.front() == '/') {
                // An absolute link: only one into the root, taken from there.
                to = std::filesystem::path(to).lexically_normal().string();
                if (!inside(to, held.root)) return std::nullopt;
                names.clear();
                folders.clear();
                to = to.substr(std::min(to.size(), held.root.size()));
            }
            auto more = parts_of(to);
            pending.insert(pending.begin(), more.begin(), more.end());
            continue;
        }
        if (pending.empty()) {
            if (!S_ISREG(st.st_mode)) return std::nullopt;
            std::string path = held.root;
            for (const auto& n : names) path += "/" + n;
            return Found{path + "/" + part, std::uint64_t(st.st_size), std::uint64_t(st.st_dev),
                         std::uint64_t(st.st_ino)};
        }
        if (!S_ISDIR(st.st_mode) || names.size() >= kFoldersDeep) return std::nullopt;
        UniqueFd next(::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::nullopt;  // swapped for a link, or gone
        folders.push_back(std::move(next));
        names.push_back(part);
    }
    return std::nullopt;
}

// Where a name the page gives lies relative to the root: the page's
// folder and the name joined, "." and ".." taken out as MuPDF takes them
// out (by the text, not by following links); none when that lies outside
// the root.
std::optional<std::string> inside_root(const HeldTo& held, const std::string& name) {
    if (held.folder.empty()) return std::nullopt;
    const std::string full = std::filesystem::path(held.folder + "/" + name).lexically_normal().string();
    if (full == held.root || !inside(full, held.root)) return std::nullopt;
    return full.substr(held.root.size() + (held.root.back() == '/' ? 0 : 1));
}

// The first n bytes of the file open on fd (fewer where it ends before).
std::string first_bytes(int fd, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, bytes.data() + got, n - got, off_t(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += std::size_t(r);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

void set_books_folder(std::string folder) { books_folder_setting() = std::move(folder); }

int open_beside(const std::string& path, std::uint64_t dev, std::uint64_t ino) {
    // The path the walk found holds no link: it is gone through again folder
    // by folder, so that a folder of it swapped for a link since leads
    // nowhere (the file it would reach outside is never opened).
    return mu_open_found(path.c_str(), dev, ino);
}

std::optional<std::string> read_beside(const std::string& folder, const std::string& ref, std::uint64_t most) {
    const HeldTo held = held_to(folder);
    const auto rel = inside_root(held, beside_name(".", ref));
    if (!rel) return std::nullopt;
    const auto found = find_inside(held, *rel);
    if (!found || found->size > most) return std::nullopt;
    UniqueFd fd(open_beside(found->path, found->dev, found->ino));
    if (!fd) return std::nullopt;
    return first_bytes(fd.get(), std::size_t(found->size));
}

std::string beside_name(const std::string& base, std::string_view ref) {
    std::string name = base + "/" + std::string(ref.substr(0, std::min(ref.find('\0'), ref.size())));
    mu_clean_name(name.data());
    name.resize(std::char_traits<char>::length(name.c_str()));
    return name;
}

std::vector<BesideFile> files_beside(std::string_view page, const std::string& folder) {
    std::vector<BesideFile> out;
    std::unordered_set<std::string> seen;
    std::uint64_t total = 0, sheets_kept = 0;
    bool said = false;
    const HeldTo held = held_to(folder);
    // The file for a name: the folder's path and the name, joined as
    // MuPDF's directory archive joins them, found inside the root. Only a
    // regular file is taken (never a device or a pipe, which MuPDF would
    // read without end), within the bounds.
    auto take = [&](const std::string& base, std::string_view ref, bool sheet) -> const BesideFile* {
        if (ref.empty() || ref.front() == '#' || starts_with_nocase(ref, "data:")) return nullptr;
        std::string name = beside_name(base, ref);
        if (name.empty() || name == "." || name.size() >= kBesideNameMost || own_member(name) ||
            !seen.insert(name).second)
            return nullptr;
        const auto rel = inside_root(held, name);
        if (!rel) {
            orvell_platform_linux::log::say("crengine: " + name + " is left out of its page: it lies outside " +
                                            held.root);
            return nullptr;
        }
        const auto found = find_inside(held, *rel);
        if (!found) return nullptr;
        const std::uint64_t size = found->size;
        if (size > kBesideFileMost) {
            orvell_platform_linux::log::say("crengine: " + found->path + " is left out of its page: it is " +
                                            std::to_string((size + (1u << 20) - 1) >> 20) + " MB, more than the " +
                                            std::to_string(kBesideFileMost >> 20) +
                                            " MB a file beside a page is read to");
            return nullptr;
        }
        if (out.size() >= kBesideFilesMost || total + size > kBesideTotalMost) {
            if (!said)
                orvell_platform_linux::log::say("crengine: " + found->path + " and the files after it are left out " +
                                                "of their page: it names more than " +
                                                std::to_string(kBesideFilesMost) + " files beside it, or more than " +
                                                std::to_string(kBesideTotalMost >> 20) + " MB of them");
            said = true;
            return nullptr;
        }
        BesideFile f{std::move(name), found->path, size, found->dev, found->ino, {}};
        if (sheet) {
            // Opened once, its first bytes read for the fonts it names; a
            // small sheet keeps them, and is not opened again.
            UniqueFd fd(open_beside(f.path, f.dev, f.ino));
            if (!fd) return nullptr;
            std::string css = first_bytes(fd.get(), std::size_t(std::min<std::uint64_t>(size, kBesideSheetRead)));
            const std::size_t got = css.size();
            if (got == size && sheets_kept + got <= kBesideSheetRead) {
                sheets_kept += got;
                f.bytes = std::move(css);
                f.kept = true;
            } else {
                f.bytes = std::move(css);
            }
        }
        total += size;
        out.push_back(std::move(f));
        return &out.back();
    };
    std::vector<std::size_t> sheets;
    xml::Scanner s(page);
    std::vector<std::string> styles;
    std::size_t style_from = std::string_view::npos;
    for (xml::Token t; s.next(t);) {
        if (t.kind == xml::Kind::End && style_from != std::string_view::npos &&
            lower(xml::local_name(t.name)) == "style") {
            styles.emplace_back(page.substr(style_from, t.begin - style_from));
            style_from = std::string_view::npos;
        }
        if (t.kind != xml::Kind::Start) continue;
        const std::string element = lower(xml::local_name(t.name));
        if (element == "style" && !t.self_closing) style_from = t.end;
        const bool sheet = element == "link" && lower(xml::attr(t, "rel")).find("stylesheet") != std::string::npos;
        for (const auto& a : t.attrs) {
            const std::string attr = lower(xml::local_name(a.name));
            if (attr == "style") styles.push_back(xml::unescape(a.value));
            const bool names_file = attr == "src" || (attr == "href" && (element == "link" || element == "image")) ||
                                    (attr == "data" && element == "object");
            if (!names_file) continue;
            // As MuPDF takes the value: its references replaced, its
            // spaces kept (a file's name may hold them).
            const std::string ref = xml::unescape(a.value);
            if (const BesideFile* f = take(".", ref, sheet); f && sheet) sheets.push_back(std::size_t(f - out.data()));
        }
    }
    // Fonts and pictures the page's own styles name, and those of the
    // linked stylesheets, which MuPDF finds from the stylesheet's own folder.
    for (const auto& style : styles)
        for (const auto& url : css_urls(style)) take(".", url, false);
    for (const std::size_t k : sheets) {
        const std::string css = out[k].bytes, base = folder_of(out[k].name);
        if (!out[k].kept) std::string().swap(out[k].bytes);
        for (const auto& url : css_urls(css)) take(base, url, false);
    }
    return out;
}

void page_copy_with_beside(std::string_view page, const std::string& title, const std::vector<BesideFile>& files,
                           PreparedCopy& out) {
    const std::string& container = out.owned.emplace_back(
        std::string("<?xml version=\"1.0\"?><container version=\"1.0\" "
                    "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"") +
        kPackageMember + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>");
    const std::string& package = out.owned.emplace_back(
        std::string("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
                    "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>") +
        xml::escape(title) + "</dc:title></metadata><manifest><item id=\"page\" href=\"" + kPageMember +
        "\" media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"page\"/></spine></package>");
    std::vector<ZipFile> zip = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", container},
        {kPackageMember, package},
        {kPageMember, page},
    };
    for (const BesideFile& f : files) {
        // A stylesheet read whole when it was found goes in as its bytes.
        if (f.kept) {
            zip.push_back({f.name, out.owned.emplace_back(f.bytes)});
            continue;
        }
        ZipFile z{f.name, {}};
        z.file = f.path;
        z.file_size = std::uint32_t(f.size);
        z.file_dev = f.dev;
        z.file_ino = f.ino;
        zip.push_back(z);
    }
    lay_out_zip(zip, out);
}

}  // namespace crengine_shim
