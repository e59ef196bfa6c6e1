// Small made-up font files for the reader's tests: a table directory with a
// name table, alone or in a collection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader_test::fontmaker {

struct NameRec {
    std::uint16_t platform, encoding, id;
    std::string bytes;
};

inline std::string be16(std::uint32_t v) { return {char((v >> 8) & 0xFF), char(v & 0xFF)}; }
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

inline std::string utf16(std::string_view ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

inline NameRec win(std::uint16_t id, std::string_view s) { return {3, 1, id, utf16(s)}; }
inline NameRec uni(std::uint16_t id, std::string_view s) { return {0, 3, id, utf16(s)}; }
inline NameRec mac(std::uint16_t id, std::string_view s) { return {1, 0, id, std::string(s)}; }

inline std::string name_table(const std::vector<NameRec>& recs) {
    std::string head = be16(0) + be16(static_cast<std::uint32_t>(recs.size())) +
                       be16(static_cast<std::uint32_t>(6 + 12 * recs.size()));
    std::string storage;
    for (const NameRec& r : recs) {
        head += be16(r.platform) + be16(r.encoding) + be16(0x409) + be16(r.id) +
                be16(static_cast<std::uint32_t>(r.bytes.size())) + be16(static_cast<std::uint32_t>(storage.size()));
        storage += r.bytes;
    }
    return head + storage;
}

// One font whose table directory starts at `base` in the file it will be
// part of (offsets in a font file are from the file's start).
inline std::string sfnt(const std::vector<NameRec>& recs, std::uint32_t base = 0,
                        std::string tag = std::string("\0\1\0\0", 4)) {
    const std::string name = name_table(recs);
    std::string out = tag + be16(2) + be16(0) + be16(0) + be16(0);
    const std::uint32_t tables_at = base + 12 + 2 * 16;
    out += "head" + be32(0) + be32(tables_at) + be32(4);
    out += "name" + be32(0) + be32(tables_at + 4) + be32(static_cast<std::uint32_t>(name.size()));
    out += "abcd" + name;
    return out;
}

// A collection of fonts; an empty entry is a damaged face (bad tag).
inline std::string ttc(const std::vector<std::vector<NameRec>>& faces) {
    const std::uint32_t header = 12 + 4 * static_cast<std::uint32_t>(faces.size());
    std::string body;
    std::string offsets;
    for (const auto& f : faces) {
        const std::uint32_t at = header + static_cast<std::uint32_t>(body.size());
        offsets += be32(at);
        body += f.empty() ? std::string("JUNKJUNKJUNK") : sfnt(f, at);
    }
    return "ttcf" + be32(0x00010000) + be32(static_cast<std::uint32_t>(faces.size())) + offsets + body;
}

}  // namespace reader_test::fontmaker
