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

#include "crengine/document.h"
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
    std::optional<std::uint64_t> claimed{};
    // The member's bytes as they lie in the archive, deflated already, and
    // their CRC-32 inflated (a member too large to make here whole: see
    // zeros_deflated); bytes is then left empty.
    std::string deflated{};
    std::uint32_t crc = 0;
};

// A raw deflate stream of size zero bytes and its CRC-32, made in a
// moment whatever the size: one mebibyte of zeros deflated and flushed
// whole (nothing after it reaches back into it), that block again and
// again, then the rest.
struct Deflated {
    std::string stream;
    std::uint32_t crc = 0;
};
inline Deflated zeros_deflated(std::uint64_t size) {
    constexpr std::size_t kBlock = 1 << 20;
    const std::string zeros(kBlock, '\0');
    auto deflated = [&](std::size_t n, int flush) {
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, uLong(n)) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(n);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    const std::string block = deflated(kBlock, Z_FULL_FLUSH);
    const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(kBlock));
    Deflated d;
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t left = size;
    for (; left > kBlock; left -= kBlock) {
        d.stream += block;
        crc = crc32_combine(crc, block_crc, kBlock);
    }
    d.stream += deflated(std::size_t(left), Z_FINISH);
    d.crc = std::uint32_t(
        crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), uInt(left)), z_off_t(left)));
    return d;
}
// A member of size zero bytes, deflated (a bomb, or a honest large file).
inline ZipMember zeros_member(const std::string& name, std::uint64_t size) {
    Deflated d = zeros_deflated(size);
    ZipMember m{name, {}};
    m.claimed = size;
    m.deflated = std::move(d.stream);
    m.crc = d.crc;
    return m;
}

// zip64: every size and offset of both headers in a zip64 extra field, and
// an end record whose fields all defer to a zip64 end record, as writers
// that force zip64 write them (Info-ZIP's zip -fz among them).
inline std::string zip_bytes(const std::vector<ZipMember>& members, const std::string& comment = "",
                             bool zip64 = false) {
    std::string out, directory;
    auto u16 = [](std::string& s, unsigned v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, unsigned long v) {
        u16(s, unsigned(v & 0xFFFF));
        u16(s, unsigned((v >> 16) & 0xFFFF));
    };
    auto u64 = [&](std::string& s, std::uint64_t v) {
        u32(s, static_cast<unsigned long>(v & 0xFFFFFFFFu));
        u32(s, static_cast<unsigned long>(v >> 32));
    };
    for (const auto& m : members) {
        std::string data = m.deflated.empty() ? m.bytes : m.deflated;
        if (!m.stored && m.deflated.empty()) {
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
        const unsigned long crc =
            m.deflated.empty() ? crc32(0, reinterpret_cast<const Bytef*>(m.bytes.data()), uInt(m.bytes.size())) : m.crc;
        const std::uint64_t size = m.claimed.value_or(m.bytes.size());
        const std::size_t local = out.size();
        for (std::string* h : {&out, &directory}) {
            const bool central = h == &directory;
            u32(*h, central ? 0x02014b50 : 0x04034b50);
            if (central) u16(*h, zip64 ? 45 : 20);
            u16(*h, zip64 ? 45 : 20);
            u16(*h, m.flags);
            u16(*h, m.stored ? 0 : 8);
            u16(*h, 0);
            u16(*h, 0);
            u32(*h, crc);
            u32(*h, zip64 ? 0xFFFFFFFFul : data.size());
            u32(*h, zip64 ? 0xFFFFFFFFul : static_cast<unsigned long>(size));
            u16(*h, unsigned(m.name.size()));
            u16(*h, zip64 ? (central ? 28 : 20) : 0);
            if (central) {
                u16(*h, 0);
                u16(*h, 0);
                u16(*h, 0);
                u32(*h, 0);
                u32(*h, zip64 ? 0xFFFFFFFFul : local);
            }
            *h += m.name;
            if (zip64) {
                u16(*h, 1);
                u16(*h, central ? 24 : 16);
                u64(*h, size);
                u64(*h, data.size());
                if (central) u64(*h, local);
            }
        }
        out += data;
    }
    const std::size_t at = out.size();
    out += directory;
    if (zip64) {
        const std::size_t record = out.size();
        u32(out, 0x06064b50);
        u64(out, 44);
        u16(out, 45);
        u16(out, 45);
        u32(out, 0);
        u32(out, 0);
        u64(out, members.size());
        u64(out, members.size());
        u64(out, directory.size());
        u64(out, at);
        u32(out, 0x07064b50);
        u32(out, 0);
        u64(out, record);
        u32(out, 1);
    }
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, zip64 ? 0xFFFF : unsigned(members.size()));
    u16(out, zip64 ? 0xFFFF : unsigned(members.size()));
    u32(out, zip64 ? 0xFFFFFFFFul : directory.size());
    u32(out, zip64 ? 0xFFFFFFFFul : at);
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

// Two readings of a book's contents are the same list, entry for entry:
// title, target, depth and page. A caller stops on a fatal failure here
// (ASSERT_NO_FATAL_FAILURE) where it must not go on.
inline void expect_same_contents(const std::vector<crengine::document::TocEntry>& read,
                                 const std::vector<crengine::document::TocEntry>& whole) {
    ASSERT_EQ(read.size(), whole.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].title, whole[i].title) << i;
        EXPECT_EQ(read[i].position, whole[i].position) << i;
        EXPECT_EQ(read[i].depth, whole[i].depth) << i;
        EXPECT_EQ(read[i].page, whole[i].page) << i;
    }
}

inline bool have(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace crengine_test
