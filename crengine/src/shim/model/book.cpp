#include "book.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include <zlib.h>

#include "hyphenate.h"
#include "orvell_platform_linux/log.h"
#include "svg.h"
#include "tables.h"
#include "xml.h"

namespace crengine_shim {

namespace {

std::string lower(std::string s)
{
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string dir_of(const std::string& name)
{
    auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Joins a relative reference to a folder inside the container, resolving
// "." and ".." and percent escapes.
std::string join(const std::string& dir, std::string href)
{
    auto hash = href.find('#');
    if (hash != std::string::npos) href.resize(hash);
    std::string decoded;
    for (std::size_t i = 0; i < href.size(); ++i) {
        if (href[i] == '%' && i + 2 < href.size() && std::isxdigit(static_cast<unsigned char>(href[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(href[i + 2]))) {
            decoded += char(std::strtol(href.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += href[i];
        }
    }
    std::string full = decoded.starts_with("/") ? decoded.substr(1) : dir + decoded;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= full.size()) {
        auto slash = full.find('/', start);
        auto part = full.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// The text of the elements named by local name, first one, trimmed.
std::string collapse(std::string s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

bool read_file(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return !in.bad();
}

// listed: the name came from the archive's own listing, so it needs no
// look-up before it is read.
bool archive_read(mu_engine* mu, mu_archive* a, const std::string& name, std::string& out, std::string& error,
                  bool listed = false)
{
    unsigned char* bytes = nullptr;
    std::size_t len = 0;
    char err[MU_ERR_SIZE] = {0};
    if ((listed ? mu_archive_read_listed : mu_archive_read)(mu, a, name.c_str(), &bytes, &len, err) != 0) {
        error = err;
        return false;
    }
    out.assign(reinterpret_cast<char*>(bytes), len);
    std::free(bytes);
    return true;
}

std::string base64_decode(std::string_view in)
{
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        int v = val(c);
        if (v < 0) continue;
        acc = (acc << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

struct ManifestItem {
    std::string id, href, media_type, properties;
};

// A manifest href names a file: a fragment after it ("chapter.xhtml#o8")
// is not part of the name.
std::string without_fragment(std::string href)
{
    const auto hash = href.find('#');
    if (hash != std::string::npos) href.resize(hash);
    return href;
}

// The package document as MuPDF can read it: item hrefs without their
// fragments, and items naming a member the archive does not hold dropped
// with every spine reference to them. MuPDF refuses a book with either.
// What was dropped is added to skipped.
std::string repaired_package(const std::string& opf, const std::string& opf_dir, const std::vector<std::string>& names,
                             std::vector<std::string>& skipped)
{
    struct Edit {
        std::size_t begin, end;
        std::string with;
    };
    std::vector<Edit> edits;
    std::vector<std::string> dropped_ids;
    std::vector<std::pair<std::size_t, std::string>> itemrefs;  // start tag's place, idref
    std::vector<xml::Token> itemref_tokens;
    {
        xml::Scanner s(opf);
        xml::Token t;
        while (s.next(t)) {
            if (t.kind != xml::Kind::Start) continue;
            const auto n = xml::local_name(t.name);
            if (n == "itemref") {
                itemref_tokens.push_back(t);
                continue;
            }
            if (n != "item") continue;
            for (const auto& a : t.attrs) {
                if (xml::local_name(a.name) != "href") continue;
                const std::string href = xml::attr(t, "href");
                const std::string file = without_fragment(href);
                if (std::find(names.begin(), names.end(), join(opf_dir, file)) == names.end()) {
                    skipped.push_back(file);
                    dropped_ids.push_back(xml::attr(t, "id"));
                    edits.push_back({t.begin, t.end, ""});
                } else if (file != href) {
                    const std::size_t at = std::size_t(a.value.data() - opf.data());
                    edits.push_back({at, at + a.value.size(), xml::escape(file)});
                }
                break;
            }
        }
    }
    for (const auto& t : itemref_tokens)
        if (std::find(dropped_ids.begin(), dropped_ids.end(), xml::attr(t, "idref")) != dropped_ids.end())
            edits.push_back({t.begin, t.end, ""});
    if (edits.empty()) return opf;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t copied = 0;
    for (const Edit& e : edits) {
        if (e.begin < copied) continue;
        out.append(opf, copied, e.begin - copied);
        out += e.with;
        copied = e.end;
    }
    out.append(opf, copied, std::string::npos);
    return out;
}

// The engine stylesheet sits at the container's root; a chapter links it
// relative to its own folder.
std::string prepared_chapter(const std::string& name, const std::string& bytes)
{
    std::string href;
    for (char c : name)
        if (c == '/') href += "../";
    href += kEngineCss;
    return prepare_chapter(bytes, href);
}

bool ascii_ends_with(std::string_view s, std::string_view tail)
{
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != tail[i]) return false;
    }
    return true;
}

// What the package document says, as both readers of an EPUB use it.
struct Package {
    std::string container, opf_name, repaired;
    std::unordered_set<std::string> chapters;  // the spine's files
    std::unordered_set<std::string> stylesheets;  // the manifest's text/css files
    std::string cover_name;
};

// Reads the container and the package document with read (a look-up by
// name, as MuPDF's), fills the book's spine and metadata and the package.
template <class Read>
bool read_package(const std::string& path, const std::vector<std::string>& names, Read read, Book& book, Package& pkg,
                  std::string& error)
{
    if (!read("META-INF/container.xml", pkg.container, error)) return false;
    std::string& opf_name = pkg.opf_name;
    {
        xml::Scanner s(pkg.container);
        xml::Token t;
        while (s.next(t))
            if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "rootfile") {
                opf_name = xml::attr(t, "full-path");
                if (!opf_name.empty()) break;
            }
    }
    if (opf_name.empty()) {
        error = "the container names no package document";
        return false;
    }
    std::string opf;
    if (!read(opf_name, opf, error)) return false;
    const std::string opf_dir = dir_of(opf_name);

    std::vector<ManifestItem> manifest;
    std::vector<std::string> spine_ids;
    std::string cover_id;
    {
        xml::Scanner s(opf);
        xml::Token t;
        std::string capture;  // metadata element being read
        std::size_t text_from = 0;
        while (s.next(t)) {
            if (t.kind == xml::Kind::Start) {
                auto n = xml::local_name(t.name);
                if (n == "item") {
                    manifest.push_back({xml::attr(t, "id"), without_fragment(xml::attr(t, "href")),
                                        xml::attr(t, "media-type"), xml::attr(t, "properties")});
                } else if (n == "itemref") {
                    spine_ids.push_back(xml::attr(t, "idref"));
                } else if (n == "meta" && xml::attr(t, "name") == "cover") {
                    cover_id = xml::attr(t, "content");
                } else if (!t.self_closing &&
                           (n == "title" || n == "creator" || n == "language" || n == "description")) {
                    capture = n;
                    text_from = t.end;
                }
            } else if (t.kind == xml::Kind::End && !capture.empty() && xml::local_name(t.name) == capture) {
                // Inner markup of a description is kept as it is written.
                std::string text = collapse(xml::unescape(std::string_view(opf).substr(text_from, t.begin - text_from)));
                if (capture == "title" && book.title.empty()) book.title = text;
                else if (capture == "creator") book.authors += (book.authors.empty() ? "" : "|") + text;
                else if (capture == "language" && book.language.empty()) book.language = text;
                else if (capture == "description" && book.description.empty()) book.description = text;
                capture.clear();
            }
        }
    }
    std::vector<std::string> skipped;
    pkg.repaired = repaired_package(opf, opf_dir, names, skipped);
    for (const auto& file : skipped)
        orvell_platform_linux::log::say("crengine: " + path + ": the package lists " + file +
                                        ", which the book does not hold; reading the book without it");
    // Looked up by name once per spine item and once per file: sets, so a
    // book of many files is not read in time that grows with their square.
    const std::unordered_set<std::string> held(names.begin(), names.end());
    auto find_item = [&](const std::string& id) -> const ManifestItem* {
        for (const auto& m : manifest)
            if (m.id == id && held.count(join(opf_dir, m.href))) return &m;
        return nullptr;
    };
    for (const auto& id : spine_ids) {
        const ManifestItem* m = find_item(id);
        if (!m) continue;
        auto name = join(opf_dir, m->href);
        pkg.chapters.insert(name);
        book.spine.push_back({name});
    }
    for (const auto& m : manifest) {
        std::string props = " " + m.properties + " ";
        if (props.find(" cover-image ") != std::string::npos) pkg.cover_name = join(opf_dir, m.href);
        if (m.media_type == "text/css") pkg.stylesheets.insert(join(opf_dir, m.href));
    }
    if (pkg.cover_name.empty() && !cover_id.empty())
        if (const ManifestItem* m = find_item(cover_id)) pkg.cover_name = join(opf_dir, m->href);
    book.names_cover = !pkg.cover_name.empty();
    return true;
}

// An EPUB read whole through MuPDF's archive reader: the archives our own
// reader does not take.
bool load_epub_with_mupdf(mu_engine* mu, const std::string& path, Book& book, std::string& error)
{
    mu_archive* a = nullptr;
    char err[MU_ERR_SIZE] = {0};
    if (mu_archive_open(mu, path.c_str(), &a, err) != 0) {
        error = err;
        return false;
    }
    struct Closer {
        mu_engine* mu;
        mu_archive* a;
        ~Closer() { mu_archive_drop(mu, a); }
    } closer{mu, a};

    int count = 0;
    if (mu_archive_count(mu, a, &count, err) != 0) {
        error = err;
        return false;
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[4096];
        if (mu_archive_name(mu, a, i, name, sizeof name, err) != 0) continue;
        std::string n = name;
        if (n.empty() || n.back() == '/') continue;
        names.push_back(n);
    }
    Package pkg;
    auto read = [&](const std::string& name, std::string& out, std::string& why) {
        return archive_read(mu, a, name, out, why);
    };
    if (!read_package(path, names, read, book, pkg, error)) return false;
    if (!pkg.cover_name.empty()) {
        std::string ignored;
        if (!archive_read(mu, a, pkg.cover_name, book.cover, ignored)) book.cover.clear();
    }
    for (const auto& name : names) {
        Entry e{name, {}};
        // A name as long as the listing's buffer may have been cut short.
        if (!archive_read(mu, a, name, e.bytes, error, name.size() + 1 < 4096)) return false;
        if (name == pkg.opf_name) e.bytes = pkg.repaired;
        if (pkg.chapters.count(name)) e.bytes = prepared_chapter(name, e.bytes);
        book.entries.push_back(std::move(e));
    }
    return true;
}

enum class Read { Done, Failed, NotOurs };

// An EPUB read by our own ZIP reader: the package, the container and the
// stylesheets now, every other entry left in the file (Entry::member) for
// read_entry, or read at once when whole.
Read load_epub_from_file(const std::string& path, Book& book, std::string& error)
{
    auto file = BookFile::read(path);
    if (!file) return Read::NotOurs;
    std::vector<std::string> names;
    std::vector<int> members;
    for (std::size_t i = 0; i < file->members().size(); ++i) {
        const std::string& n = file->members()[i].name;
        if (n.empty() || n.back() == '/') continue;
        names.push_back(n);
        members.push_back(int(i));
    }
    bool ours = true;
    auto read = [&](const std::string& name, std::string& out, std::string& why) {
        // MuPDF may look a name with a leading slash up in its own way.
        if (name.starts_with('/')) {
            ours = false;
            return false;
        }
        const int m = file->find(name);
        if (m < 0) {
            why = "no entry " + name;
            return false;
        }
        return file->inflate(m, out, why);
    };
    Package pkg;
    if (!read_package(path, names, read, book, pkg, error)) return ours ? Read::Failed : Read::NotOurs;
    if (!pkg.cover_name.empty()) book.cover_member = file->find(pkg.cover_name);
    book.file = file;
    book.entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Entry e{names[i], {}, members[i]};
        if (names[i] == pkg.opf_name || names[i] == "META-INF/container.xml") {
            e.bytes = names[i] == pkg.opf_name ? pkg.repaired : pkg.container;
            e.member = -1;
            if (pkg.chapters.count(names[i])) e.bytes = prepared_chapter(names[i], e.bytes);
        }
        book.entries.push_back(std::move(e));
    }
    // The stylesheets name the families the first chapter may need.
    for (auto& e : book.entries) {
        if (e.member < 0 || pkg.chapters.count(e.name)) continue;
        if (!ascii_ends_with(e.name, ".css") && !pkg.stylesheets.count(e.name)) continue;
        if (!read_entry(book, e, error)) return Read::Failed;
    }
    for (const auto& e : book.entries)
        if (e.member < 0) collect_families(e.bytes, book.css_families);
    return Read::Done;
}

bool load_fb2_text(const std::string& bytes, Book& book)
{
    const std::string text = xml::to_utf8(bytes);
    xml::Scanner s(text);
    xml::Token t;
    std::vector<std::string> stack;
    std::string cover_ref;
    std::string author;
    std::size_t from = 0;
    std::string binary_id;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            auto n = xml::local_name(t.name);
            if (n == "image" && !stack.empty() && stack.back() == "coverpage") {
                cover_ref = xml::attr(t, "href");
                book.names_cover = !cover_ref.empty();
            }
            if (n == "binary") binary_id = xml::attr(t, "id");
            if (!t.self_closing) {
                stack.push_back(n);
                from = t.end;
            }
        } else if (t.kind == xml::Kind::End) {
            auto n = xml::local_name(t.name);
            bool in_title_info = std::find(stack.begin(), stack.end(), "title-info") != stack.end();
            auto inner = std::string_view(text).substr(from, t.begin - from);
            if (in_title_info) {
                if (n == "book-title" && book.title.empty()) book.title = collapse(xml::unescape(inner));
                if (n == "lang" && book.language.empty()) book.language = collapse(xml::unescape(inner));
                if ((n == "first-name" || n == "middle-name" || n == "last-name") &&
                    std::find(stack.begin(), stack.end(), "author") != stack.end()) {
                    auto part = collapse(xml::unescape(inner));
                    if (!part.empty()) author += (author.empty() ? "" : " ") + part;
                }
                if (n == "author" && !author.empty()) {
                    book.authors += (book.authors.empty() ? "" : "|") + author;
                    author.clear();
                }
            }
            if (n == "binary" && !cover_ref.empty() && "#" + binary_id == cover_ref) book.cover = base64_decode(inner);
            if (!stack.empty()) stack.pop_back();
        }
    }
    return true;
}

bool load_fb2(const std::string& path, Book& book, std::string& error)
{
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read the book";
        return false;
    }
    if (!load_fb2_text(text, book)) return false;
    // A book with SVG pictures is read from memory, with its pictures drawn
    // (svg_pictures_inline), like one out of a ZIP.
    if (may_hold_svg(text)) book.entries.push_back({"book.fb2", std::move(text)});
    return true;
}

bool load_txt(const std::string& path, Book& book, std::string& error)
{
    std::string text;
    if (!read_file(path, text)) {
        error = "cannot read the book";
        return false;
    }
    auto slash = path.rfind('/');
    book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>" +
                    xml::escape(book.title) + "</title></head><body>\n";
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        auto line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool blank = line.find_first_not_of(" \t") == std::string::npos;
        if (!blank) x += "<p>" + xml::escape(line) + "</p>\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    x += "</body></html>\n";
    book.entries.push_back({"book.xhtml", std::move(x)});
    return true;
}

bool load_html(const std::string& path, Book& book)
{
    std::string text;
    if (!read_file(path, text)) return true;  // MuPDF reports it
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A page whose name MuPDF would not know it by, or one with SVG pictures
    // to draw (svg_pictures_inline), is read from memory.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || may_hold_svg(text))
        book.entries.push_back({"page.html", text});
    xml::Scanner s(text);
    xml::Token t;
    std::size_t from = 0;
    bool in_title = false;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "title" && !t.self_closing) {
            in_title = true;
            from = t.end;
        } else if (t.kind == xml::Kind::End && in_title && xml::local_name(t.name) == "title") {
            book.title = collapse(xml::unescape(std::string_view(text).substr(from, t.begin - from)));
            break;
        } else if (t.kind == xml::Kind::Start && xml::local_name(t.name) == "body") {
            break;
        }
    }
    return true;
}

}  // namespace

std::string join_path(const std::string& dir, const std::string& href) { return join(dir, href); }
std::string dir_of_name(const std::string& name) { return dir_of(name); }

Format format_of(const std::string& path)
{
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return Format::Html;
    auto ext = lower(path.substr(dot));
    if (ext == ".epub") return Format::Epub;
    if (ext == ".fb2") return Format::Fb2;
    if (ext == ".txt") return Format::Txt;
    if (ext == ".htm" || ext == ".html" || ext == ".xhtml" || ext == ".xht") return Format::Html;
    return Format::Fixed;
}

bool verse_type(std::string_view type)
{
    static const char* const kinds[] = {"verse", "z3998:verse", "poem", "z3998:poem", "poetry",
                                        "z3998:poetry", "bridgehead", "se:bridgehead"};
    std::size_t i = 0;
    while (i < type.size()) {
        while (i < type.size() && static_cast<unsigned char>(type[i]) <= 0x20) ++i;
        std::size_t j = i;
        while (j < type.size() && static_cast<unsigned char>(type[j]) > 0x20) ++j;
        auto token = type.substr(i, j - i);
        for (const char* k : kinds)
            if (!token.empty() && token == k) return true;
        i = j;
    }
    return false;
}

std::string prepare_chapter(const std::string& text, const std::string& css_href)
{
    // The void elements, by length: every start tag is checked.
    auto is_void = [](std::string_view n) {
        switch (n.size()) {
        case 2: return n == "br" || n == "hr";
        case 3: return n == "col" || n == "img" || n == "wbr";
        case 4: return n == "area" || n == "base" || n == "link" || n == "meta";
        case 5: return n == "embed" || n == "input" || n == "param" || n == "track";
        case 6: return n == "source";
        default: return false;
        }
    };
    std::string out;
    out.reserve(text.size() + 4096);
    std::size_t copied = 0;
    const std::string link = "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + xml::escape(css_href) + "\"/>";
    bool linked = false;
    // For each open element: whether it or one above it keeps its
    // paragraphs out of the prose class.
    std::vector<std::pair<std::string, bool>> stack;
    xml::Scanner s(text);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind == xml::Kind::Start) {
            // Compared as a view: its length first, no strlen of the literal.
            const std::string lowered = xml::local_name(t.name);
            const std::string_view n = lowered;
            bool above = !stack.empty() && stack.back().second;
            bool blocks = above || n == "header" || n == "hgroup" || n == "table";
            if (!blocks)
                for (const auto& a : t.attrs)
                    if (xml::local_name(a.name) == std::string_view("type") && verse_type(xml::unescape(a.value)))
                        blocks = true;
            if ((n == "p" || n == "li") && !blocks) {
                // Add the class to the tag.
                bool has_class = false;
                for (const auto& a : t.attrs)
                    if (xml::local_name(a.name) == std::string_view("class") && a.name.find(':') == std::string_view::npos) {
                        has_class = true;
                        std::size_t vend = std::size_t(a.value.data() + a.value.size() - text.data());
                        out.append(text, copied, vend - copied);
                        out += a.value.empty() ? kProseClass : std::string(" ") + kProseClass;
                        copied = vend;
                    }
                if (!has_class) {
                    out.append(text, copied, t.attr_insert - copied);
                    out += std::string(" class=\"") + kProseClass + "\"";
                    copied = t.attr_insert;
                }
            }
            if (n == "head" && !linked && !t.self_closing) {
                out.append(text, copied, t.end - copied);
                out += link;
                copied = t.end;
                linked = true;
            } else if (n == "body" && !linked) {
                // No head: one is made in front of the body.
                out.append(text, copied, t.begin - copied);
                out += "<head>" + link + "</head>";
                copied = t.begin;
                linked = true;
            }
            if (!t.self_closing && !is_void(n)) stack.emplace_back(n, blocks);
        } else if (t.kind == xml::Kind::End) {
            const std::string n = xml::local_name(t.name);
            for (std::size_t k = stack.size(); k > 0; --k)
                if (stack[k - 1].first == n) {
                    stack.resize(k - 1);
                    break;
                }
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string css_for_mupdf(const std::string& stylesheet)
{
    std::string out = stylesheet;
    const std::string from = ":-velmar-prose";
    const std::string to = std::string(".") + kProseClass;
    for (std::size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size()))
        out.replace(p, from.size(), to);
    return out;
}

void collect_families(std::string_view text, std::vector<std::string>& out)
{
    auto add = [&](std::string name) {
        auto b = name.find_first_not_of(" \t\r\n\"'");
        auto e = name.find_last_not_of(" \t\r\n\"'");
        if (b == std::string::npos) return;
        name = lower(name.substr(b, e - b + 1));
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    };
    std::size_t p = 0;
    while ((p = text.find("font", p)) != std::string_view::npos) {
        std::size_t q = p + 4;
        bool shorthand = q < text.size() && (text[q] == ':' || text[q] == ' ');
        bool family = text.substr(q).starts_with("-family");
        if (family) q += 7;
        p = q;
        if (!shorthand && !family) continue;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        if (q >= text.size() || text[q] != ':') continue;
        // The value ends at ";", "}", "<", a line end, or a double quote
        // that closes a style attribute; a quote that begins a family name
        // runs to its mate.
        std::size_t end = q + 1;
        char prev = ':';
        while (end < text.size()) {
            char c = text[end];
            if ((c == '"' || c == '\'') && (prev == ':' || prev == ',')) {
                auto mate = text.find(c, end + 1);
                if (mate == std::string_view::npos) break;
                end = mate + 1;
                prev = c;
                continue;
            }
            if (c == ';' || c == '}' || c == '<' || c == '\n' || c == '"') break;
            if (c != ' ' && c != '\t') prev = c;
            ++end;
        }
        std::string_view value = text.substr(q + 1, end - q - 1);
        // The shorthand's family list follows its size; taking every
        // comma-separated piece's last words is enough to name a family.
        std::size_t start = 0;
        while (start <= value.size()) {
            auto comma = value.find(',', start);
            auto piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (shorthand && !family && start == 0) {
                // "font: italic 12px/1.2 Georgia, serif": the family starts
                // after the size.
                auto quote = piece.find_first_of("\"'");
                if (quote != std::string_view::npos) piece = piece.substr(quote);
                else if (auto sp = piece.find_last_of(' '); sp != std::string_view::npos) piece = piece.substr(sp + 1);
            }
            add(std::string(piece));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        p = end;
    }
}

bool load_book(mu_engine* mu, const std::string& path, Book& book, std::string& error, bool whole)
{
    book = Book{};
    book.format = format_of(path);
    bool ok = true;
    const std::string name = lower(path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1));
    if (name.ends_with(".md") || name.ends_with(".markdown")) {
        if (!load_markdown(path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".doc")) {
        if (!load_doc(path, book, error)) return false;
        return true;
    }
    if (name.ends_with(".mobi") || name.ends_with(".prc") || name.ends_with(".azw")) {
        if (!load_mobi(mu, path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".chm")) {
        if (!load_chm(path, book, error)) return false;
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
        return true;
    }
    if (name.ends_with(".fb2.zip") || name.ends_with(".fbz") || name.ends_with(".zip")) {
        book.format = Format::Fb2;
        if (!load_zipped_fb2(mu, path, book, error)) return false;
        load_fb2_text(book.entries.front().bytes, book);
        collect_families(book.entries.front().bytes, book.css_families);
        return true;
    }
    if (book.format == Format::Epub) {
        switch (load_epub_from_file(path, book, error)) {
        case Read::Done: return whole ? read_rest(book, error) : true;
        case Read::Failed: return false;
        case Read::NotOurs: break;
        }
        book = Book{};
        book.format = Format::Epub;
    }
    switch (book.format) {
    case Format::Epub: ok = load_epub_with_mupdf(mu, path, book, error); break;
    case Format::Fb2: ok = load_fb2(path, book, error); break;
    case Format::Txt: ok = load_txt(path, book, error); break;
    case Format::Html: ok = load_html(path, book); break;
    case Format::Fixed: break;
    }
    if (!ok) return false;
    if (book.format == Format::Epub) {
        for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
    } else if (book.format == Format::Fb2 || book.format == Format::Html) {
        std::string text;
        if (read_file(path, text)) collect_families(text, book.css_families);
    }
    return true;
}

bool read_entry(Book& book, Entry& e, std::string& error)
{
    if (e.member < 0) return true;
    std::string bytes;
    if (!book.file || !book.file->inflate(e.member, bytes, error)) {
        if (!book.file) error = "the book file is no longer at hand";
        return false;
    }
    e.member = -1;
    if (book.file->prepared()) {
        e.bytes = std::move(bytes);
        return true;
    }
    const bool chapter = std::any_of(book.spine.begin(), book.spine.end(), [&](const Chapter& c) { return c.name == e.name; });
    e.bytes = chapter ? prepared_chapter(e.name, bytes) : std::move(bytes);
    collect_families(e.bytes, book.css_families);
    return true;
}

bool read_rest(Book& book, std::string& error)
{
    if (!reading_book_file(book)) return true;
    std::unordered_set<std::string_view> chapters;
    for (const auto& c : book.spine) chapters.insert(c.name);
    for (auto& e : book.entries) {
        if (e.member < 0) continue;
        std::string bytes;
        if (!book.file->inflate(e.member, bytes, error)) return false;
        e.bytes = chapters.count(e.name) ? prepared_chapter(e.name, bytes) : std::move(bytes);
        e.member = -1;
    }
    (void)cover_bytes(book);
    book.css_families.clear();
    for (const auto& e : book.entries) collect_families(e.bytes, book.css_families);
    book.file.reset();
    return true;
}

const std::string& entry_bytes(const Book& book, const Entry& e)
{
    if (e.member >= 0) {
        std::string error;
        if (!read_entry(const_cast<Book&>(book), const_cast<Entry&>(e), error))
            orvell_platform_linux::log::say("crengine: " + e.name + " would not read: " + error);
    }
    return e.bytes;
}

std::string_view entry_view(const Book& book, const Entry& e)
{
    if (e.member >= 0 && book.file && book.file->prepared()) return book.file->raw(e.member);
    return entry_bytes(book, e);
}

bool entry_holds_table(const Book& book, const Entry& e)
{
    if (!e.table) {
        const std::string_view bytes = entry_view(book, e);
        // memmem, not find: find stops at every "<" of the markup.
        e.table = ::memmem(bytes.data(), bytes.size(), "<table", 6) != nullptr;
    }
    return *e.table;
}

bool entry_may_show_svg(const Book& book, const Entry& e)
{
    // Asked of the book's own bytes: hyphenation and scaled tables add no
    // "svg" after "<", ":" or ".".
    if (!e.svg) e.svg = may_hold_svg(entry_view(book, e));
    return *e.svg;
}

const std::string& cover_bytes(const Book& book)
{
    if (book.cover_member >= 0 && book.file) {
        Book& b = const_cast<Book&>(book);
        std::string ignored;
        if (!b.file->inflate(b.cover_member, b.cover, ignored)) b.cover.clear();
        b.cover_member = -1;
    }
    return book.cover;
}

std::size_t PreparedCopy::size() const
{
    std::size_t n = 0;
    for (auto p : pieces) n += p.size();
    return n;
}

std::string PreparedCopy::flat() const
{
    std::string out;
    out.reserve(size());
    for (auto p : pieces) out += p;
    return out;
}

namespace {

std::uint32_t crc_of(std::string_view bytes)
{
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace

void lay_out_zip(const std::vector<ZipFile>& files, PreparedCopy& out)
{
    // The headers go into one string and the files' bytes stay where they
    // are: a piece is either a run of that string or a file's bytes. The
    // runs are resolved to views once the string is whole.
    std::string& head = out.owned.emplace_back();
    struct Run {
        std::size_t from = 0, to = 0;  // of head
        std::string_view bytes;       // when not a run of head
    };
    std::vector<Run> runs;
    runs.reserve(2 * files.size() + 2);
    std::size_t total = 22 + 5;
    for (const auto& f : files) total += 30 + 46 + 2 * f.name.size();
    head.reserve(total);
    // Fields are written as MuPDF writes them: 32 and 16 bits, cut to size.
    auto u16 = [&](std::size_t v) {
        head += char(v & 0xFF);
        head += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::size_t v) {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    };
    std::vector<std::pair<std::size_t, unsigned long>> placed;  // offset, CRC-32
    placed.reserve(files.size());
    std::size_t at = 0;  // offset in the archive
    std::size_t run_from = 0;
    for (const auto& f : files) {
        const bool stored = f.method == 0;
        const unsigned long crc = stored && !f.crc_known ? crc_of(f.bytes) : f.crc;
        const std::size_t size = stored ? f.bytes.size() : f.size;
        placed.emplace_back(at, crc);
        u32(0x04034b50);
        u16(20);  // version needed
        u16(0);   // flags
        u16(f.method);
        u16(0);   // time
        u16(0);   // date
        u32(crc);
        u32(f.bytes.size());
        u32(size);
        u16(f.name.size());
        u16(0);  // extra
        head += f.name;
        at += 30 + f.name.size() + f.bytes.size();
        runs.push_back({run_from, head.size(), {}});
        run_from = head.size();
        if (!f.bytes.empty()) runs.push_back({0, 0, f.bytes});
    }
    const std::size_t directory = at;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        u32(0x02014b50);
        u16(0);   // version made by
        u16(20);  // version needed
        u16(0);   // flags
        u16(f.method);
        u16(0);   // time
        u16(0);   // date
        u32(placed[i].second);
        u32(f.bytes.size());
        u32(f.method == 0 ? f.bytes.size() : f.size);
        u16(f.name.size());
        u16(0);  // extra
        u16(0);  // comment
        u16(0);  // disk
        u16(0);  // internal attributes
        u32(0);  // external attributes
        u32(placed[i].first);
        head += f.name;
    }
    const std::size_t directory_size = head.size() - run_from;
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(files.size());
    u16(files.size());
    u32(directory_size);
    u32(directory);
    u16(5);
    head += "MuPDF";
    runs.push_back({run_from, head.size(), {}});
    for (const Run& r : runs) {
        if (r.to > r.from) out.pieces.emplace_back(std::string_view(head).substr(r.from, r.to - r.from));
        else if (!r.bytes.empty()) out.pieces.push_back(r.bytes);
    }
}

void write_stored_zip(const std::vector<ZipFile>& files, std::string& out)
{
    PreparedCopy copy;
    lay_out_zip(files, copy);
    out = copy.flat();
}

namespace {

// An entry as a ZIP file of a prepared copy, named name: where its bytes lie
// (a member of the book file still compressed, a cache file's member, or
// its own bytes), its CRC-32 kept with it.
ZipFile zip_file(const Book& book, const Entry& e, std::string_view name)
{
    if (e.member >= 0) {
        const BookFile::Member& m = book.file->members()[std::size_t(e.member)];
        return {name, book.file->raw(e.member), m.method, m.crc, m.size, true};
    }
    if (!e.crc) e.crc = crc_of(e.bytes);
    return {name, e.bytes, 0, *e.crc, 0, true};
}

// A chapter (own: as the book or the hyphenator made it) as MuPDF gets it:
// its tables scaled and its SVG pictures drawn, when asked for and when it
// has any. Made bytes go into out.owned.
ZipFile finished_chapter(mu_engine* mu, const Book& book, const Entry& e, const Entry& own, const Extras& extras,
                         std::vector<Entry>& added, PreparedCopy& out)
{
    const auto scales = extras.table_scales.find(e.name);
    const bool tables = scales != extras.table_scales.end();
    // SVG pictures always: drawn by the installed renderer, else by the shim
    // within its bounds, never left to MuPDF on the page (asked once of a
    // chapter, and kept with it).
    const bool pictures = entry_may_show_svg(book, e);
    if (!tables && !pictures) return zip_file(book, own, e.name);
    std::string_view bytes = entry_view(book, own);
    if (tables) bytes = out.owned.emplace_back(scale_tables(std::string(bytes), scales->second, extras.em));
    if (pictures) bytes = out.owned.emplace_back(rasterize_svg(mu, book, e.name, std::string(bytes), added));
    return {e.name, bytes};
}

}  // namespace

bool prepared_bytes(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                    const std::string& tag, const Extras& extras, PreparedCopy& out, [[maybe_unused]] std::string& error)
{
    std::unordered_set<std::string_view> spine_names;
    for (const auto& c : book.spine) spine_names.insert(c.name);
    auto is_chapter = [&](const Entry& e) { return book.format == Format::Txt || spine_names.count(e.name) > 0; };
    // Kept from an earlier copy, the chapter copies or the cache file when
    // made with the same dictionary for the same chapters.
    std::size_t chapters = 0;
    if (hyphenator)
        for (const auto& e : book.entries) chapters += is_chapter(e) ? 1 : 0;
    if (hyphenator && (book.hyphenated_tag != tag || book.hyphenated.size() != chapters)) {
        std::vector<Entry> made;
        made.reserve(chapters);
        const bool alone = book.hyphenated_tag == tag;
        for (const auto& e : book.entries) {
            if (!is_chapter(e)) continue;
            auto done = alone ? book.hyphenated_alone.find(e.name) : book.hyphenated_alone.end();
            if (done != book.hyphenated_alone.end()) made.push_back(std::move(done->second));
            else made.push_back({e.name, hyphenator->hyphenate_chapter(entry_bytes(book, e))});
        }
        book.hyphenated = std::move(made);
        book.hyphenated_alone.clear();
        book.hyphenated_tag = tag;
    }
    out.file = book.file;
    if (book.format == Format::Txt) {
        // The stylesheet goes in front of nothing else of the book's.
        const std::string& x = hyphenator ? entry_bytes(book, book.hyphenated.front()) : book.entries.front().bytes;
        auto head = x.find("<head>");
        std::string& copy = out.owned.emplace_back(x);
        copy.insert(head + 6, "<style type=\"text/css\">" + xml::escape(engine_css) + "</style>");
        out.pieces.push_back(copy);
        return true;
    }
    std::vector<ZipFile> files;
    files.reserve(book.entries.size() + 1);
    // "mimetype" first, as readers of the container expect.
    for (const auto& e : book.entries)
        if (e.name == "mimetype") files.push_back(zip_file(book, e, e.name));
    std::vector<Entry> added;
    std::size_t chapter = 0;
    for (const auto& e : book.entries) {
        if (e.name == "mimetype" || e.name == kEngineCss) continue;
        if (!is_chapter(e)) files.push_back(zip_file(book, e, e.name));
        else files.push_back(finished_chapter(mu, book, e, hyphenator ? book.hyphenated[chapter++] : e, extras, added, out));
    }
    for (auto& e : added) files.push_back({e.name, out.owned.emplace_back(std::move(e.bytes))});
    files.push_back({kEngineCss, out.owned.emplace_back(engine_css)});
    lay_out_zip(files, out);
    return true;
}

bool chapter_copy(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                  const std::string& tag, const Extras& extras, const std::string& chapter, PreparedCopy& out,
                  std::string& error)
{
    std::unordered_set<std::string_view> spine_names;
    for (const auto& c : book.spine) spine_names.insert(c.name);
    Entry* shown = nullptr;
    for (auto& e : book.entries)
        if (e.name == chapter) shown = &e;
    if (!shown) {
        error = "the book holds no " + chapter;
        return false;
    }
    if (reading_book_file(book) && !read_entry(book, *shown, error)) return false;
    const Entry* own = shown;
    if (hyphenator) {
        if (book.hyphenated_tag != tag) {
            book.hyphenated.clear();
            book.hyphenated_alone.clear();
            book.hyphenated_tag = tag;
        }
        std::size_t k = 0;
        for (const auto& e : book.entries) {
            if (&e == shown) break;
            k += spine_names.count(e.name);
        }
        if (!book.hyphenated.empty() && k < book.hyphenated.size()) {
            own = &book.hyphenated[k];  // made for the whole book already (a cache file's)
        } else {
            auto [it, fresh] = book.hyphenated_alone.try_emplace(chapter);
            if (fresh) it->second = {chapter, hyphenator->hyphenate_chapter(entry_bytes(book, *shown))};
            own = &it->second;
        }
    }
    // The other chapters are never laid out on this copy: one still in the
    // book file goes in unread. A spine item that is no page (a picture)
    // may be shown by the chapter, so it goes in as the whole copy has it.
    if (reading_book_file(book))
        for (auto& e : book.entries)
            if (e.member >= 0 && spine_names.count(e.name) && !ascii_ends_with(e.name, ".xhtml") &&
                !ascii_ends_with(e.name, ".html") && !ascii_ends_with(e.name, ".htm"))
                if (!read_entry(book, e, error)) return false;
    out.file = book.file;
    std::vector<ZipFile> files;
    files.reserve(book.entries.size() + 1);
    for (const auto& e : book.entries)
        if (e.name == "mimetype") files.push_back(zip_file(book, e, e.name));
    std::vector<Entry> added;
    for (const auto& e : book.entries) {
        if (e.name == "mimetype" || e.name == kEngineCss) continue;
        if (&e == shown) files.push_back(finished_chapter(mu, book, e, *own, extras, added, out));
        else files.push_back(zip_file(book, e, e.name));
    }
    for (auto& e : added) files.push_back({e.name, out.owned.emplace_back(std::move(e.bytes))});
    files.push_back({kEngineCss, out.owned.emplace_back(engine_css)});
    lay_out_zip(files, out);
    return true;
}

}  // namespace crengine_shim
