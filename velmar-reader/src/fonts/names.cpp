// The reader's own parser of a font's name table: just enough of the
// TrueType / OpenType layout to find the family name of each face.
#include <algorithm>
#include <cstdio>

#include "fonts/fonts.h"
#include "orvell_platform/text.h"

namespace velmar_reader::fonts {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

using Bytes = std::string_view;

// Every read goes through these: false when [at, at + n) is not wholly
// inside the file (overflow included).
bool inside(Bytes b, std::uint64_t at, std::uint64_t n) { return at <= b.size() && n <= b.size() - at; }

// Joins two bytes with the high one first. There is no range check here, so the caller must have
// shown with inside that both bytes exist. The casts to unsigned char keep bytes from 0x80 up from
// being sign-extended.
std::uint16_t u16(Bytes b, std::uint64_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) | static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t u32(Bytes b, std::uint64_t at) { return (static_cast<std::uint32_t>(u16(b, at)) << 16) | u16(b, at + 2); }

}  // namespace

// Refuses the whole string at an odd length or an unpaired surrogate instead of putting in a
// replacement, so family_at passes over that record and can take another.
std::optional<std::string> utf16be(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = u16(bytes, i);
        // A low surrogate is valid only as the second half of a pair, and the branch below
        // consumes those, so one met here stands alone.
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 4 > bytes.size()) return std::nullopt;
            const char32_t low = u16(bytes, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // i then skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        orvell_platform::text::append_utf8(out, c);
    }
    return out;
}

std::optional<std::string> mac_roman(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return std::nullopt;
    return std::string(bytes);
}

// Finds the name table through the table directory at o, then scores each usable family record and
// keeps the best. Damaged or undecodable records are skipped, so one bad record does not cost the
// font its name.
orvell_platform::Result<std::string> family_at(std::string_view b, std::uint64_t o) {
    const auto err = [](std::string s) { return fail(ErrorKind::InvalidData, std::move(s)); };
    if (!inside(b, o, 4)) return err("the file is too short to be a font");
    const std::uint32_t tag = u32(b, o);
    if (tag != 0x00010000u && tag != 0x4F54544Fu /* OTTO */ && tag != 0x74727565u /* true */) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08x", tag);
        return err(std::string("its first four bytes are ") + hex + ", which is not a font this reader can read");
    }
    if (!inside(b, o, 6)) return err("it has no table directory");
    const std::uint16_t tables = u16(b, o + 4);

    std::optional<std::pair<std::uint64_t, std::uint64_t>> name_table;  // offset, length
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::uint64_t rec = o + 12 + 16ull * i;
        if (!inside(b, rec, 16)) break;
        if (b.substr(rec, 4) == "name") {
            // The offset counts from the start of the file, not from o, which is why the faces of
            // a collection can be read with the same code.
            name_table = {{u32(b, rec + 8), u32(b, rec + 12)}};
            break;
        }
    }
    if (!name_table) return err("it carries no name table");
    const auto [t, length] = *name_table;
    // The length must be at least 6 as well, because the count and the storage offset are read
    // from the table's first six bytes.
    if (!inside(b, t, length) || !inside(b, t, 6) || length < 6) return err("its name table is outside the file");

    const std::uint16_t count = u16(b, t + 2);
    if (count == 0) return err("its name table names no family");
    const std::uint64_t storage = t + u16(b, t + 4);

    std::optional<std::string> best;
    int best_score = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t rec = t + 6 + 12ull * i;
        if (!inside(b, rec, 12)) break;
        const std::uint16_t platform = u16(b, rec), encoding = u16(b, rec + 2), id = u16(b, rec + 6);
        const std::uint16_t len = u16(b, rec + 8), off = u16(b, rec + 10);
        // Name 1 is the plain family name and name 16 the typographic one; records with other ids
        // are of no use here.
        if (id != 1 && id != 16) continue;
        if (!inside(b, storage + off, len)) continue;
        const std::string_view raw = b.substr(storage + off, len);
        std::optional<std::string> text;
        int score = 0;
        if (platform == 3 || platform == 0) {
            text = utf16be(raw);
            score = platform == 3 ? 3 : 2;
        } else if (platform == 1 && encoding == 0) {
            text = mac_roman(raw);
            score = 1;
        }
        if (!text) continue;
        // A control character in a name (a newline, a tab) would end the
        // manifest's line or field early; each one counts as a blank.
        for (std::size_t k = 0; k < text->size();) {
            const std::size_t at = k;
            const char32_t c = orvell_platform::text::decode_utf8(*text, k);
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                text->replace(at, k - at, " ");
                // A control character from 0x80 up takes two bytes in UTF-8 and the blank only
                // one, so the scan goes on right behind the blank and not at the old k.
                k = at + 1;
            }
        }
        const std::string collapsed = orvell_platform::text::collapse_spaces(*text);
        const std::string_view trimmed = orvell_platform::text::trim(collapsed);
        if (trimmed.empty()) continue;
        // The bonus lifts any name 16 above any name 1: the weakest name 16 scores 1 + 4 = 5, the
        // strongest name 1 scores 3. On equal scores the earlier record stays.
        if (id == 16) score += 4;
        if (!best || score > best_score) {
            best = std::string(trimmed);
            best_score = score;
        }
    }
    if (!best) return err("its name table names no family");
    return *best;
}

// A file without the "ttcf" tag is read as a single font at offset 0. In a collection a face that
// fails is passed over as long as another gives a name; if none does, the last failure is
// reported.
orvell_platform::Result<std::vector<std::string>> families_in(std::string_view b) {
    if (b.size() < 4) return fail(ErrorKind::InvalidData, "the file is too short to be a font");
    if (b.substr(0, 4) != "ttcf") {
        auto one = family_at(b, 0);
        if (!one) return std::unexpected(one.error());
        return std::vector<std::string>{*one};
    }
    if (b.size() < 12) return fail(ErrorKind::InvalidData, "its collection header is truncated");
    const std::uint32_t count = u32(b, 8);
    if (count == 0) return fail(ErrorKind::InvalidData, "it is a collection with no font in it");
    std::vector<std::string> names;
    std::optional<std::string> failure;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = 12 + 4ull * i;
        // The count comes from the file, so each offset is checked before it is read. A 16-byte
        // file that claims 3 fonts has room for one offset, and fails with "stops after 1" even if
        // that face had a name.
        if (!inside(b, at, 4)) {
            return fail(ErrorKind::InvalidData,
                        "it says it holds " + std::to_string(count) + " fonts and stops after " + std::to_string(i));
        }
        auto one = family_at(b, u32(b, at));
        if (!one) {
            failure = one.error().text() + " (face " + std::to_string(i) + " of the collection)";
            continue;
        }
        // Faces of one family, such as regular and bold, add its name once, in the order first
        // met.
        if (std::find(names.begin(), names.end(), *one) == names.end()) names.push_back(std::move(*one));
    }
    if (names.empty()) return fail(ErrorKind::InvalidData, failure.value_or("its name table names no family"));
    return names;
}

}  // namespace velmar_reader::fonts
