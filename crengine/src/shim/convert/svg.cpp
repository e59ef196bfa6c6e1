// The SVG renderer hook: while the reader has installed a renderer, the
// SVG pictures of a book are drawn by it; while none is, the shim draws
// them with MuPDF's own SVG code, bounded as the reader's renderer is (what
// <use> expands to, the size, the time). Either way MuPDF never meets an
// SVG picture on a page, where its drawing cannot be bounded. The prepared
// copy of an EPUB carries each picture as a PNG and the chapters point at
// that PNG (MuPDF chooses its decoder by the file name, so the name must
// change); a FictionBook or HTML page carries it as a data: address. A
// refused picture is not shown at all.
#include "svg.h"

#include "beside.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "orvell_platform/svg_uses.h"
#include "xml.h"

namespace {

orvell_svg_renderer g_renderer = nullptr;

}  // namespace

namespace crengine_shim {

namespace {

struct Context {
    const Book* book;
};

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

unsigned orvell_svg_resource(void* context, const char* path, int index, unsigned char* buf, unsigned capacity) {
    if (!context) return 0;
    const Book* book = static_cast<Context*>(context)->book;
    if (!book || book->entries.empty()) return 0;
    const Entry* found = nullptr;
    if (path) {
        std::string p = path;
        if (p.empty() || p[0] == '/' || p.find("..") != std::string::npos || p.find(':') != std::string::npos ||
            p.find('\\') != std::string::npos)
            return 0;
        for (const auto& e : book->entries)
            if (e.name == p) found = &e;
    } else {
        if (index < 0 || index > 15 || book->entries.size() > 4096) return 0;
        int k = 0;
        for (const auto& e : book->entries) {
            auto n = lower(e.name);
            if (e.name.empty() || e.name.back() == '/') continue;
            if (!n.ends_with(".ttf") && !n.ends_with(".otf")) continue;
            if (k++ == index) {
                found = &e;
                break;
            }
        }
    }
    if (!found) return 0;
    const std::string& bytes = entry_bytes(*book, *found);
    if (bytes.empty() || bytes.size() > 8388608) return 0;
    const unsigned size = unsigned(bytes.size());
    if (!buf) return size;
    if (capacity < size) return 0;
    std::memcpy(buf, bytes.data(), size);
    return size;
}

constexpr std::size_t kMaxSvgBytes = 2097152;
constexpr std::size_t kMaxSvgNodes = 4096;
constexpr std::size_t kMaxSvgDepth = 64;
constexpr int kMaxSide = 4096;
constexpr long kMaxArea = 4000000;
constexpr int kEngineDrawMs = 5000;

// What the engine's own SVG code would draw of a picture: the elements it
// visits with every <use> expanded; nothing when the picture is too large,
// too deep, or a <use> ends up inside itself.
std::optional<std::uint64_t> drawn_elements(std::string_view svg) {
    if (svg.size() > kMaxSvgBytes) return std::nullopt;
    xml::Scanner s(svg);
    xml::Token t;
    std::vector<orvell_platform::svg_uses::Element> elements;
    std::vector<std::size_t> open;
    while (s.next(t)) {
        if (t.kind == xml::Kind::End) {
            if (!open.empty()) open.pop_back();
            continue;
        }
        if (t.kind != xml::Kind::Start) continue;
        if (elements.size() >= kMaxSvgNodes || open.size() >= kMaxSvgDepth) return std::nullopt;
        orvell_platform::svg_uses::Element e;
        if (!open.empty()) e.parent = open.back();
        e.id = xml::attr(t, "id");
        if (xml::local_name(t.name) == "use") {
            const std::string href = xml::attr(t, "href");  // href or xlink:href
            if (href.starts_with('#')) e.use = href.substr(1);
        }
        if (!t.self_closing) open.push_back(elements.size());
        elements.push_back(std::move(e));
    }
    return orvell_platform::svg_uses::expanded(elements);
}

// What becomes of a picture. With a renderer installed, it draws every one.
// Without, MuPDF draws a small picture itself on the page, as it would;
// drawing there cannot be interrupted, so a larger one (each element may
// cover the page) is drawn here first under a time limit, and one beyond
// the bound on elements not at all.
enum class Verdict { Keep, Draw, Refuse };
constexpr std::uint64_t kLeftToMuPdf = 500;

Verdict verdict(std::string_view svg) {
    if (g_renderer) return Verdict::Draw;
    const auto drawn = drawn_elements(svg);
    if (!drawn || *drawn > orvell_platform::svg_uses::kMaxExpanded) return Verdict::Refuse;
    return *drawn <= kLeftToMuPdf ? Verdict::Keep : Verdict::Draw;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const unsigned a = static_cast<unsigned char>(in[i]);
        const unsigned b = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        const unsigned c = i + 2 < in.size() ? static_cast<unsigned char>(in[i + 2]) : 0;
        const unsigned v = a << 16 | b << 8 | c;
        out += kBase64[v >> 18 & 63];
        out += kBase64[v >> 12 & 63];
        out += i + 1 < in.size() ? kBase64[v >> 6 & 63] : '=';
        out += i + 2 < in.size() ? kBase64[v & 63] : '=';
    }
    return out;
}

// The picture with the pictures it refers to by file inside the book put
// in as data: addresses: MuPDF reads it with no book around it. A
// reference it cannot find stays, and MuPDF draws nothing for it.
std::string with_images(const Book& book, const std::string& svg, const std::string& base) {
    constexpr std::size_t kMaxImages = 8388608;
    std::size_t total = 0;
    std::string out;
    std::size_t copied = 0;
    xml::Scanner s(svg);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start || xml::local_name(t.name) != "image") continue;
        for (const auto& a : t.attrs) {
            if (xml::local_name(a.name) != "href") continue;
            const std::string ref = xml::unescape(a.value);
            if (ref.empty() || ref.starts_with("data:") || ref.find(':') != std::string::npos) continue;
            const std::string name = join_path(dir_of_name(base), ref);
            const Entry* found = nullptr;
            for (const auto& e : book.entries)
                if (e.name == name) found = &e;
            if (!found) continue;
            const std::string& b = entry_bytes(book, *found);
            if (b.empty() || (total += b.size()) > kMaxImages) continue;
            const char* type = b.starts_with("\x89PNG")    ? "image/png"
                               : b.starts_with("\xff\xd8") ? "image/jpeg"
                               : b.starts_with("GIF8")     ? "image/gif"
                                                           : nullptr;
            if (!type) continue;
            const std::size_t vb = std::size_t(a.value.data() - svg.data());
            out.append(svg, copied, vb - copied);
            out += std::string("data:") + type + ";base64," + base64(b);
            copied = vb + a.value.size();
        }
    }
    out.append(svg, copied, std::string::npos);
    return out;
}

// The picture of one SVG, as PNG bytes; empty when it was refused. The
// installed renderer draws it, or else MuPDF within the bounds above.
std::string render(mu_engine* mu, const Book& book, const std::string& data, const std::string& name) {
    if (!g_renderer) {
        const std::string whole = with_images(book, data, name);
        unsigned char* png = nullptr;
        std::size_t len = 0;
        char err[MU_ERR_SIZE] = {0};
        if (mu_svg_png(mu, reinterpret_cast<const unsigned char*>(whole.data()), whole.size(), kMaxSide, kMaxArea,
                       kEngineDrawMs, &png, &len, err) != 0)
            return {};
        std::string out(reinterpret_cast<char*>(png), len);
        std::free(png);
        return out;
    }
    Context ctx{&book};
    std::string padded = data;
    padded.push_back('\0');  // one zero byte after the data, not counted
    const auto* bytes = reinterpret_cast<const unsigned char*>(padded.data());
    int w = 0, h = 0;
    if (!g_renderer(bytes, int(data.size()), name.c_str(), &ctx, orvell_svg_resource, &w, &h, nullptr, 0)) return {};
    if (w <= 0 || h <= 0 || std::int64_t(w) * std::int64_t(h) > kMaxArea) return {};
    std::vector<std::uint32_t> px(std::size_t(w) * std::size_t(h), 0);
    if (!g_renderer(bytes, int(data.size()), name.c_str(), &ctx, orvell_svg_resource, &w, &h, px.data(),
                    unsigned(px.size() * 4)))
        return {};
    unsigned char* png = nullptr;
    std::size_t len = 0;
    char err[MU_ERR_SIZE] = {0};
    if (mu_png_from_argb(mu, px.data(), w, h, &png, &len, err) != 0) return {};
    std::string out(reinterpret_cast<char*>(png), len);
    std::free(png);
    return out;
}

// Whether a text may hold an SVG picture at all ("<svg", "<x:svg" or a
// name ending ".svg"): most chapters do not, and need no scan.
bool mentions_svg(std::string_view text) {
    for (std::size_t at = text.find_first_of("<:.", 0); at != std::string_view::npos && at + 4 <= text.size();
         at = text.find_first_of("<:.", at + 1)) {
        if ((text[at + 1] | 0x20) == 's' && (text[at + 2] | 0x20) == 'v' && (text[at + 3] | 0x20) == 'g') return true;
    }
    return false;
}

// The element from a start tag of <svg> to its end tag: its end, or npos.
std::size_t svg_end(xml::Scanner& s) {
    std::size_t depth = 1;
    xml::Token u;
    while (s.next(u)) {
        if (u.kind == xml::Kind::Start && !u.self_closing && xml::local_name(u.name) == "svg") ++depth;
        if (u.kind == xml::Kind::End && xml::local_name(u.name) == "svg" && --depth == 0) return u.end;
    }
    return std::string::npos;
}

std::string with_namespace(std::string source) {
    if (source.find("xmlns") == std::string::npos) source.insert(4, " xmlns=\"http://www.w3.org/2000/svg\"");
    return source;
}

}  // namespace

bool svg_renderer_installed() { return g_renderer != nullptr; }

bool may_hold_svg(std::string_view text) { return mentions_svg(text); }

std::string rasterize_svg(mu_engine* mu, const Book& book, const std::string& chapter_name, const std::string& chapter,
                          std::vector<Entry>& added, std::vector<KeptPicture>* kept,
                          std::vector<DrawnPicture>* drawn) {
    if (!mentions_svg(chapter)) return chapter;
    const std::string dir = dir_of_name(chapter_name);
    std::string out;
    std::size_t copied = 0;
    xml::Scanner s(chapter);
    xml::Token t;
    int inline_count = 0;
    // base: the file the picture's own references are relative to (the SVG
    // file, or for a picture written into the chapter, the chapter).
    // Nothing: the picture stays as it is, for MuPDF.
    auto picture_for = [&](const std::string& svg_name, const std::string& base,
                           const std::string& data) -> std::optional<std::string> {
        const Verdict v = verdict(data);
        if (v == Verdict::Keep) return std::nullopt;
        if (v == Verdict::Refuse) return "orvell-refused.png";  // a name that holds nothing: no picture
        // MuPDF takes any name with ".svg" in it for SVG.
        std::string png_name = svg_name;
        for (std::size_t p = lower(png_name).find(".svg"); p != std::string::npos; p = lower(png_name).find(".svg"))
            png_name[p] = '_';
        png_name += ".orvell.png";
        for (const auto& e : added)
            if (e.name == png_name) return e.name;
        std::string png;
        if (kept) {
            // The picture's name says where its source came from, and the
            // source is all the drawing reads of the chapter.
            for (auto& k : *kept)
                if (!k.png.empty() && k.name == png_name && k.source == data) {
                    png = std::move(k.png);
                    k.png.clear();
                    break;
                }
        }
        if (png.empty()) png = render(mu, book, data, base);
        if (png.empty()) return "orvell-refused.png";  // a name that holds nothing: no picture
        if (drawn) drawn->push_back({png_name, data, {}});
        added.push_back({png_name, std::move(png)});
        return added.back().name;
    };
    auto relative = [&](const std::string& target) {
        std::string href;
        for (char c : dir)
            if (c == '/') href += "../";
        return href + target;
    };
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        auto n = xml::local_name(t.name);
        if (n == "img" || n == "image") {
            for (const auto& a : t.attrs) {
                auto an = xml::local_name(a.name);
                if (an != "src" && an != "href") continue;
                std::string ref = xml::unescape(a.value);
                if (!lower(ref).ends_with(".svg")) continue;
                std::string name = join_path(dir, ref);
                const Entry* svg = nullptr;
                for (const auto& e : book.entries)
                    if (e.name == name) svg = &e;
                if (!svg) continue;
                const auto target = picture_for(name, name, entry_bytes(book, *svg));
                if (!target) continue;
                std::size_t vb = std::size_t(a.value.data() - chapter.data());
                out.append(chapter, copied, vb - copied);
                out += xml::escape(relative(*target));
                copied = vb + a.value.size();
            }
        } else if (n == "svg" && !t.self_closing) {
            // A picture written into the chapter: the renderer gets its
            // source, MuPDF a picture in its place.
            const std::size_t end = svg_end(s);
            if (end == std::string::npos) break;
            const std::string source = with_namespace(chapter.substr(t.begin, end - t.begin));
            const auto target = picture_for("orvell-inline-" + std::to_string(++inline_count) + "-" + chapter_name,
                                            chapter_name, source);
            if (!target) continue;
            out.append(chapter, copied, t.begin - copied);
            out += "<img alt=\"\" src=\"" + xml::escape(relative(*target)) + "\"/>";
            copied = end;
        }
    }
    out.append(chapter, copied, std::string::npos);
    return out;
}

std::optional<std::string> svg_pictures_inline(mu_engine* mu, const Book& book, const std::string& text,
                                               const std::string& folder) {
    if (!mentions_svg(text)) return std::nullopt;
    const bool html = book.format == Format::Html;
    // A page read from memory has no folder to find its files in: an HTML
    // page's pictures by file go in as data: addresses too.
    auto file_of = [&](const std::string& ref) -> std::optional<std::string> {
        if (!html || folder.empty() || ref.empty() || ref.front() == '/' || ref.find("..") != std::string::npos ||
            ref.find(':') != std::string::npos || ref.find('\\') != std::string::npos)
            return std::nullopt;
        // Held to the page's folder and the Books folder as every file a
        // page names (html_beside.cpp).
        auto bytes = read_beside(folder, ref, 8388608);
        if (!bytes || bytes->empty()) return std::nullopt;
        return bytes;
    };
    auto media_type = [](const std::string& ref) -> std::string {
        const std::string l = lower(ref);
        if (l.ends_with(".png")) return "image/png";
        if (l.ends_with(".jpg") || l.ends_with(".jpeg")) return "image/jpeg";
        if (l.ends_with(".gif")) return "image/gif";
        return {};
    };
    std::string out, binaries;
    std::size_t copied = 0;
    bool changed = false;
    xml::Scanner s(text);
    xml::Token t;
    int count = 0;
    // HTML takes the picture as a data: address; a FictionBook as a binary
    // of its own, which its image refers to.
    auto picture = [&](const std::string& svg) -> std::optional<std::string> {
        const std::string id = "orvell-svg-" + std::to_string(++count);
        const Verdict v = verdict(svg);
        if (v == Verdict::Keep) return std::nullopt;
        const std::string png = v == Verdict::Draw ? render(mu, book, svg, id) : std::string();
        if (png.empty()) return html ? "orvell-refused.png" : "#orvell-refused";
        if (html) return "data:image/png;base64," + base64(png);
        binaries += "<binary id=\"" + id + "\" content-type=\"image/png\">" + base64(png) + "</binary>\n";
        return "#" + id;
    };
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        const auto n = xml::local_name(t.name);
        if (html && n == "img") {
            for (const auto& a : t.attrs) {
                if (xml::local_name(a.name) != "src") continue;
                const std::string ref = xml::unescape(a.value);
                const bool svg = lower(ref).ends_with(".svg");
                auto bytes = file_of(ref);
                std::optional<std::string> target;
                if (svg && !bytes)
                    target = "orvell-refused.png";
                else if (svg)
                    target = picture(*bytes);
                else if (bytes && !media_type(ref).empty())
                    target = "data:" + media_type(ref) + ";base64," + base64(*bytes);
                if (!target) continue;
                const std::size_t vb = std::size_t(a.value.data() - text.data());
                out.append(text, copied, vb - copied);
                out += xml::escape(*target);
                copied = vb + a.value.size();
                changed = true;
            }
        } else if (n == "svg" && !t.self_closing) {
            const std::size_t end = svg_end(s);
            if (end == std::string::npos) break;
            const auto target = picture(with_namespace(text.substr(t.begin, end - t.begin)));
            if (!target) continue;
            out.append(text, copied, t.begin - copied);
            out += html ? "<img alt=\"\" src=\"" + xml::escape(*target) + "\"/>"
                        : "<image xmlns:l=\"http://www.w3.org/1999/xlink\" l:href=\"" + xml::escape(*target) + "\"/>";
            copied = end;
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    out.append(text, copied, std::string::npos);
    if (!binaries.empty()) {
        const std::size_t close = out.rfind("</FictionBook>");
        out.insert(close == std::string::npos ? out.size() : close, binaries);
    }
    return out;
}

void page_with_pictures(mu_engine* mu, const Book& book, const std::string& path, std::string& out) {
    const std::string& own = book.entries.front().bytes;
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    auto drawn = svg_pictures_inline(mu, book, own, folder);
    out = drawn ? std::move(*drawn) : own;
}

}  // namespace crengine_shim

extern "C" void orvell_set_svg_renderer(orvell_svg_renderer renderer) { g_renderer = renderer; }
