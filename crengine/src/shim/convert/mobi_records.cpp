/*
 * Decodes the big-endian structures of a MOBI file held in memory: its record table, the facts in
 * its first record, and its tagged indexes. A number read past the end comes back as 0 and a
 * record out of range as an empty view, so the length and signature tests that follow turn damage
 * into absent data. Records is built first and handed to read_index, whose Index then resolves
 * string offsets through text_at; facts_of works on the file's bytes directly, without Records.
 * Records and Index::strings hold views, not copies, so the file's buffer must outlive both.
 */
#include "mobi_records.h"

#include "lcid.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "orvell_platform/text.h"

namespace crengine_shim::mobi {

std::uint32_t be32(std::string_view b, std::size_t at) {
    // Written as a subtraction, after the test of at, so that a huge offset cannot wrap around and
    // pass as in range.
    if (at > b.size() || b.size() - at < 4) return 0;
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint16_t be16(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2) return 0;
    return std::uint16_t((std::uint8_t(b[at]) << 8) | std::uint8_t(b[at + 1]));
}

std::string from_cp1252(std::string text) {
    iconv_t cd = ::iconv_open("UTF-8//TRANSLIT", "CP1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    // Three bytes are the most one CP1252 character takes in UTF-8 (0x80, the euro sign, becomes
    // E2 82 AC), so the output cannot run out of room.
    std::string out(text.size() * 3 + 16, '\0');
    char* in = text.data();
    std::size_t in_left = text.size(), out_left = out.size();
    char* at = out.data();
    while (in_left > 0) {
        // On an error iconv leaves the pointers and counts at the offending byte, so the loop can
        // drop that one byte and resume behind it.
        if (::iconv(cd, &in, &in_left, &at, &out_left) != std::size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        ++in;  // a byte CP1252 leaves undefined
        --in_left;
    }
    ::iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

bool records_sound(std::string_view b) {
    if (b.size() < 78) return false;
    const std::size_t count = be16(b, 76);
    // The table starts at byte 78 with eight bytes a record, the start offset in the first four.
    // Two records need 94 bytes, and no record may start before byte 94.
    if (count == 0 || 78 + 8 * count > b.size()) return false;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t at = be32(b, 78 + 8 * i);
        // Equal starts pass, as does a start at the very end of the file; both make an empty
        // record.
        if (at < 78 + 8 * count || at > b.size() || at < previous) return false;
        previous = at;
    }
    return true;
}

Records::Records(std::string_view file) : file_(file) {
    // One bad start leaves the whole list empty: count() is then 0 and each lookup gives an empty
    // view.
    if (!records_sound(file)) return;
    const std::size_t count = be16(file, 76);
    for (std::size_t i = 0; i < count; ++i) starts_.push_back(be32(file, 78 + 8 * i));
}

std::string_view Records::operator[](std::size_t n) const {
    if (n >= starts_.size()) return {};
    const std::size_t end = n + 1 < starts_.size() ? starts_[n + 1] : file_.size();
    // Neither the offset nor the length can go wrong here, since the constructor keeps only starts
    // that are in order and inside the file.
    return file_.substr(starts_[n], end - starts_[n]);
}

std::optional<Facts> facts_of(std::string_view b) {
    if (b.size() >= 78 + 8 && b.substr(60, 8) == "TEXtREAd") {
        // A PalmDOC book: no MOBI header; its title is the database's name
        // at the file's start, in Windows-1252 as its text.
        Facts f;
        f.utf8 = false;
        const std::string_view name = b.substr(0, 32);
        f.title = orvell_platform::text::collapse_spaces(from_cp1252(std::string(name.substr(0, name.find('\0')))));
        return f;
    }
    if (b.size() < 78 + 8 || b.substr(60, 8) != "BOOKMOBI") return std::nullopt;
    const std::size_t r0 = be32(b, 78);
    // This also guarantees that at least 24 bytes follow r0, which keeps the subtractions of r0
    // and 16 below from wrapping.
    if (be16(b, 76) < 1 || r0 + 16 + 8 > b.size() || b.substr(r0 + 16, 4) != "MOBI") return std::nullopt;
    Facts f;
    const std::uint32_t header = be32(b, r0 + 20);
    // 65001 is the Windows code page number of UTF-8; with any other value the text is converted
    // from CP1252.
    f.utf8 = be32(b, r0 + 28) == 65001;
    f.version = be32(b, r0 + 36);
    auto text = [&](std::string_view raw) { return f.utf8 ? std::string(raw) : from_cp1252(std::string(raw)); };
    const std::uint32_t name_at = be32(b, r0 + 84), name_len = be32(b, r0 + 88);
    // The name's offset counts from the start of the first record, not of the file. A header too
    // short to hold these fields reads as length 0 and leaves the title empty.
    if (name_len > 0 && name_at < b.size() - r0 && name_len <= b.size() - r0 - name_at)
        f.title = text(b.substr(r0 + name_at, name_len));
    if ((be32(b, r0 + 128) & 0x40) != 0 && header < b.size() - r0 - 16) {
        // The header's length counts from its MOBI signature, 16 bytes into the record. With r0 at
        // 1000 and a length of 232, EXTH stands at 1248 and its first item at 1260.
        std::size_t at = r0 + 16 + header;
        if (b.substr(at, 4) == "EXTH") {
            const std::uint32_t count = be32(b, at + 8);
            at += 12;
            for (std::uint32_t i = 0; i < count && at + 8 <= b.size(); ++i) {
                const std::uint32_t type = be32(b, at), len = be32(b, at + 4);
                // The length includes the item's own eight-byte head, so a smaller one would make
                // len - 8 wrap. Items read before a bad one are kept.
                if (len < 8 || len > b.size() - at) break;
                const std::string_view data = b.substr(at + 8, len - 8);
                // Repeated items differ by type: authors are joined with "|", the first
                // description and language win, and the last 503 title replaces the header's name.
                if (type == 100)
                    f.authors += (f.authors.empty() ? "" : "|") + orvell_platform::text::collapse_spaces(text(data));
                else if (type == 103 && f.description.empty())
                    f.description = text(data);
                else if (type == 503)
                    f.title = text(data);
                else if (type == 524 && f.language.empty())
                    f.language = text(data);
                else if (type == 201 && data.size() >= 4)
                    f.cover = be32(data, 0);
                at += len;
            }
        }
    }
    // The header's locale says the language where no EXTH record does.
    if (f.language.empty() && header >= 0x50 && b.size() - r0 >= 96) f.language = language_of_lcid(be32(b, r0 + 92));
    f.title = orvell_platform::text::collapse_spaces(f.title);
    return f;
}

std::uint32_t IndexEntry::value(int tag, std::size_t k, std::uint32_t fallback) const {
    auto it = tags.find(tag);
    // k counts from 0, and a tag with too few values gives the fallback just as an absent tag
    // does.
    return it != tags.end() && k < it->second.size() ? it->second[k] : fallback;
}

namespace {

// A forward-encoded number of an index entry: seven bits a byte, the last
// byte marked by its high bit.
std::optional<std::uint32_t> forward_number(std::string_view b, std::size_t& at, std::size_t end) {
    std::uint32_t v = 0;
    // Bytes 0x04 0x91 give (4 << 7) | 0x11 = 529. No marked byte within five, or before end, is a
    // failure, but at has still moved past the bytes read.
    for (int n = 0; n < 5 && at < end; ++n) {
        const std::uint8_t c = std::uint8_t(b[at++]);
        v = (v << 7) | (c & 0x7F);
        if (c & 0x80) return v;
    }
    return std::nullopt;
}

}  // namespace

std::string Index::text_at(std::uint32_t offset) const {
    // The upper 16 bits choose the CNCX record and the lower 16 the place in it: 0x10020 is byte
    // 32 of record 1.
    const std::size_t record = offset / 0x10000;
    if (record >= strings.size()) return {};
    const std::string_view cncx = strings[record];
    std::size_t at = offset % 0x10000;
    const auto len = forward_number(cncx, at, cncx.size());
    // The length counts bytes as stored, so the text is cut out before any conversion to UTF-8.
    if (!len || at > cncx.size() || *len > cncx.size() - at) return {};
    std::string text(cncx.substr(at, *len));
    return utf8 ? text : from_cp1252(std::move(text));
}

Index read_index(const Records& records, std::uint32_t first, bool utf8) {
    Index out;
    out.utf8 = utf8;
    if (first == 0 || first == 0xFFFFFFFFu || first >= records.count()) return out;
    const std::string_view head = records[first];
    if (head.size() < 56 || head.substr(0, 4) != "INDX") return out;
    const std::uint32_t head_len = be32(head, 4), entry_records = be32(head, 24), cncx_records = be32(head, 52);
    // The TAGX table, which says how entries are encoded, begins where the INDX header ends. The
    // caps on record counts bound the loops below.
    if (head_len > head.size() || head.size() - head_len < 12 || head.substr(head_len, 4) != "TAGX" ||
        entry_records > 10000 || cncx_records > 1000)
        return out;
    struct Tag {
        std::uint8_t tag, per_entry, mask, end;
    };
    std::vector<Tag> tags;
    const std::uint32_t tagx_len = be32(head, head_len + 4), control_bytes = be32(head, head_len + 8);
    if (tagx_len < 12 || tagx_len > head.size() - head_len || control_bytes == 0 || control_bytes > 4) return out;
    for (std::size_t t = head_len + 12; t + 4 <= head_len + tagx_len; t += 4)
        tags.push_back(
            {std::uint8_t(head[t]), std::uint8_t(head[t + 1]), std::uint8_t(head[t + 2]), std::uint8_t(head[t + 3])});
    // String records follow the entry records: with first 50 and three entry records they start at
    // 54. One out of range is stored as an empty view, so the later ones keep their numbers.
    for (std::uint32_t k = 0; k < cncx_records; ++k) out.strings.push_back(records[first + 1 + entry_records + k]);
    // The entry limit is tested between records, so the last record read may carry the total past
    // it.
    for (std::uint32_t r = 1; r <= entry_records && out.entries.size() < 200000; ++r) {
        const std::string_view rec = records[first + r];
        if (rec.size() < 28 || rec.substr(0, 4) != "INDX") continue;
        const std::uint32_t idxt = be32(rec, 20), count = be32(rec, 24);
        if (idxt > rec.size() || rec.size() - idxt < 4 || rec.substr(idxt, 4) != "IDXT" || count > 65535) continue;
        for (std::uint32_t e = 0; e < count && idxt + 4 + 2 * e + 2 <= rec.size(); ++e) {
            const std::size_t start = be16(rec, idxt + 4 + 2 * e);
            // An entry ends where the next one starts, and the last ends at the IDXT table.
            const std::size_t end = e + 1 < count ? be16(rec, idxt + 4 + 2 * (e + 1)) : idxt;
            if (start >= end || end > rec.size()) continue;
            const std::size_t name_len = std::uint8_t(rec[start]);
            if (start + 1 + name_len + control_bytes > end) continue;
            IndexEntry entry;
            entry.name = std::string(rec.substr(start + 1, name_len));
            const std::size_t controls = start + 1 + name_len;
            // One cursor serves both passes: the first moves it over the byte lengths, which
            // leaves it at the first value for the second.
            std::size_t at = controls + control_bytes;
            // First which tags the entry has and how many values each (a
            // count, or for a mask whose bits are all set a byte length
            // written after the control bytes), then the values in that
            // order.
            struct Has {
                int tag;
                std::uint32_t count;  // values, or bytes when by_bytes
                bool by_bytes;
                std::uint8_t per_entry;
            };
            std::vector<Has> has;
            std::size_t control = controls;
            bool broken = false;
            for (const Tag& t : tags) {
                // A row with this bit holds no tag; it moves on to the next control byte.
                if (t.end & 1) {
                    ++control;
                    continue;
                }
                if (control >= controls + control_bytes || t.mask == 0) continue;
                const std::uint8_t c = std::uint8_t(rec[control]) & t.mask;
                if (c == 0) continue;
                // A single-bit mask is left out because its set bit simply means a count of one.
                if (c == t.mask && (t.mask & (t.mask - 1)) != 0) {
                    const auto bytes = forward_number(rec, at, end);
                    if (!bytes) {
                        broken = true;
                        break;
                    }
                    has.push_back({t.tag, *bytes, true, t.per_entry});
                } else {
                    // Shifts the masked bits down to a plain number: mask 0x0C with control bits
                    // 0x08 gives 2.
                    std::uint8_t m = t.mask, v = c;
                    while (!(m & 1)) m >>= 1, v >>= 1;
                    has.push_back({t.tag, v, false, t.per_entry});
                }
            }
            for (const Has& h : has) {
                if (broken) break;
                auto& values = entry.tags[h.tag];
                if (h.by_bytes) {
                    // A failed read still advances at, so this loop ends even on bad data.
                    const std::size_t stop = std::min(end, at + h.count);
                    while (at < stop && values.size() < 4096)
                        if (auto v = forward_number(rec, at, end))
                            values.push_back(*v);
                        else
                            broken = true;
                } else {
                    // The count is of groups, each of per_entry numbers: a count of 2 with
                    // per_entry 3 reads six.
                    for (std::uint32_t k = 0; k < std::uint32_t(h.count) * h.per_entry && k < 4096; ++k)
                        if (auto v = forward_number(rec, at, end))
                            values.push_back(*v);
                        else {
                            broken = true;
                            break;
                        }
                }
            }
            // An entry with an unreadable number is dropped whole, so callers do not see one with
            // part of its values.
            if (!broken) out.entries.push_back(std::move(entry));
        }
    }
    return out;
}

}  // namespace crengine_shim::mobi
