// The font families a book's styles name (collect_families, book.h).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "book.h"
#include "hyphenate.h"
#include "loaders.h"

namespace crengine_shim {

void collect_families(std::string_view text, std::vector<std::string>& out) {
    auto add = [&](std::string name) {
        auto b = name.find_first_not_of(" \t\r\n\"'");
        auto e = name.find_last_not_of(" \t\r\n\"'");
        if (b == std::string::npos) return;
        name = lower(name.substr(b, e - b + 1));
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    };
    std::size_t p = 0;
    while ((p = text.find("font", p)) != std::string_view::npos) {
        std::size_t q = p + 4;
        bool shorthand = q < text.size() && (text[q] == ':' || text[q] == ' ');
        bool family = text.substr(q).starts_with("-family");
        if (family) q += 7;
        p = q;
        if (!shorthand && !family) continue;
        while (q < text.size() && (text[q] == ' ' || text[q] == '\t')) ++q;
        if (q >= text.size() || text[q] != ':') continue;
        // The value ends at ";", "}", "<", a line end, or a double quote
        // that closes a style attribute; a quote that begins a family name
        // runs to its mate.
        std::size_t end = q + 1;
        char prev = ':';
        while (end < text.size()) {
            char c = text[end];
            if ((c == '"' || c == '\'') && (prev == ':' || prev == ',')) {
                auto mate = text.find(c, end + 1);
                if (mate == std::string_view::npos) break;
                end = mate + 1;
                prev = c;
                continue;
            }
            if (c == ';' || c == '}' || c == '<' || c == '\n' || c == '"') break;
            if (c != ' ' && c != '\t') prev = c;
            ++end;
        }
        std::string_view value = text.substr(q + 1, end - q - 1);
        // The shorthand's family list follows its size; taking every
        // comma-separated piece's last words is enough to name a family.
        std::size_t start = 0;
        while (start <= value.size()) {
            auto comma = value.find(',', start);
            auto piece = value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            if (shorthand && !family && start == 0) {
                // "font: italic 12px/1.2 Georgia, serif": the family starts
                // after the size.
                auto quote = piece.find_first_of("\"'");
                if (quote != std::string_view::npos)
                    piece = piece.substr(quote);
                else if (auto sp = piece.find_last_of(' '); sp != std::string_view::npos)
                    piece = piece.substr(sp + 1);
            }
            add(std::string(piece));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        p = end;
    }
    // A script's punctuation that the stylesheet sets in that script's
    // face (set_marks_in_their_faces) is named as a family of its own, so
    // that the face is loaded only for a book that holds some.
    // One pass over the text: every mark's UTF-8 begins with 0xD8, 0xD9,
    // 0xE0, 0xE1 or 0xEF, which most text holds none or few of.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = bytes[i];
        if (b < 0xD8 || (b > 0xD9 && b != 0xE0 && b != 0xE1 && b != 0xEF)) continue;
        const std::string_view here = text.substr(i, 3);
        for (const MarkScript& m : kMarkScripts)
            for (const char* mark : m.marks)
                if (mark && here.starts_with(mark)) add(std::string(kMarkClassPrefix) + m.name);
    }
}

}  // namespace crengine_shim
