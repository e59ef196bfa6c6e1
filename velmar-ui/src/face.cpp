/*
 * Reads and writes two formats: 8-bit binary PGM pictures held as Grey, and key=value text held as
 * Facts. read_pgm pulls the four header words through one Tokens, whose position then tells where
 * the pixels begin, and checks the byte count before copying. Facts::parse skips lines and keys it
 * does not know, while render_as flattens each text value so that it stays on one line.
 */
#include "velmar_ui/face.h"

#include <algorithm>

#include "decimal_text.h"
#include "velmar_ui/readerface.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::face {
namespace {

namespace text = orvell_platform::text;

constexpr std::string_view header_ends = "the header ends before it says what it is";

// Separators of the PGM header; a vertical tab is not one.
bool is_separator(unsigned char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// A cursor over the header: `at` stays just past the last token, on its separator or at the end of
// the data, and read_pgm relies on that to find the pixels.
struct Tokens {
    std::string_view data;
    std::size_t at = 0;

    std::expected<std::string_view, std::string> next() {
        for (;;) {
            while (at < data.size() && is_separator(static_cast<unsigned char>(data[at]))) ++at;
            // A '#' opens a comment only where a token would begin; inside a token it is an
            // ordinary character. After a comment the loop goes round again, since more separators
            // or another comment may follow.
            if (at < data.size() && data[at] == '#') {
                std::size_t nl = data.find('\n', at);
                if (nl == std::string_view::npos) return std::unexpected(std::string(header_ends));
                at = nl + 1;
                continue;
            }
            break;
        }
        std::size_t start = at;
        while (at < data.size() && !is_separator(static_cast<unsigned char>(data[at]))) ++at;
        std::string_view token = data.substr(start, at - start);
        if (token.empty()) return std::unexpected(std::string(header_ends));
        if (!text::is_valid_utf8(token)) return std::unexpected(std::string("the header is not ASCII"));
        return token;
    }
};

}  // namespace

Grey Grey::paper(std::uint32_t width, std::uint32_t height) {
    Grey g;
    g.width = width;
    g.height = height;
    g.pixels.assign(static_cast<std::size_t>(width) * height, 255);
    return g;
}

std::string Grey::pgm() const {
    std::string out = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return out;
}

// With the header "P5 2 1 255" and one separator after it, the cursor stops at 10 and the pixels
// start at 11. Bytes past width times height are ignored.
std::expected<Grey, std::string> read_pgm(std::string_view bytes) {
    Tokens t{bytes};
    auto magic = t.next();
    if (!magic) return std::unexpected(magic.error());
    if (*magic != "P5") return std::unexpected("this is " + text::quoted(*magic) + " and not a binary PGM");
    std::uint32_t dims[3] = {};
    const char* bad[3] = {"the width is not a number", "the height is not a number", "the maxval is not a number"};
    for (int i = 0; i < 3; ++i) {
        auto tok = t.next();
        if (!tok) return std::unexpected(tok.error());
        auto n = detail::parse_u32(*tok);
        if (!n) return std::unexpected(std::string(bad[i]));
        dims[i] = *n;
    }
    auto [w, h, maxval] = dims;
    if (maxval != 255) return std::unexpected("the maxval is " + std::to_string(maxval) + " and only 255 is read here");
    if (w == 0 || h == 0) {
        return std::unexpected("a picture of " + std::to_string(w) + " by " + std::to_string(h) + " is not a picture");
    }
    // One separator byte after the maxval, then the pixels.
    std::size_t start = std::min(bytes.size(), t.at + 1);
    // In 64 bits, because 65536 by 65536 would wrap to 0 in 32 and pass the size check. The min
    // above keeps start within the data when it ends right at the maxval, so the subtraction below
    // cannot wrap.
    std::uint64_t need = static_cast<std::uint64_t>(w) * h;
    std::uint64_t available = bytes.size() - start;
    if (available < need) {
        return std::unexpected("the header says " + std::to_string(w) + " by " + std::to_string(h) + ", which is " +
                               std::to_string(need) + " bytes, and the file has " + std::to_string(available));
    }
    Grey g;
    g.width = w;
    g.height = h;
    auto first = reinterpret_cast<const std::uint8_t*>(bytes.data() + start);
    g.pixels.assign(first, first + need);
    return g;
}

Facts Facts::parse(std::string_view input) {
    Facts f;
    for (std::string_view raw : detail::lines_of(input)) {
        std::string_view line = text::trim(raw);
        if (line.empty() || line.front() == '#') continue;
        // Split at the first '=', so a later one belongs to the value. A repeated key overwrites
        // the earlier value.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = text::trim(line.substr(0, eq));
        std::string_view val = text::trim(line.substr(eq + 1));
        if (key == "path") f.path = val;
        else if (key == "title") f.title = val;
        else if (key == "author") f.author = val;
        else if (key == "digest") f.digest = val;
        else if (key == "percent") {
            if (auto n = detail::parse_u32(val)) {
                // A number above 100 is held at 100; text that is no number leaves the field as it
                // was.
                f.percent = std::min<std::uint32_t>(*n, 100);
            } else {
                orvell_platform_linux::log::say("velmar-launcher2: face: face.conf says percent=" + text::quoted(val) +
                                                ", which is not a number - the card says 0% read");
            }
        }
    }
    return f;
}

std::string Facts::render_as(std::string_view first_line) const {
    std::string out(first_line);
    out += "\n"
           "# Written by the reader when a book is opened and when it is closed.\n"
           "# percent is the whole number the reading view's progress bar draws.\n"
           "# digest names this book's sidecars, and says which book the cover\n"
           "# and the powered-off face beside them are of.\n";
    // Without flat() a title holding a newline could start a second line, which parse() would read
    // as another key.
    out += "path=" + readerface::flat(path) + "\n";
    out += "title=" + readerface::flat(title) + "\n";
    out += "author=" + readerface::flat(author) + "\n";
    out += "percent=" + std::to_string(std::min<std::uint32_t>(percent, 100)) + "\n";
    out += "digest=" + readerface::flat(digest) + "\n";
    return out;
}

}  // namespace velmar_ui::face
