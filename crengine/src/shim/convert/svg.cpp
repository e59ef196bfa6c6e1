// The SVG renderer hook: while the reader has installed a renderer, the
// SVG pictures of an EPUB are drawn by it, not by MuPDF's own SVG code. The
// prepared copy then carries each picture as a PNG made from the
// renderer's pixels, and the chapters point at that PNG (MuPDF chooses its
// decoder by the file name, so the name must change). A picture the
// renderer refuses is not shown at all.
#include "svg.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "xml.h"

namespace {

orvell_svg_renderer g_renderer = nullptr;

}  // namespace

namespace crengine_shim {

namespace {

struct Context {
    const Book* book;
};

std::string lower(std::string s)
{
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

unsigned orvell_svg_resource(void* context, const char* path, int index, unsigned char* buf, unsigned capacity)
{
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

// The renderer's picture of one SVG, as PNG bytes; empty when it refused.
std::string render(mu_engine* mu, const Book& book, const std::string& data, const std::string& name)
{
    Context ctx{&book};
    std::string padded = data;
    padded.push_back('\0');  // one zero byte after the data, not counted
    const auto* bytes = reinterpret_cast<const unsigned char*>(padded.data());
    int w = 0, h = 0;
    if (!g_renderer(bytes, int(data.size()), name.c_str(), &ctx, orvell_svg_resource, &w, &h, nullptr, 0)) return {};
    if (w <= 0 || h <= 0 || std::int64_t(w) * std::int64_t(h) > 4000000) return {};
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

}  // namespace

bool svg_renderer_installed() { return g_renderer != nullptr; }

std::string rasterize_svg(mu_engine* mu, const Book& book, const std::string& chapter_name, const std::string& chapter,
                          std::vector<Entry>& added)
{
    if (!g_renderer) return chapter;
    const std::string dir = dir_of_name(chapter_name);
    std::string out;
    std::size_t copied = 0;
    xml::Scanner s(chapter);
    xml::Token t;
    int inline_count = 0;
    auto picture_for = [&](const std::string& svg_name, const std::string& data) -> std::string {
        // MuPDF takes any name with ".svg" in it for SVG.
        std::string png_name = svg_name;
        for (std::size_t p = lower(png_name).find(".svg"); p != std::string::npos; p = lower(png_name).find(".svg"))
            png_name[p] = '_';
        png_name += ".orvell.png";
        for (const auto& e : added)
            if (e.name == png_name) return e.name;
        std::string png = render(mu, book, data, svg_name.starts_with("orvell-inline-") ? std::string() : svg_name);
        if (png.empty()) return "orvell-refused.png";  // a name that holds nothing: no picture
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
                std::string target = picture_for(name, entry_bytes(book, *svg));
                std::size_t vb = std::size_t(a.value.data() - chapter.data());
                out.append(chapter, copied, vb - copied);
                out += xml::escape(relative(target));
                copied = vb + a.value.size();
            }
        } else if (n == "svg" && !t.self_closing) {
            // A picture written into the chapter: the renderer gets its
            // source, MuPDF a picture in its place.
            std::size_t depth = 1, end = std::string::npos;
            xml::Token u;
            while (s.next(u)) {
                if (u.kind == xml::Kind::Start && !u.self_closing && xml::local_name(u.name) == "svg") ++depth;
                if (u.kind == xml::Kind::End && xml::local_name(u.name) == "svg" && --depth == 0) {
                    end = u.end;
                    break;
                }
            }
            if (end == std::string::npos) break;
            std::string source = chapter.substr(t.begin, end - t.begin);
            if (source.find("xmlns") == std::string::npos)
                source.insert(4, " xmlns=\"http://www.w3.org/2000/svg\"");
            std::string target =
                picture_for("orvell-inline-" + std::to_string(++inline_count) + "-" + chapter_name, source);
            out.append(chapter, copied, t.begin - copied);
            out += "<img alt=\"\" src=\"" + xml::escape(relative(target)) + "\"/>";
            copied = end;
        }
    }
    out.append(chapter, copied, std::string::npos);
    return out;
}

}  // namespace crengine_shim

extern "C" void orvell_set_svg_renderer(orvell_svg_renderer renderer) { g_renderer = renderer; }
