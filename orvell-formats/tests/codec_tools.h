// Inputs for the codec tests: random bytes and hand-made ZIP archives. The
// real tools (sha256sum, md5sum, zip, python3) they are checked against are
// run through orvell_testing/process.h.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "orvell_formats/zip.h"

namespace codec_tools {

// The C++ standard fixes the sequence mt19937 yields for a seed, so the same n and seed give the
// same bytes on each run. One draw is spent per byte, of which the low 8 bits are kept.
inline std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

// A ZIP archive of stored members, as simple as the format allows.
inline std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
    // Writes the low byte first whatever the host's byte order; bits above the sixteenth are
    // dropped.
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
        // Taken before this member's header is appended, because the directory entry must point at
        // that header. If the first member is named a and holds xy, its record takes 30 + 1 + 2
        // bytes and the second offset is 33.
        const auto offset = static_cast<std::uint32_t>(body.size());
        const auto size = static_cast<std::uint32_t>(data.size());
        const std::uint32_t crc = orvell_formats::zip::crc32(data);
        body += "PK\x03\x04";
        le16(body, 10);
        le16(body, 0);
        // Method 0 is stored, which is why both size fields below hold the same number.
        le16(body, 0);
        le32(body, 0);
        le32(body, crc);
        le32(body, size);
        le32(body, size);
        le16(body, static_cast<std::uint32_t>(name.size()));
        le16(body, 0);
        body += name + data;
        dir += "PK\x01\x02";
        le16(dir, 20);
        le16(dir, 10);
        le16(dir, 0);
        le16(dir, 0);
        le32(dir, 0);
        le32(dir, crc);
        le32(dir, size);
        le32(dir, size);
        le16(dir, static_cast<std::uint32_t>(name.size()));
        for (int i = 0; i < 4; ++i) le16(dir, 0);
        le32(dir, 0);
        le32(dir, offset);
        dir += name;
    }
    std::string out = body + dir + "PK\x05\x06";
    le16(out, 0);
    le16(out, 0);
    le16(out, static_cast<std::uint32_t>(members.size()));
    le16(out, static_cast<std::uint32_t>(members.size()));
    le32(out, static_cast<std::uint32_t>(dir.size()));
    // The directory starts where the member records end, so its offset is the length of body; this
    // holds only while nothing is put in front of body.
    le32(out, static_cast<std::uint32_t>(body.size()));
    le16(out, 0);
    return out;
}

}  // namespace codec_tools
