#include "logical_order.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

bool right_to_left(int c) {
    const UCharDirection d = u_charDirection(UChar32(c));
    return d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
}

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

struct Row {
    float top, bottom;
    std::vector<mu_char> glyphs;
    float middle() const { return (top + bottom) / 2; }
};

// The row's glyphs, left to right with a space wherever the writer drew
// one (its font's space glyph, however narrow) or the glyphs leave a gap of
// more than a fifth of their height (the writer placed each word apart and
// wrote no space), in logical order.
std::vector<mu_char> read_row(Row& row) {
    std::stable_sort(row.glyphs.begin(), row.glyphs.end(),
                     [](const mu_char& a, const mu_char& b) { return a.x0 < b.x0; });
    std::vector<mu_char> seen;
    seen.reserve(row.glyphs.size() * 2);
    for (const mu_char& g : row.glyphs) {
        if (blank(g.c)) {
            if (!seen.empty() && !blank(seen.back().c)) seen.push_back({' ', g.x0, g.y0, g.x1, g.y1});
            continue;
        }
        if (!seen.empty()) {
            const mu_char& last = seen.back();
            const float height = std::max(g.y1 - g.y0, last.y1 - last.y0);
            if (g.x0 - last.x1 > height / 5 && !blank(last.c)) seen.push_back({' ', last.x1, last.y0, g.x0, last.y1});
        }
        seen.push_back(g);
    }
    while (!seen.empty() && blank(seen.back().c)) seen.pop_back();
    // The row's direction by its strong characters, most of them.
    int rtl = 0, ltr = 0;
    std::vector<UChar> units;
    std::vector<int> glyph_of;  // the glyph of each unit
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const UChar32 c = UChar32(seen[k].c);
        const UCharDirection d = u_charDirection(c);
        rtl += d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
        ltr += d == U_LEFT_TO_RIGHT;
        UChar pair[2];
        int n = 0;
        U16_APPEND_UNSAFE(pair, n, (c >= 0 && c <= 0x10FFFF && !U_IS_SURROGATE(c)) ? c : 0xFFFD);
        for (int u = 0; u < n; ++u) {
            units.push_back(pair[u]);
            glyph_of.push_back(int(k));
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(int32_t(units.size()), 0, &status);
    std::vector<int32_t> map(units.size());
    if (U_SUCCESS(status)) {
        ubidi_setReorderingMode(bidi, UBIDI_REORDER_INVERSE_NUMBERS_AS_L);
        ubidi_setPara(bidi, units.data(), int32_t(units.size()), rtl >= ltr ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
        if (U_SUCCESS(status) && ubidi_getLength(bidi) == int32_t(units.size()))
            ubidi_getVisualMap(bidi, map.data(), &status);
    }
    if (bidi) ubidi_close(bidi);
    if (U_FAILURE(status)) return seen;
    std::vector<mu_char> out;
    out.reserve(seen.size());
    std::vector<bool> taken(seen.size(), false);
    for (int32_t from : map) {
        if (from < 0 || std::size_t(from) >= glyph_of.size()) continue;
        const int k = glyph_of[std::size_t(from)];
        if (taken[std::size_t(k)]) continue;  // a pair's second unit
        taken[std::size_t(k)] = true;
        out.push_back(seen[std::size_t(k)]);
    }
    return out;
}

}  // namespace

extern "C" int mu_logical_order(mu_char* chars, int count, int with_breaks, int room) {
    try {
        bool any = false;
        for (int k = 0; k < count && !any; ++k) any = right_to_left(chars[k].c);
        if (!any) return count;
        // Rows by the glyphs' middles: a glyph joins the row whose middle
        // lies within half a height of its own.
        std::vector<Row> rows;
        for (int k = 0; k < count; ++k) {
            const mu_char& g = chars[k];
            // A space glyph stands in its row where it was drawn; the line
            // and block ends MuPDF adds stand nowhere.
            const bool space = (g.c == ' ' || g.c == 0xA0) && g.x1 > g.x0;
            if ((blank(g.c) && !space) || g.c == 0x2029) continue;
            const float middle = (g.y0 + g.y1) / 2, height = g.y1 - g.y0;
            Row* into = nullptr;
            for (Row& r : rows)
                if (std::fabs(r.middle() - middle) <= std::max(height, r.bottom - r.top) / 2) {
                    into = &r;
                    break;
                }
            if (!into) {
                rows.push_back({g.y0, g.y1, {}});
                into = &rows.back();
            }
            into->top = std::min(into->top, g.y0);
            into->bottom = std::max(into->bottom, g.y1);
            into->glyphs.push_back(g);
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.middle() < b.middle(); });
        std::vector<mu_char> out;
        for (Row& r : rows) {
            for (const mu_char& g : read_row(r))
                if (with_breaks || !blank(g.c)) out.push_back(g);
            if (with_breaks) out.push_back({'\n', 0, 0, 0, 0});
        }
        if (int(out.size()) > room) return count;
        std::copy(out.begin(), out.end(), chars);
        return int(out.size());
    } catch (...) {
        return count;  // as MuPDF gave them
    }
}
