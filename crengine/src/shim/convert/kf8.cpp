// KF8 books (AZW3, and a MOBI file whose first record is a KF8 header): read
// from their own records rather than as one MOBI text. A KF8 book's text is
// several flows one after the other (the FDST record says where each
// lies): the first holds the book's files, each a skeleton followed by the
// fragments that go into it (the SKEL and FRAG indexes say where), the
// others its stylesheets and SVG pictures; pictures and fonts are resources
// after the text. Each file becomes a chapter of an EPUB made in memory,
// each flow a stylesheet or picture file of it, each resource a picture or
// font, and the "kindle:" references between them become the files' names,
// so the book is read once, as what it is.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "converted_epub.h"
#include "loaders.h"
#include "mobi_records.h"
#include "orvell_platform/text.h"
#include "xml.h"

namespace crengine_shim {

namespace {

using mobi::be16;
using mobi::be32;

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// No book's text comes near this; a header that says more is not believed.
constexpr std::size_t kMostText = std::size_t(256) << 20;

// PalmDOC's LZ77: literals, runs of literals, back references and a space
// with a letter folded into one byte.
void palmdoc(std::string_view in, std::string& out, std::size_t limit) {
    for (std::size_t i = 0; i < in.size() && out.size() < limit;) {
        const std::uint8_t c = std::uint8_t(in[i++]);
        if (c >= 1 && c <= 8) {
            out.append(in.substr(i, c));
            i += c;
        } else if (c < 0x80) {
            out += char(c);
        } else if (c >= 0xC0) {
            out += ' ';
            out += char(c ^ 0x80);
        } else {
            if (i >= in.size()) break;
            const unsigned x = (unsigned(c) << 8) | std::uint8_t(in[i++]);
            const std::size_t distance = (x >> 3) & 0x7FF, length = (x & 7) + 3;
            if (distance == 0 || distance > out.size()) continue;
            for (std::size_t k = 0; k < length; ++k) out += out[out.size() - distance];
        }
    }
}

// How many bytes at the end of a text record are not text: the entries its
// extra-data flags announce, each with its size written backwards at the
// end of what is left, then the overlap of a character cut by the record's
// end.
std::size_t trailing_bytes(std::string_view rec, std::uint16_t flags) {
    std::size_t n = 0;
    for (std::uint16_t f = flags >> 1; f; f >>= 1) {
        if (!(f & 1)) continue;
        std::uint32_t size = 0;
        int shift = 0;
        for (std::size_t at = rec.size() - n; at > 0;) {
            const std::uint8_t v = std::uint8_t(rec[--at]);
            size |= std::uint32_t(v & 0x7F) << shift;
            shift += 7;
            if ((v & 0x80) || shift >= 28 || at == 0) break;
        }
        n += size;
        if (n >= rec.size()) return rec.size();
    }
    if ((flags & 1) && n < rec.size()) n += (std::uint8_t(rec[rec.size() - n - 1]) & 3) + 1;
    return std::min(n, rec.size());
}

// A number written in the digits 0-9 and A-V, as KF8 names flows,
// resources and fragments.
std::optional<std::uint32_t> base32(std::string_view s) {
    if (s.empty() || s.size() > 7) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'A' && c <= 'V') d = c - 'A' + 10;
        if (c >= 'a' && c <= 'v') d = c - 'a' + 10;
        if (d < 0) return std::nullopt;
        v = v * 32 + std::uint32_t(d);
    }
    return v;
}

std::size_t token_end(const std::string& t, std::size_t from) {
    std::size_t e = from;
    while (e < t.size() && t[e] != '"' && t[e] != '\'' && t[e] != ')' && t[e] != ' ' && t[e] != '>' && t[e] != '\n')
        ++e;
    return e;
}

struct Skeleton {
    std::uint32_t fragments = 0, start = 0, length = 0;
};
struct Fragment {
    std::uint32_t insert = 0, length = 0;
    std::string selector;  // the element it goes into, "P-//*[@aid='…']"
};

// A font resource: "FONT", its size unpacked, flags (1 deflated, 2 the first
// bytes XORed with a key), where the font starts, and the key.
std::optional<std::string> font_of(std::string_view rec) {
    if (rec.size() < 24 || rec.substr(0, 4) != "FONT") return std::nullopt;
    const std::uint32_t usize = be32(rec, 4), flags = be32(rec, 8), start = be32(rec, 12);
    const std::uint32_t key_len = be32(rec, 16), key_at = be32(rec, 20);
    if (start > rec.size() || usize > (64u << 20)) return std::nullopt;
    std::string data(rec.substr(start));
    if (flags & 2) {
        if (key_len == 0 || key_at > rec.size() || key_len > rec.size() - key_at) return std::nullopt;
        const std::string_view key = rec.substr(key_at, key_len);
        for (std::size_t n = 0; n < std::min<std::size_t>(1040, data.size()); ++n) data[n] ^= key[n % key_len];
    }
    if (flags & 1) {
        std::string out(usize, '\0');
        uLongf len = usize;
        if (::uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(data.data()),
                         uLong(data.size())) != Z_OK)
            return std::nullopt;
        out.resize(len);
        data = std::move(out);
    }
    return data;
}

// The file name of a resource by what its bytes are, none for what the
// book cannot show or use.
std::optional<std::string> resource_name(std::uint32_t n, std::string_view bytes) {
    const char* ext = nullptr;
    if (bytes.size() >= 3 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xD8)
        ext = ".jpg";
    else if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n")
        ext = ".png";
    else if (bytes.substr(0, 4) == "GIF8")
        ext = ".gif";
    else if (bytes.substr(0, 2) == "BM")
        ext = ".bmp";
    else if (bytes.substr(0, 4) == "OTTO")
        ext = ".otf";
    else if (bytes.substr(0, 4) == std::string_view("\0\1\0\0", 4) || bytes.substr(0, 4) == "true")
        ext = ".ttf";
    if (!ext) return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "resource%05u%s", n, ext);
    return std::string(name);
}

}  // namespace

bool load_kf8(std::string_view file, const mobi::Facts& facts, const std::string& path, Book& book,
              std::string& error) {
    const mobi::Records records(file);
    const std::string_view r0 = records[0];
    if (r0.size() < 0x108 || be32(r0, 20) < 0xF8) {
        error = "the KF8 book's header is cut short";
        return false;
    }
    const std::uint16_t compression = be16(r0, 0), encryption = be16(r0, 12);
    if (encryption != 0) {
        error = "the book is locked with DRM, so its text cannot be read";
        return false;
    }
    if (compression != 1 && compression != 2) {
        error = compression == 17480 ? "the book's text is compressed with HUFF/CDIC, which the reader does not read"
                                     : "the book's text is compressed in a way the reader does not know";
        return false;
    }
    const std::size_t text_length = std::min<std::size_t>(be32(r0, 4), kMostText);
    const std::size_t text_records = be16(r0, 8);
    const std::uint16_t extra_flags = be32(r0, 20) >= 0xE4 ? be16(r0, 0xF2) : 0;
    std::string text;
    text.reserve(text_length);
    for (std::size_t i = 1; i <= text_records && i < records.count() && text.size() < text_length; ++i) {
        std::string_view rec = records[i];
        rec.remove_suffix(trailing_bytes(rec, extra_flags));
        if (compression == 1)
            text.append(rec.substr(0, text_length - text.size()));
        else
            palmdoc(rec, text, text_length);
    }
    if (text.size() > text_length) text.resize(text_length);

    // The flows.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> flows;
    const std::uint32_t fdst = be32(r0, 0xC0);
    if (fdst != kNone && fdst < records.count()) {
        const std::string_view f = records[fdst];
        if (f.size() >= 12 && f.substr(0, 4) == "FDST") {
            const std::uint32_t at = be32(f, 4), count = be32(f, 8);
            for (std::uint32_t k = 0; k < count && k < 4096 && at + 8 * k + 8 <= f.size(); ++k) {
                const std::uint32_t b = be32(f, at + 8 * k), e = be32(f, at + 8 * k + 4);
                if (b <= e && e <= text.size()) flows.emplace_back(b, e);
            }
        }
    }
    if (flows.empty()) flows.emplace_back(0, std::uint32_t(text.size()));
    const std::string_view body = std::string_view(text).substr(flows[0].first, flows[0].second - flows[0].first);

    // The files: each skeleton with its fragments put in.
    const mobi::Index skel_index = mobi::read_index(records, be32(r0, 0xFC), facts.utf8);
    const mobi::Index frag_index = mobi::read_index(records, be32(r0, 0xF8), facts.utf8);
    std::vector<Skeleton> skeletons;
    for (const auto& e : skel_index.entries) {
        Skeleton s;
        s.fragments = e.value(1, 0, 0);
        s.start = e.value(6, 0, kNone);
        s.length = e.value(6, 1, kNone);
        if (s.start == kNone || s.length == kNone || s.start > body.size() || s.length > body.size() - s.start)
            continue;
        skeletons.push_back(s);
    }
    std::vector<Fragment> fragments;
    for (const auto& e : frag_index.entries) {
        Fragment f;
        f.insert = std::uint32_t(std::strtoul(e.name.c_str(), nullptr, 10));
        f.length = e.value(6, 1, 0);
        f.selector = frag_index.text_at(e.value(2, 0, kNone));
        fragments.push_back(std::move(f));
    }
    if (skeletons.empty()) {
        error = "the KF8 book names no file in its text";
        return false;
    }
    struct Part {
        std::uint32_t start = 0;  // where it lies in the text, put together
        std::string text;
    };
    std::vector<Part> parts;
    std::size_t next_fragment = 0;
    for (const Skeleton& s : skeletons) {
        Part part;
        part.start = s.start;
        part.text = std::string(body.substr(s.start, s.length));
        std::size_t base = std::size_t(s.start) + s.length;
        for (std::uint32_t k = 0; k < s.fragments && next_fragment < fragments.size(); ++k) {
            const Fragment& f = fragments[next_fragment++];
            if (base > body.size()) break;
            const std::string_view slice = body.substr(base, f.length);
            base += slice.size();
            std::size_t at = f.insert >= s.start ? std::min<std::size_t>(f.insert - s.start, part.text.size()) : 0;
            // A fragment whose place falls inside a tag goes in after the
            // start tag of the element it names instead.
            const auto open = part.text.rfind('<', at == 0 ? 0 : at - 1), close = part.text.rfind('>', at == 0 ? 0 : at - 1);
            const bool inside = at > 0 && open != std::string::npos && (close == std::string::npos || close < open);
            if (inside) {
                const auto q = f.selector.find("@aid='");
                const std::string aid =
                    q == std::string::npos ? std::string() : f.selector.substr(q + 6, f.selector.find('\'', q + 6) - q - 6);
                std::size_t tag = aid.empty() ? std::string::npos : part.text.find("aid=\"" + aid + "\"");
                if (tag == std::string::npos && !aid.empty()) tag = part.text.find("aid='" + aid + "'");
                const auto gt = tag == std::string::npos ? std::string::npos : part.text.find('>', tag);
                if (gt != std::string::npos) at = gt + 1;
            }
            part.text.insert(at, slice);
        }
        parts.push_back(std::move(part));
    }
    auto part_name = [](std::size_t k) {
        char name[32];
        std::snprintf(name, sizeof name, "part%04zu.xhtml", k);
        return std::string(name);
    };
    // The part a place of the put-together text lies in.
    auto part_at = [&](std::uint32_t pos) -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t k = parts.size(); k-- > 0;)
            if (parts[k].start <= pos) {
                const std::size_t off = pos - parts[k].start;
                if (off > parts[k].text.size()) return std::nullopt;
                return std::make_pair(k, off);
            }
        return std::nullopt;
    };

    // Where links and the contents point: a fragment and an offset in it.
    std::set<std::uint32_t> targets;
    auto pos_of = [&](std::uint32_t fid, std::uint32_t off) -> std::optional<std::uint32_t> {
        if (fid >= fragments.size()) return std::nullopt;
        return fragments[fid].insert + off;
    };
    struct Reference {
        std::size_t begin, end;  // the "kindle:..." text in the part
        enum { Pos, Embed, Flow } kind;
        std::uint32_t value;
        std::string mime;
    };
    std::vector<std::vector<Reference>> references(parts.size());
    auto find_references = [&](const std::string& t, std::vector<Reference>& out) {
        for (std::size_t p = t.find("kindle:"); p != std::string::npos; p = t.find("kindle:", p + 7)) {
            const std::size_t end = token_end(t, p);
            const std::string_view ref = std::string_view(t).substr(p, end - p);
            const auto q = ref.find('?');
            const std::string_view head = ref.substr(0, q);
            const std::string mime =
                q != std::string_view::npos && ref.substr(q).starts_with("?mime=") ? std::string(ref.substr(q + 6)) : "";
            if (head.starts_with("kindle:pos:fid:")) {
                const std::string_view rest = head.substr(15);
                const auto colon = rest.find(":off:");
                if (colon == std::string_view::npos) continue;
                const auto fid = base32(rest.substr(0, colon)), off = base32(rest.substr(colon + 5));
                if (!fid || !off) continue;
                if (auto pos = pos_of(*fid, *off)) {
                    targets.insert(*pos);
                    out.push_back({p, end, Reference::Pos, *pos, mime});
                }
            } else if (head.starts_with("kindle:embed:")) {
                if (auto n = base32(head.substr(13))) out.push_back({p, end, Reference::Embed, *n, mime});
            } else if (head.starts_with("kindle:flow:")) {
                if (auto n = base32(head.substr(12))) out.push_back({p, end, Reference::Flow, *n, mime});
            }
        }
    };
    for (std::size_t k = 0; k < parts.size(); ++k) find_references(parts[k].text, references[k]);

    // The contents.
    struct Line {
        int depth;
        std::string label;
        std::uint32_t pos;
    };
    std::vector<Line> lines;
    const mobi::Index ncx = mobi::read_index(records, be32(r0, 0xF4), facts.utf8);
    for (const auto& e : ncx.entries) {
        std::optional<std::uint32_t> pos;
        if (e.value(6, 1) != kNone) pos = pos_of(e.value(6, 0), e.value(6, 1));
        if (!pos && e.value(1) != kNone) pos = e.value(1);
        const std::string label = orvell_platform::text::collapse_spaces(ncx.text_at(e.value(3, 0, kNone)));
        if (!pos || label.empty()) continue;
        targets.insert(*pos);
        lines.push_back({int(std::min<std::uint32_t>(e.value(4, 0, 0), 8)), label, *pos});
    }

    // Each place pointed at is an element's id: its own where an element
    // starts there and has one, else one given to it, else an empty anchor.
    std::map<std::uint32_t, std::string> href_of;
    std::vector<std::vector<Edit>> edits(parts.size());
    for (std::uint32_t pos : targets) {
        const auto at = part_at(pos);
        if (!at) continue;
        const auto [k, off] = *at;
        const std::string& t = parts[k].text;
        const std::string made = "kf8pos" + std::to_string(pos);
        std::string id = made;
        std::size_t o = off;
        // Inside a tag: the place after it.
        const auto open = t.rfind('<', o == 0 ? 0 : o - 1), close = t.rfind('>', o == 0 ? 0 : o - 1);
        if (o > 0 && open != std::string::npos && (close == std::string::npos || close < open)) {
            const auto gt = t.find('>', o);
            o = gt == std::string::npos ? t.size() : gt + 1;
        }
        if (o < t.size() && t[o] == '<' && o + 1 < t.size() && std::isalpha(static_cast<unsigned char>(t[o + 1]))) {
            xml::Scanner s(std::string_view(t).substr(o));
            xml::Token tok;
            if (s.next(tok) && tok.kind == xml::Kind::Start) {
                const std::string own = xml::attr(tok, "id");
                if (!own.empty())
                    id = own;
                else
                    edits[k].push_back({o + tok.attr_insert, o + tok.attr_insert, " id=\"" + made + "\""});
            } else {
                edits[k].push_back({o, o, "<a id=\"" + made + "\"></a>"});
            }
        } else {
            edits[k].push_back({o, o, "<a id=\"" + made + "\"></a>"});
        }
        href_of[pos] = part_name(k) + "#" + id;
    }

    // The flows and resources the book refers to, as files.
    std::map<std::uint32_t, std::string> flow_files, resource_files;
    std::vector<Entry> files;
    const std::uint32_t first_resource = be32(r0, 0x6C);
    auto resource = [&](std::uint32_t n) -> std::string {  // n from 1
        if (auto it = resource_files.find(n); it != resource_files.end()) return it->second;
        std::string name;
        if (first_resource != kNone && n >= 1 && first_resource + n - 1 < records.count()) {
            const std::string_view rec = records[first_resource + n - 1];
            std::string bytes;
            if (auto font = font_of(rec))
                bytes = std::move(*font);
            else
                bytes = std::string(rec);
            if (auto made = resource_name(n, bytes)) {
                name = *made;
                files.push_back({name, std::move(bytes)});
            }
        }
        resource_files[n] = name;
        return name;
    };
    auto rewritten = [&](const std::string& t, const std::vector<Reference>& refs, std::vector<Edit> more,
                         auto&& flow) {
        for (const auto& r : refs) {
            std::string with;
            if (r.kind == Reference::Pos) {
                auto it = href_of.find(r.value);
                if (it != href_of.end()) with = it->second;
            } else if (r.kind == Reference::Embed) {
                with = resource(r.value);
            } else {
                with = flow(r.value, r.mime);
            }
            more.push_back({r.begin, r.end, with});
        }
        return apply_edits(t, std::move(more));
    };
    std::function<std::string(std::uint32_t, const std::string&)> flow = [&](std::uint32_t n, const std::string& mime) {
        if (auto it = flow_files.find(n); it != flow_files.end()) return it->second;
        flow_files[n] = "";
        if (n == 0 || n >= flows.size()) return std::string();
        const bool svg = mime.find("svg") != std::string::npos;
        char name[32];
        std::snprintf(name, sizeof name, "flow%04u%s", n, svg ? ".svg" : ".css");
        const std::string t(std::string_view(text).substr(flows[n].first, flows[n].second - flows[n].first));
        std::vector<Reference> refs;
        find_references(t, refs);
        files.push_back({name, rewritten(t, refs, {}, flow)});
        flow_files[n] = name;
        return std::string(name);
    };

    std::vector<std::string> chapters;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::string t = rewritten(parts[k].text, references[k], std::move(edits[k]), flow);
        if (!facts.utf8) t = mobi::from_cp1252(std::move(t));
        book.entries.push_back({part_name(k), xml::xhtml_from_html(t)});
        chapters.push_back(part_name(k));
    }
    for (auto& f : files) book.entries.push_back(std::move(f));
    if (facts.cover && first_resource != kNone && first_resource + *facts.cover < records.count()) {
        const std::string_view rec = records[first_resource + *facts.cover];
        if (resource_name(*facts.cover + 1, rec)) {
            book.cover = std::string(rec);
            book.names_cover = true;
        }
    }
    std::vector<TocLine> toc;
    for (const auto& l : lines)
        if (auto it = href_of.find(l.pos); it != href_of.end()) toc.push_back({l.depth + 1, l.label, it->second});
    book.title = facts.title;
    if (book.title.empty()) {
        auto slash = path.rfind('/');
        book.title = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    book.authors = facts.authors;
    book.language = facts.language;
    book.description = facts.description;
    make_epub(book, chapters, toc);
    return true;
}

}  // namespace crengine_shim
