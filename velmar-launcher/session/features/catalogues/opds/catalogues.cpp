/*
 * Turns the catalogue list into tab-separated text and back, and judges the addresses a catalogue
 * may have. Loading cuts the file into lines, unescapes the two fields of each and then replaces
 * or drops outdated addresses; saving writes the header and the list with the matching escapes.
 * The two escaping functions must therefore stay inverses of each other, or a saved name or
 * address would come back changed. No state is kept between calls: the list belongs to the caller,
 * and an address brought up to date on loading reaches the file with the next save.
 */
#include "features/catalogues/opds/catalogues.h"

#include <cctype>

#include "velmar_launcher/log.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "features/catalogues/opds/feed.h"

namespace velmar_launcher::opds {

// Each line begins with "#", which load_catalogues skips, and the last ends with a newline, so the
// first catalogue starts a line of its own.
const std::string_view catalogues_header =
    "# velmar-linux launcher: the catalogues Get books offers.\n"
    "#\n"
    "# One line a catalogue, tab separated:\n"
    "#\n"
    "#   name  url\n"
    "#\n"
    "# A tab, a newline or a backslash inside a field is written \\t, \\n and \\\\.\n"
    "#\n"
    "# Safe to delete: this file comes back with the catalogues the device ships.\n"
    "# Safe to edit with the launcher stopped; it is written whole, so an edit made\n"
    "# while it is running would go with the next save.\n";

namespace {

constexpr std::string_view kStandardEbooks = "https://standardebooks.org/feeds/opds/all?query=the&per-page=48";
constexpr std::string_view kGutenberg = "https://www.gutenberg.org/ebooks.opds/?format=opds";

// Saved addresses of earlier releases: what each becomes, or nothing when
// the catalogue is gone.
struct Moved {
    // Compared whole and case-sensitively with the unescaped address, so a longer address that
    // merely begins like this one is left alone.
    std::string_view old_url;
    std::optional<std::string_view> new_url;
};
// No new address here is also an old one, so one pass is enough and a list already brought up to
// date is not changed again.
constexpr Moved moved[] = {
    {"https://standardebooks.org/feeds/opds", kStandardEbooks},
    {"https://standardebooks.org/feeds/opds/all?query=", kStandardEbooks},
    {"https://m.gutenberg.org/ebooks.opds/?format=opds", kGutenberg},
    {"https://catalog.feedbooks.com/catalog/public_domain.atom", std::nullopt},
};

void opds_say(const std::string& text) { say("opds: " + text); }

}  // namespace

std::vector<Catalogue> default_catalogues() {
    return {
        {"Standard Ebooks", std::string(kStandardEbooks)},
        {"Project Gutenberg", std::string(kGutenberg)},
        {"elejandria.com", "https://www.elejandria.com/catalogo.atom"},
        {"Gallica", "https://gallica.bnf.fr/opds"},
    };
}

std::string escape_field(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            // A carriage return needs its escape because loading strips bare ones from the end of
            // a line, which would shorten an address that ends in one.
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reads left to right and takes a backslash together with the character after it. The three
// characters \\n thus give a backslash and the letter n, not a newline.
std::string unescape_field(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lone backslash at the very end has no partner and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char n = text[i + 1];
        switch (n) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            // An unknown escape keeps both characters, so a hand-written \x stays \x.
            default:
                out += '\\';
                out += n;
        }
        ++i;
    }
    return out;
}

std::vector<Catalogue> load_catalogues(const std::filesystem::path& data) {
    auto path = data / "catalogues.tab";
    auto text = orvell_platform::files::read_whole(path, 1u << 20);
    if (!text) {
        // A missing file is the normal first start and is not logged; other failures, after which
        // the shipped list also stands in, are.
        if (text.error().kind != orvell_platform::ErrorKind::NotFound)
            opds_say("cannot read " + path.string() + ": " + text.error().text() +
                     ". The catalogues this device ships with are offered instead.");
        return default_catalogues();
    }
    // From here on the file counts as read: one with only comments in it gives an empty list, not
    // the shipped one.
    std::vector<Catalogue> list;
    std::size_t n = 0, start = 0;
    const std::string& t = *text;
    while (start <= t.size()) {
        std::size_t end = t.find('\n', start);
        bool last = end == std::string::npos;
        std::string_view line(t.data() + start, (last ? t.size() : end) - start);
        // One past the end stops the loop after a last line without a newline.
        start = last ? t.size() + 1 : end + 1;
        // Text that ends in a newline leaves an empty piece behind it, which is no line and is not
        // counted.
        if (last && line.empty()) break;
        // Counted before comments and blank lines are skipped, so the number logged is the one a
        // text editor shows.
        ++n;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (orvell_platform::text::trim(line).empty() || line.starts_with("#")) continue;
        // The first tab divides the fields, since a tab inside a saved name is written as an
        // escape. Later tabs stay in the address.
        auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            opds_say("catalogues.tab line " + std::to_string(n) + " has no tab in it, so it names no catalogue");
            continue;
        }
        Catalogue c{unescape_field(line.substr(0, tab)), unescape_field(line.substr(tab + 1))};
        if (orvell_platform::text::trim(c.name).empty() || orvell_platform::text::trim(c.url).empty()) {
            opds_say("catalogues.tab line " + std::to_string(n) + " has an empty name or address");
            continue;
        }
        // Tested after the line has proved good, so comments and bad lines use up no place: with
        // eight taken, the ninth good line logs the notice and ends the reading.
        if (list.size() >= max_catalogues) {
            opds_say("catalogues.tab carries more than " + std::to_string(max_catalogues) +
                     " catalogues; the rest are not offered");
            break;
        }
        list.push_back(std::move(c));
    }
    std::size_t updated = 0;
    for (auto it = list.begin(); it != list.end();) {
        bool removed = false;
        for (const Moved& m : moved) {
            if (it->url != m.old_url) continue;
            ++updated;
            if (m.new_url)
                it->url = std::string(*m.new_url);
            else
                removed = true;
            break;
        }
        // erase returns the element after the removed one, so the iterator must not be advanced
        // again in that case.
        it = removed ? list.erase(it) : it + 1;
    }
    if (updated > 0)
        opds_say(std::to_string(updated) +
                 " saved catalogue address(es) were from before 7 September 2026 and are brought up to date (Standard "
                 "Ebooks searches, Gutenberg's main address, Feedbooks gone)");
    return list;
}

std::optional<std::string> save_catalogues(const std::filesystem::path& data, const std::vector<Catalogue>& list) {
    if (auto made = orvell_platform::files::make_dirs(data, 0777); !made)
        return "cannot make " + data.string() + ": " + made.error().text();
    std::string text(catalogues_header);
    for (const Catalogue& c : list) text += escape_field(c.name) + "\t" + escape_field(c.url) + "\n";
    auto path = data / "catalogues.tab";
    // Starts as Temporary so that a failure before the rename is reported against the ".new" file;
    // only a failed rename names the final path.
    orvell_platform::files::WriteStep step = orvell_platform::files::WriteStep::Temporary;
    auto written = orvell_platform::files::write_whole(path, text, {}, &step);
    if (!written) {
        if (step == orvell_platform::files::WriteStep::Rename)
            return "cannot put " + path.string() + " in place: " + written.error().text();
        return "cannot write " + path.string() + ".new: " + written.error().text();
    }
    return std::nullopt;
}

std::optional<std::string> check_address(std::string_view text) {
    std::string t(orvell_platform::text::trim(text));
    if (t.empty()) return "A catalogue needs an address.";
    std::string lower = t;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!lower.starts_with("https://") && !lower.starts_with("http://"))
        return t + " is not an address this device can fetch. A catalogue's address begins https:// or http://.";
    if (host_of(t).empty()) return t + " names no host, so there is nowhere to ask.";
    return std::nullopt;
}

std::string catalogue_name_for(std::string_view address) {
    std::string host = host_of(address);
    if (host.empty()) return std::string(orvell_platform::text::trim(address));
    std::string_view h = host;
    while (h.starts_with("www.")) h.remove_prefix(4);
    return std::string(h);
}

}  // namespace velmar_launcher::opds
