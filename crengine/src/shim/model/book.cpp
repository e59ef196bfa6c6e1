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

bool load_epub(mu_engine* mu, const std::string& path, Book& book, std::string& error)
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

    std::string container;
    if (!archive_read(mu, a, "META-INF/container.xml", container, error)) return false;
    std::string opf_name;
    {
        xml::Scanner s(container);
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
    if (!archive_read(mu, a, opf_name, opf, error)) return false;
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
                    auto linear = xml::attr(t, "linear");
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
    const std::string repaired = repaired_package(opf, opf_dir, names, skipped);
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
    std::unordered_set<std::string> chapter_names;
    for (const auto& id : spine_ids) {
        const ManifestItem* m = find_item(id);
        if (!m) continue;
        auto name = join(opf_dir, m->href);
        chapter_names.insert(name);
        book.spine.push_back({name});
    }
    std::string cover_name;
    for (const auto& m : manifest) {
        std::string props = " " + m.properties + " ";
        if (props.find(" cover-image ") != std::string::npos) cover_name = join(opf_dir, m.href);
    }
    if (cover_name.empty() && !cover_id.empty())
        if (const ManifestItem* m = find_item(cover_id)) cover_name = join(opf_dir, m->href);
    if (!cover_name.empty()) {
        book.names_cover = true;
        std::string ignored;
        if (!archive_read(mu, a, cover_name, book.cover, ignored)) book.cover.clear();
    }

    for (const auto& name : names) {
        Entry e{name, {}};
        // A name as long as the listing's buffer may have been cut short.
        if (!archive_read(mu, a, name, e.bytes, error, name.size() + 1 < 4096)) return false;
        if (name == opf_name) e.bytes = repaired;
        if (chapter_names.count(name)) {
            // The engine stylesheet sits at the container's root.
            std::string href;
            for (char c : name)
                if (c == '/') href += "../";
            href += kEngineCss;
            e.bytes = prepare_chapter(e.bytes, href);
        }
        book.entries.push_back(std::move(e));
    }
    return true;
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

bool load_book(mu_engine* mu, const std::string& path, Book& book, std::string& error)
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
    switch (book.format) {
    case Format::Epub: ok = load_epub(mu, path, book, error); break;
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

void write_stored_zip(const std::vector<ZipFile>& files, std::string& out)
{
    // Fields are written as MuPDF writes them: 32 and 16 bits, cut to size.
    auto u16 = [&](std::size_t v) {
        out += char(v & 0xFF);
        out += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::size_t v) {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    };
    std::size_t total = 22 + 5;
    for (const auto& f : files) total += 30 + 46 + 2 * f.name.size() + f.bytes.size();
    out.clear();
    out.reserve(total);
    std::vector<std::pair<std::size_t, unsigned long>> placed;  // offset, CRC-32
    placed.reserve(files.size());
    for (const auto& f : files) {
        const unsigned long crc =
            crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(f.bytes.data()), f.bytes.size());
        placed.emplace_back(out.size(), crc);
        u32(0x04034b50);
        u16(20);  // version needed
        u16(0);   // flags
        u16(0);   // stored
        u16(0);   // time
        u16(0);   // date
        u32(crc);
        u32(f.bytes.size());
        u32(f.bytes.size());
        u16(f.name.size());
        u16(0);  // extra
        out += f.name;
        out += f.bytes;
    }
    const std::size_t directory = out.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        u32(0x02014b50);
        u16(0);   // version made by
        u16(20);  // version needed
        u16(0);   // flags
        u16(0);   // stored
        u16(0);   // time
        u16(0);   // date
        u32(placed[i].second);
        u32(f.bytes.size());
        u32(f.bytes.size());
        u16(f.name.size());
        u16(0);  // extra
        u16(0);  // comment
        u16(0);  // disk
        u16(0);  // internal attributes
        u32(0);  // external attributes
        u32(placed[i].first);
        out += f.name;
    }
    const std::size_t directory_size = out.size() - directory;
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(files.size());
    u16(files.size());
    u32(directory_size);
    u32(directory);
    u16(5);
    out += "MuPDF";
}

bool prepared_bytes(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                    const std::string& tag, const Extras& extras, std::string& out, [[maybe_unused]] std::string& error)
{
    std::unordered_set<std::string_view> spine_names;
    for (const auto& c : book.spine) spine_names.insert(c.name);
    auto is_chapter = [&](const Entry& e) { return book.format == Format::Txt || spine_names.count(e.name) > 0; };
    // Kept from an earlier copy or the cache file when made with the same
    // dictionary for the same chapters.
    std::size_t chapters = 0;
    if (hyphenator)
        for (const auto& e : book.entries) chapters += is_chapter(e) ? 1 : 0;
    if (hyphenator && (book.hyphenated_tag != tag || book.hyphenated.size() != chapters)) {
        book.hyphenated.clear();
        for (const auto& e : book.entries)
            if (is_chapter(e)) book.hyphenated.push_back(hyphenator->hyphenate_chapter(e.bytes));
        book.hyphenated_tag = tag;
    }
    // The bytes of each entry as MuPDF gets them.
    std::size_t chapter = 0;
    auto bytes_of = [&](const Entry& e) -> const std::string& {
        if (hyphenator && is_chapter(e)) return book.hyphenated[chapter++];
        return e.bytes;
    };
    if (book.format == Format::Txt) {
        // The stylesheet goes in front of nothing else of the book's.
        const std::string& x = bytes_of(book.entries.front());
        auto head = x.find("<head>");
        out = x;
        out.insert(head + 6, "<style type=\"text/css\">" + xml::escape(engine_css) + "</style>");
        return true;
    }
    // Written by our own stored-ZIP writer, as MuPDF's would write it, into
    // out directly: the chapters are not copied through a growing buffer.
    std::vector<ZipFile> files;
    files.reserve(book.entries.size() + 1);
    // "mimetype" first, as readers of the container expect.
    for (const auto& e : book.entries)
        if (e.name == "mimetype") files.push_back({e.name, e.bytes});
    std::deque<std::string> changed;  // chapters with tables scaled or pictures drawn
    std::vector<Entry> added;
    for (const auto& e : book.entries) {
        if (e.name == "mimetype" || e.name == kEngineCss) continue;
        if (!is_chapter(e)) {
            files.push_back({e.name, e.bytes});
            continue;
        }
        // Copied only when something is put into it.
        const std::string& own = bytes_of(e);
        const std::string* bytes = &own;
        if (auto t = extras.table_scales.find(e.name); t != extras.table_scales.end()) {
            changed.push_back(scale_tables(*bytes, t->second, extras.em));
            bytes = &changed.back();
        }
        // SVG pictures always: drawn by the installed renderer, else by the
        // shim within its bounds, never left to MuPDF on the page.
        if (may_hold_svg(*bytes)) {
            changed.push_back(rasterize_svg(mu, book, e.name, *bytes, added));
            bytes = &changed.back();
        }
        files.push_back({e.name, *bytes});
    }
    for (const auto& e : added) files.push_back({e.name, e.bytes});
    files.push_back({kEngineCss, engine_css});
    write_stored_zip(files, out);
    return true;
}

}  // namespace crengine_shim
