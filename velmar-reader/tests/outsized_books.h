// Books made to be too much, made at test time: markup nested thousands of
// levels deep, a small picture that says it is 60,000 pixels a side, a
// FictionBook of huge binaries.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_formats/zip.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace outsized {

namespace fs = std::filesystem;
using orvell_testing::slurp;

// An EPUB of stored members: the chapters in order, the pictures beside
// them, the first picture declared the cover when cover is set.
inline void write_epub(const fs::path& path, const std::vector<std::string>& chapters,
                       const std::vector<std::pair<std::string, std::string>>& pictures, bool cover) {
    // The member list is kept in archive order. The EPUB container format wants mimetype first and
    // stored uncompressed, and container.xml leads a reader to content.opf, which is added below
    // once its text is built.
    std::vector<std::pair<std::string, std::string>> members = {
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" "
         "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles><rootfile full-path=\"content.opf\" "
         "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"}};
    std::string manifest, spine, meta;
    // Chapter i becomes id c0, c1 and so on in both manifest and spine; the file names pushed
    // further down must follow the same pattern or the hrefs point at nothing.
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const std::string n = std::to_string(i);
        manifest += "<item id=\"c" + n + "\" href=\"c" + n + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"c" + n + "\"/>";
    }
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string& name = pictures[i].first;
        // Any name that does not end in .png is declared a JPEG.
        const bool png = name.ends_with(".png");
        manifest += "<item id=\"p" + std::to_string(i) + "\" href=\"" + name + "\" media-type=\"" +
                    (png ? "image/png" : "image/jpeg") + "\"" + (cover && i == 0 ? " properties=\"cover-image\"" : "") +
                    "/>";
    }
    // The cover is declared twice, by the EPUB 3 property above and by this EPUB 2 meta, whose p0
    // is the manifest id of the first picture.
    if (cover && !pictures.empty()) meta = "<meta name=\"cover\" content=\"p0\"/>";
    members.push_back(
        {"content.opf",
         "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
         "unique-identifier=\"id\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier "
         "id=\"id\">outsized</dc:identifier><dc:title>Outsized</dc:title><dc:language>en</dc:language>" +
             meta + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine + "</spine></package>"});
    for (std::size_t i = 0; i < chapters.size(); ++i)
        members.push_back({"c" + std::to_string(i) + ".xhtml",
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                           "<head><title>c</title></head><body>" +
                               chapters[i] + "</body></html>"});
    members.insert(members.end(), pictures.begin(), pictures.end());

    // ZIP numbers are little-endian, so the low byte goes first: 20 is written as 14 00 in hex.
    auto le16 = [](std::string& s, std::uint32_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    };
    auto le32 = [&](std::string& s, std::uint32_t v) {
        le16(s, v & 0xFFFF);
        le16(s, v >> 16);
    };
    std::string body, dir;
    for (const auto& [name, data] : members) {
        // Taken before the local header is appended to body, since the central directory must
        // point at that header and not at the data after it.
        const auto offset = std::uint32_t(body.size());
        const auto size = std::uint32_t(data.size());
        const std::uint32_t crc = orvell_formats::zip::crc32(data);
        // One pass writes the member's local header into body and its central directory entry into
        // dir. The two share most fields in the same order; the central flag adds those that only
        // the directory has.
        for (std::string* h : {&body, &dir}) {
            const bool central = h == &dir;
            *h += central ? "PK\x01\x02" : "PK\x03\x04";
            if (central) le16(*h, 20);
            le16(*h, 10);
            le16(*h, 0);
            // Method 0 means stored, which is why the compressed and uncompressed sizes below are
            // the same number.
            le16(*h, 0);
            le32(*h, 0);
            le32(*h, crc);
            le32(*h, size);
            le32(*h, size);
            le16(*h, std::uint32_t(name.size()));
            le16(*h, 0);
            if (central) {
                // Comment length, starting disk and internal attributes, then the external
                // attributes as one 32-bit zero.
                for (int i = 0; i < 3; ++i) le16(*h, 0);
                le32(*h, 0);
                le32(*h, offset);
            }
            *h += name;
        }
        body += data;
    }
    // The directory follows the last member directly, so body.size() serves below as the
    // directory's offset in the file.
    std::string out = body + dir + "PK\x05\x06";
    le16(out, 0);
    le16(out, 0);
    le16(out, std::uint32_t(members.size()));
    le16(out, std::uint32_t(members.size()));
    le32(out, std::uint32_t(dir.size()));
    le32(out, std::uint32_t(body.size()));
    le16(out, 0);
    std::ofstream(path, std::ios::binary) << out;
}

// A small picture made by Pillow, in the format its name says; empty when
// Pillow is not there.
inline std::string small_picture(const fs::path& path, int w, int h) {
    // The path stands in double quotes for Python inside single quotes for the shell, so it must
    // contain neither.
    const std::string script = "from PIL import Image; Image.new(\"L\", (" + std::to_string(w) + ", " +
                               std::to_string(h) + "), 128).save(\"" + path.string() + "\")";
    if (!orvell_testing::run("/usr/bin/python3 -c '" + script + "' 2>/dev/null")) return {};
    return slurp(path);
}

// The picture with the size its header says made 60,000 by 60,000, its
// pixels those of the small one (a JPEG's frame header; a PNG's IHDR with
// its checksum made again).
inline std::string saying_huge(std::string bytes) {
    // PNG and JPEG store numbers high byte first: 60000 is EA 60 in hex.
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = char(v >> 8);
        bytes[at + 1] = char(v & 0xFF);
    };
    if (bytes.starts_with("\x89PNG")) {
        // The 8-byte signature, the chunk length and the chunk type put IHDR's width at 16 and its
        // height at 20, each four bytes wide, so the upper half is zeroed first.
        for (std::size_t at : {std::size_t(16), std::size_t(20)}) {
            put16(at, 0);
            put16(at + 2, 60000);
        }
        // The checksum covers the 4 type bytes and the 13 data bytes, 12 to 28, and is stored
        // right after them at 29. Without a new one a decoder could reject the chunk as corrupt
        // before looking at its size.
        const std::uint32_t crc = orvell_formats::zip::crc32(std::string_view(bytes).substr(12, 17));
        for (int i = 0; i < 4; ++i) bytes[29 + std::size_t(i)] = char(crc >> (24 - 8 * i));
        return bytes;
    }
    // FF C0 opens a baseline frame header. Two length bytes and one precision byte follow, so the
    // height is at 5 and the width at 7. Empty input has no marker and comes back empty.
    const std::size_t sof = bytes.find("\xFF\xC0");
    if (sof == std::string::npos) return {};
    put16(sof + 5, 60000);
    put16(sof + 7, 60000);
    return bytes;
}

inline std::string nested(const std::string& open, const std::string& close, int levels, const std::string& inner) {
    std::string s;
    s.reserve(std::size_t(levels) * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < levels; ++i) s += open;
    s += inner;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

// Ends with title-info, description and FictionBook still open; whoever writes it out has to close
// them.
inline const char* const kFb2Head =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
    "xmlns:l=\"http://www.w3.org/1999/xlink\"><description><title-info><book-title>Outsized</book-title>";

// Base64 as FictionBooks carry their binaries.
inline std::string base64(std::string_view in) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(in.size() / 3 * 4 + 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
    for (; i + 2 < in.size(); i += 3) {
        // The casts to unsigned char keep bytes from 0x80 up from being sign-extended over their
        // neighbours.
        const unsigned v = unsigned((unsigned char)in[i]) << 16 | unsigned((unsigned char)in[i + 1]) << 8 |
                           unsigned((unsigned char)in[i + 2]);
        // Takes six bits at a time from the top: "Man" is 4D616E, which gives 19, 22, 5, 46 and so
        // "TWFu".
        for (int k = 3; k >= 0; --k) out += digits[(v >> (6 * k)) & 63];
    }
    // One byte left gives two digits and two equals signs, as "M" gives "TQ=="; two bytes left
    // give three digits and one.
    if (i < in.size()) {
        unsigned v = unsigned((unsigned char)in[i]) << 16;
        if (i + 1 < in.size()) v |= unsigned((unsigned char)in[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < in.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A FictionBook whose coverpage shows one binary (cover) and holds another
// that nothing shows (unshown).
inline void write_fb2(const fs::path& path, const std::string& cover, const std::string& unshown) {
    // The coverpage's href must match the first binary's id, cover.jpg; no element refers to
    // spare.jpg.
    std::ofstream f(path, std::ios::binary);
    f << kFb2Head << "<coverpage><image l:href=\"#cover.jpg\"/></coverpage><lang>en</lang></title-info>"
      << "</description><body><section><p>Words of the book.</p></section></body>"
      << "<binary id=\"cover.jpg\" content-type=\"image/jpeg\">" << base64(cover) << "</binary>"
      << "<binary id=\"spare.jpg\" content-type=\"image/jpeg\">" << base64(unshown) << "</binary></FictionBook>";
}

}  // namespace outsized
