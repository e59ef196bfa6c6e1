// Type scaling of tables too wide for the page. MuPDF lays a table out with
// columns at least as wide as their longest words and lets a wider table
// run off the page; the engine's own layout shrinks such a table's type
// first. The shim measures each table of our model (its columns' longest
// words and whole cell texts at the book's base size) and applies the same
// stepwise search for a scale: the table then carries that scale as its font
// size in the prepared copy. A table that does not fit even at the smallest
// type is left to wrap within its columns, with a warning.
#include "tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "xml.h"

namespace crengine_shim {

namespace {

struct Columns {
    std::vector<double> min_chars, pref_chars;  // per column, in characters
    bool automatic = true;
};

bool has_width(const DomNode& n) {
    if (n.attr("width")) return true;
    const std::string* style = n.attr("style");
    if (!style) return false;
    std::string s;
    for (char c : *style)
        if (c != ' ') s += char(std::tolower(static_cast<unsigned char>(c)));
    return s.find("width:") != std::string::npos && s.find("-width:") == std::string::npos;
}

void cell_measure(const ChapterDom& dom, std::uint32_t cell, double& longest, double& total) {
    std::u32string text = element_text(dom, cell, U' ');
    double word = 0;
    longest = 0;
    total = 0;
    for (char32_t c : text) {
        if (is_space_char(c)) {
            longest = std::max(longest, word);
            word = 0;
            total += 1;
            continue;
        }
        if (c == 0xAD) continue;
        word += 1;
        total += 1;
    }
    longest = std::max(longest, word);
}

void collect(const ChapterDom& dom, std::uint32_t table, Columns& cols) {
    std::vector<std::uint32_t> walk(dom.nodes[table].children.rbegin(), dom.nodes[table].children.rend());
    while (!walk.empty()) {
        std::uint32_t id = walk.back();
        walk.pop_back();
        const DomNode& n = dom.nodes[id];
        if (!n.element || n.hidden) continue;
        if (n.name == "col" && has_width(n)) cols.automatic = false;
        if (n.name == "tr") {
            std::size_t k = 0;
            for (auto c : n.children) {
                const DomNode& cell = dom.nodes[c];
                if (!cell.element || (cell.name != "td" && cell.name != "th")) continue;
                if (has_width(cell)) cols.automatic = false;
                std::size_t span = 1;
                if (const std::string* cs = cell.attr("colspan"))
                    span = std::clamp<std::size_t>(std::size_t(std::atoi(cs->c_str())), 1, 100);
                double longest = 0, total = 0;
                cell_measure(dom, c, longest, total);
                if (cols.min_chars.size() < k + span) {
                    cols.min_chars.resize(k + span, 0);
                    cols.pref_chars.resize(k + span, 0);
                }
                if (span == 1) {
                    cols.min_chars[k] = std::max(cols.min_chars[k], longest);
                    cols.pref_chars[k] = std::max(cols.pref_chars[k], total);
                }
                k += span;
            }
            continue;
        }
        if (n.name == "table") continue;  // a table of its own
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) walk.push_back(*it);
    }
}

}  // namespace

std::vector<int> table_scales(const ChapterDom& dom, double available, double em) {
    std::vector<int> out;
    for (std::uint32_t id = 0; id < dom.nodes.size(); ++id) {
        const DomNode& n = dom.nodes[id];
        if (!n.element || n.name != "table") continue;
        // Tables inside tables take the scale of the one around them.
        bool nested = false;
        for (std::uint32_t p = n.parent; p != kNoNode && !nested; p = dom.nodes[p].parent)
            nested = dom.nodes[p].element && dom.nodes[p].name == "table";
        if (nested || n.hidden) {
            out.push_back(1024);
            continue;
        }
        Columns cols;
        collect(dom, id, cols);
        // Character widths follow the type; cell padding does not.
        auto widths = [&](int scale, double& mn, double& pref) {
            const double px = std::max(8.0, em * scale / 1024.0);
            const double cw = 0.5 * px, pad = 8.0;
            mn = pref = 0;
            for (std::size_t k = 0; k < cols.min_chars.size(); ++k) {
                mn += cols.min_chars[k] * cw + pad;
                pref += std::max(cols.min_chars[k], cols.pref_chars[k]) * cw + pad;
            }
        };
        int c = 1024, floor_auto = -1;
        bool fallback = false;
        for (int i = 0;; ++i) {
            double mn = 0, pref = 0;
            widths(c, mn, pref);
            double target;
            int floor;
            if (cols.automatic && available >= mn) {
                target = pref;
                if (floor_auto < 0) floor_auto = 2 * c <= 2 ? 1 : 2 * c / 3;
                floor = floor_auto;
            } else {
                target = mn;
                floor = 1;
            }
            if (available >= target) break;
            if (c <= floor || available <= 0 || i > 15) {
                fallback = available < mn;
                break;
            }
            int next = int(std::int64_t(c) * std::int64_t(available) / std::max<std::int64_t>(1, std::int64_t(target)));
            if (next >= c) next = c - 1;
            if (i == 15 || next < floor) next = floor;
            c = next;
        }
        out.push_back(fallback ? -c : c);
    }
    return out;
}

std::string scale_tables(const std::string& chapter, const std::vector<int>& scales, double em) {
    if (std::all_of(scales.begin(), scales.end(), [](int s) { return std::abs(s) >= 1024; })) return chapter;
    std::string out;
    std::size_t copied = 0, index = 0;
    bool in_body = false;
    xml::Scanner s(chapter);
    xml::Token t;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        auto n = xml::local_name(t.name);
        if (n == "body") in_body = true;
        if (!in_body || n != "table") continue;
        const std::size_t k = index++;
        if (k >= scales.size() || std::abs(scales[k]) >= 1024) continue;
        // Type is never set below 8 pixels.
        const double pct = std::max(std::abs(scales[k]), int(8192.0 / std::max(1.0, em) + 0.999)) * 100.0 / 1024.0;
        char decl[64];
        std::snprintf(decl, sizeof decl, "font-size: %.1f%% !important;", pct);
        bool done = false;
        for (const auto& a : t.attrs)
            if (xml::local_name(a.name) == "style") {
                std::size_t end = std::size_t(a.value.data() + a.value.size() - chapter.data());
                out.append(chapter, copied, end - copied);
                out += std::string(a.value.empty() || a.value.back() == ';' ? "" : ";") + decl;
                copied = end;
                done = true;
                break;
            }
        if (!done) {
            out.append(chapter, copied, t.attr_insert - copied);
            out += std::string(" style=\"") + decl + "\"";
            copied = t.attr_insert;
        }
    }
    out.append(chapter, copied, std::string::npos);
    return out;
}

}  // namespace crengine_shim
