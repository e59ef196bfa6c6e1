#include "sniff.h"

#include <cstdint>
#include <initializer_list>

#include "encoding.h"

namespace crengine_shim {

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool ends_with_any(std::string_view path, std::initializer_list<std::string_view> tails) {
    for (std::string_view t : tails) {
        if (path.size() < t.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < t.size() && same; ++i) same = lower_ascii(path[path.size() - t.size() + i]) == t[i];
        if (same) return true;
    }
    return false;
}

// The files of other kinds found under a text book's name, by the bytes
// they start with.
struct Signature {
    std::string_view bytes;
    std::size_t at;
    const char* what;
};
// clang-format off
constexpr Signature kSignatures[] = {
    {"%PDF-", 0, "it is a PDF document"},
    {"PK\x03\x04", 0, "it is a ZIP archive"},
    {"\x89PNG\r\n\x1a\n", 0, "it is a PNG picture"},
    {"\xFF\xD8\xFF", 0, "it is a JPEG picture"},
    {"GIF87a", 0, "it is a GIF picture"},
    {"GIF89a", 0, "it is a GIF picture"},
    {"\x1F\x8B", 0, "it is a gzip file"},
    {"\x7F" "ELF", 0, "it is a program"},
    {"ITSF", 0, "it is a CHM book"},
    {std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0, "it is an Office document"},
    {"BOOKMOBI", 60, "it is a MOBI book"},
    {"TEXtREAd", 60, "it is a PalmDOC book"},
};
// clang-format on

// A UTF-16 or UTF-32 text's byte-order mark (UTF-32LE's begins with
// UTF-16LE's): such a text holds NUL bytes.
bool utf16_marked(std::string_view head) {
    return (head.size() >= 2 &&
            ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'))) ||
           head.starts_with(std::string_view("\x00\x00\xFE\xFF", 4));
}

// Bytes that no text of any encoding the books use holds: NUL and the C0
// controls but tab, line feed, form feed, vertical tab, carriage return,
// SUB (an old end-of-file mark) and escape (ISO-2022 texts).
bool binary_byte(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1A && c != 0x1B;
}

bool blank(std::string_view head) {
    for (std::size_t i = 0; i < head.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
        // A UTF-8 byte-order mark or a no-break space is no text either.
        if (head.substr(i, 3) == "\xEF\xBB\xBF") {
            i += 2;
            continue;
        }
        if (head.substr(i, 2) == "\xC2\xA0") {
            i += 1;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

bool named_as_text_book(std::string_view path) {
    return ends_with_any(path, {".fb2", ".htm", ".html", ".xhtml", ".xht", ".md", ".markdown", ".txt"});
}

bool named_as_picture(std::string_view path) {
    return ends_with_any(path, {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".tif", ".tiff", ".pnm", ".pbm", ".pgm",
                                ".ppm", ".jpx", ".jp2", ".psd"});
}

std::optional<std::string> not_a_text_book(std::string_view path, std::string_view head, std::uint64_t size) {
    if (size == 0) return "it is empty";
    for (const Signature& s : kSignatures)
        if (head.size() >= s.at + s.bytes.size() && head.substr(s.at, s.bytes.size()) == s.bytes) return s.what;
    const bool utf16 = utf16_marked(head) || encoding::unmarked_utf16(head);
    if (!utf16) {
        std::size_t odd = 0;
        // ISO-2022-KR and -CN shift in and out of their double-byte set
        // (SO, SI) at every run of it, after their ESC $ designation.
        const bool shifts = head.find("\x1B$)") != std::string_view::npos;
        for (char c : head) {
            if (shifts && (c == '\x0E' || c == '\x0F')) continue;
            if (binary_byte(static_cast<unsigned char>(c))) ++odd;
        }
        // A stray control character or two (a NUL too) is a text's own;
        // random or compressed bytes hold one in eight.
        if (odd * 100 > head.size()) return "its bytes are not text";
        if (blank(head) && size == head.size()) return "it holds no text";
    }
    if (ends_with_any(path, {".fb2"})) {
        // The root element of every FictionBook, in whatever encoding the
        // declaration names (all of them write ASCII as ASCII) but UTF-16.
        if (!utf16 && head.find("FictionBook") == std::string_view::npos) return "it holds no FictionBook";
    }
    return std::nullopt;
}

}  // namespace crengine_shim
