#include "view/outside.h"

#include "orvell_platform/visible.h"

namespace velmar_reader::view {

namespace {

// The bytes of the first `most` characters of valid UTF-8, or none when the
// text is no longer than that.
std::size_t cut_at(std::string_view s, std::size_t most) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == most) return i;
        ++chars;
    }
    return std::string_view::npos;
}

}  // namespace

std::string outside(std::string_view text, std::size_t most, bool lines) {
    std::string shown;
    if (lines) {
        // Each line on its own, so the breaks between them stay breaks.
        for (std::size_t at = 0; at <= text.size();) {
            const std::size_t lf = text.find('\n', at);
            std::string line(text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at));
            // A line's own white space is space: a Windows line end goes,
            // a tab is a space.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            for (char& c : line)
                if (c == '\t') c = ' ';
            shown += orvell_platform::text::reveal_hidden(line);
            if (lf == std::string_view::npos) break;
            shown += '\n';
            at = lf + 1;
        }
    } else {
        shown = orvell_platform::text::reveal_hidden(text);
    }
    if (most == 0) return shown;
    // A cut leaves room for the ellipsis within the limit.
    if (const std::size_t cut = cut_at(shown, most); cut != std::string_view::npos) {
        const std::size_t keep = cut_at(shown, most - 1);
        shown.resize(keep);
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();
        shown += "\u2026";
    }
    return shown;
}

}  // namespace velmar_reader::view
