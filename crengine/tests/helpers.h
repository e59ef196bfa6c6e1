// Shared helpers of the engine tests: temporary folders, fixture paths,
// views that clean up after themselves.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "crengine/engine.h"
#include "crengine_shim.h"
#include "orvell_platform/profile.h"

namespace crengine_test {

inline std::string books() { return std::string(ORVELL_TESTDATA) + "/books/"; }

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::filesystem::path& p) : path(p), owned(false) { std::filesystem::create_directories(p); }
    TempDir() {
        char tmpl[] = "/tmp/crengine-test-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        if (owned) std::filesystem::remove_all(path);
    }
    // A folder that is not removed afterwards (inside another TempDir).
    static TempDir At(const std::filesystem::path& p) {
        TempDir t(p);
        return t;
    }
    TempDir(TempDir&& o) noexcept : path(std::move(o.path)), owned(std::exchange(o.owned, false)) {}
    bool owned = true;
    std::string str() const { return path.string(); }
    std::string file(const std::string& name, const std::string& text) const {
        auto p = path / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

struct View {
    cre_view* v = nullptr;
    View() { cre_create(&v); }
    ~View() { cre_destroy(v); }
    View(const View&) = delete;
    View& operator=(const View&) = delete;
    operator cre_view*() const { return v; }
    std::string error() const { return cre_last_error(v); }
};

// A data folder with a hyphenation dictionary and every per-format
// stylesheet.
inline void make_data_dir(const TempDir& d) {
    d.file("hyph/hyph_en_US.dic", "UTF-8\n1ba\n");
    d.file("hyph/de.pattern", "<HyphenationDescription><pattern>1ba 1ca</pattern></HyphenationDescription>\n");
    for (const char* css : {"epub.css", "fb2.css", "fb3.css", "txt.css", "rtf.css", "doc.css", "docx.css", "chm.css",
                            "markdown.css", "htm.css"})
        d.file(css, std::string("/* ") + css + " */\n");
}

// A font folder with one face and a data folder, for an Engine.
struct EngineDirs {
    TempDir d;
    std::filesystem::path fonts, data;
    EngineDirs() {
        fonts = d.path / "fonts";
        data = d.path / "data";
        std::filesystem::create_directories(fonts);
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "sans.ttf");
        make_data_dir(TempDir::At(data));
    }
};

// A ZIP made here member by member, each deflated as e-book tools write
// EPUBs unless it is to be stored; flags go into both headers (bit 11: the
// name is UTF-8).
struct ZipMember {
    std::string name;
    std::string bytes;
    bool stored = false;
    std::uint16_t flags = 0;
    // The size both headers claim for the bytes inflated, when not their
    // own (a directory that lies).
    std::optional<std::uint32_t> claimed{};
};

inline std::string zip_bytes(const std::vector<ZipMember>& members, const std::string& comment = "") {
    std::string out, directory;
    auto u16 = [](std::string& s, unsigned v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, unsigned long v) {
        u16(s, unsigned(v & 0xFFFF));
        u16(s, unsigned((v >> 16) & 0xFFFF));
    };
    for (const auto& m : members) {
        std::string data = m.bytes;
        if (!m.stored) {
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            data.resize(deflateBound(&z, uLong(m.bytes.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.bytes.data()));
            z.avail_in = uInt(m.bytes.size());
            z.next_out = reinterpret_cast<Bytef*>(data.data());
            z.avail_out = uInt(data.size());
            deflate(&z, Z_FINISH);
            data.resize(z.total_out);
            deflateEnd(&z);
        }
        const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(m.bytes.data()), uInt(m.bytes.size()));
        const std::size_t local = out.size();
        for (std::string* h : {&out, &directory}) {
            const bool central = h == &directory;
            u32(*h, central ? 0x02014b50 : 0x04034b50);
            if (central) u16(*h, 20);
            u16(*h, 20);
            u16(*h, m.flags);
            u16(*h, m.stored ? 0 : 8);
            u16(*h, 0);
            u16(*h, 0);
            u32(*h, crc);
            u32(*h, data.size());
            u32(*h, m.claimed.value_or(std::uint32_t(m.bytes.size())));
            u16(*h, unsigned(m.name.size()));
            u16(*h, 0);
            if (central) {
                u16(*h, 0);
                u16(*h, 0);
                u16(*h, 0);
                u32(*h, 0);
                u32(*h, local);
            }
            *h += m.name;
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
    u16(out, unsigned(comment.size()));
    return out + comment;
}

// The container and package of an EPUB whose spine is the given chapter
// files (at the root, "c1.xhtml" ...), with the other members listed in the
// manifest by their names.
inline std::vector<ZipMember> epub_members(const std::vector<std::pair<std::string, std::string>>& chapters,
                                           const std::vector<std::pair<std::string, std::string>>& others = {}) {
    std::string manifest, spine;
    int id = 0;
    for (const auto& [name, bytes] : chapters) {
        manifest +=
            "<item id=\"i" + std::to_string(++id) + "\" href=\"" + name + "\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"i" + std::to_string(id) + "\"/>";
    }
    for (const auto& [name, bytes] : others)
        manifest += "<item id=\"i" + std::to_string(++id) + "\" href=\"" + name + "\" media-type=\"" +
                    (name.ends_with(".css") ? "text/css" : "application/octet-stream") + "\"/>";
    std::vector<ZipMember> m = {
        {"mimetype", "application/epub+zip", true},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"},
        {"content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">"
         "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Made here</dc:title>"
         "</metadata><manifest>" +
             manifest + "</manifest><spine>" + spine + "</spine></package>"},
    };
    for (const auto& [name, bytes] : chapters) m.push_back({name, bytes});
    for (const auto& [name, bytes] : others) m.push_back({name, bytes});
    return m;
}

// One page size of the devices and the reading mode's layout on it: the
// default margins of the page box and the default body size, 65 pixels at
// 300 dots per inch in the device's own pixels. The devices that share
// one are named together.
struct Geometry {
    std::string devices;
    std::uint32_t w = 0, h = 0, em = 0;
};

inline std::vector<Geometry> device_geometries() {
    std::vector<Geometry> out;
    for (const auto& entry : orvell_platform::profile_table()) {
        const auto& p = *entry.profile;
        const std::uint32_t em = (65 * p.panel_dpi + 150) / 300;
        auto same = std::find_if(out.begin(), out.end(), [&](const Geometry& g) {
            return g.w == p.panel_width && g.h == p.panel_height && g.em == em;
        });
        if (same != out.end())
            same->devices += ", " + std::string(p.model_name);
        else
            out.push_back({std::string(p.model_name), p.panel_width, p.panel_height, em});
    }
    return out;
}

// The reading mode's engine at one of those sizes: Noto Serif, the page
// box's margins, the book's own styles and English hyphenation.
struct ReadingEngine {
    TempDir d;
    std::optional<crengine::engine::Engine> e;
    explicit ReadingEngine(const Geometry& g) {
        const auto fonts = d.path / "fonts";
        std::filesystem::create_directories(fonts);
        for (const char* f : {"NotoSerif-Regular", "NotoSerif-Bold", "NotoSerif-Italic", "NotoSerif-BoldItalic"})
            std::filesystem::create_symlink(std::string("/usr/share/fonts/truetype/noto/") + f + ".ttf",
                                            fonts / (std::string(f) + ".ttf"));
        auto made = crengine::engine::Engine::create(fonts, CRENGINE_DATA_DIR);
        if (!made) {
            ADD_FAILURE() << made.error().text();
            return;
        }
        e.emplace(std::move(*made));
        EXPECT_TRUE(e->set_page_size(g.w, g.h));
        EXPECT_TRUE(e->set_font_face("Noto Serif", false));
        EXPECT_TRUE(e->set_font_size(g.em));
        EXPECT_TRUE(e->set_margins(96, 221, 92, 215));
        EXPECT_TRUE(e->set_embedded_styles(true));
        EXPECT_TRUE(e->set_hyphenation_language("en-US"));
    }
};

inline bool have(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace crengine_test
