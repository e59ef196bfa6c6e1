// The fonts folder of the engine and the choice of faces offered.
#include "fonts/fonts.h"

#include <algorithm>
#include <system_error>

#include "orvell_platform/error.h"
#include "orvell_platform/text.h"

namespace velmar_reader::fonts {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;

// The order here is the order in which present, and so the font list, gives the families. A key
// must be in lower case, because present compares it with lowered file names.
const std::array<Family, 10> KNOWN = {{
    {"sourceserif4", "Source Serif 4"},
    {"cabin", "Cabin"},
    {"zillaslab", "Zilla Slab"},
    {"gelasio", "Gelasio"},
    {"crimsonpro", "Crimson Pro"},
    {"literata", "Literata"},
    {"notoserif", "Noto Serif"},
    {"freeserif", "FreeSerif"},
    {"notosans", "Noto Sans"},
    {"droidsansmono", "Droid Sans Mono"},
}};

// Each entry is compared whole with the family names in KNOWN, so one that is spelled differently
// there would never be picked.
const std::array<std::string_view, 10> PREFERRED = {
    "Gelasio",    "Literata",  "Source Serif 4", "Crimson Pro", "Zilla Slab",
    "Noto Serif", "FreeSerif", "Cabin",          "Noto Sans",   "Droid Sans Mono",
};

namespace {

// Changes only A to Z and leaves bytes from 0x80 up alone, so the result does not hang on the
// locale and UTF-8 names stay intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ends_in_any(std::string_view name, std::initializer_list<std::string_view> endings) {
    if (name.size() < 4) return false;
    const std::string lower = ascii_lower(name);
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return lower.ends_with(e); });
}

// The entries of one folder as (name, is a folder by its own type).
// Entries that cannot be read are passed over.
std::expected<std::vector<std::pair<std::string, bool>>, std::error_code> list(const fs::path& dir) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(ec);
    std::vector<std::pair<std::string, bool>> out;
    // An error part way through ends the listing, and what was gathered so far still counts as a
    // success. Only a folder that cannot be opened gives an error.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code st_ec;
        // The entry's own type is asked for, not that of a link's target, so a link to a folder is
        // listed as a file and walk does not go into it.
        const fs::file_status st = it->symlink_status(st_ec);
        if (st_ec) continue;
        out.emplace_back(it->path().filename().string(), fs::is_directory(st));
    }
    return out;
}

}  // namespace

bool is_font_file(std::string_view name) { return ends_in_any(name, {".ttf", ".ttc", ".otf", ".pfa", ".pfb"}); }

// Leaves out the .pfa and .pfb endings that is_font_file accepts, since family_at reads only
// TrueType and OpenType data.
bool is_card_font_file(std::string_view name) { return ends_in_any(name, {".ttf", ".otf", ".ttc"}); }

orvell_platform::Result<std::vector<std::string>> walk(const fs::path& dir) {
    auto top = list(dir);
    if (!top) {
        return fail(ErrorKind::Other, "cannot read the font directory " +
                                          orvell_platform::text::lossy_utf8(dir.string()) + ": " +
                                          orvell_platform::os_error_text(top.error().value()));
    }
    std::vector<std::string> names;
    std::vector<std::string> folders;
    // Folder names keep their raw bytes, because they are joined to the path again below; only the
    // names handed out are made valid UTF-8.
    for (auto& [name, is_dir] : *top) {
        if (is_dir)
            folders.push_back(name);
        else
            names.push_back(orvell_platform::text::lossy_utf8(name));
    }
    for (const std::string& folder : folders) {
        if (folder == "fallback") continue;
        auto inner = list(dir / folder);
        // A subfolder that cannot be read is passed over, while an unreadable top folder fails the
        // whole walk.
        if (!inner) continue;
        for (auto& [name, is_dir] : *inner)
            if (!is_dir) names.push_back(orvell_platform::text::lossy_utf8(name));
    }
    return names;
}

// The views returned point at the names in KNOWN, not into the argument, so they outlive it.
// "NotoSans-Bold.ttf" is lowered to "notosans-bold.ttf", starts with "notosans" and gives "Noto
// Sans", once however many files match.
std::vector<std::string_view> present(const std::vector<std::string>& names) {
    std::vector<std::string> kept;
    for (const std::string& n : names) {
        if (is_font_file(n)) kept.push_back(ascii_lower(n));
    }
    std::vector<std::string_view> out;
    for (const Family& f : KNOWN) {
        if (std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return k.starts_with(f.key); }))
            out.push_back(f.name);
    }
    return out;
}

std::vector<std::string> offered(const std::vector<std::string>& names, const std::vector<CardFamily>& card) {
    std::vector<std::string> out;
    for (std::string_view f : present(names)) out.emplace_back(f);
    for (const CardFamily& c : card) {
        if (std::find(out.begin(), out.end(), c.name) == out.end()) out.push_back(c.name);
    }
    return out;
}

// Georgia on the card wins over everything. Next comes the order of PREFERRED, not that of KNOWN:
// with Cabin and Literata present the answer is Literata. The card's first family is the last
// resort.
std::optional<std::string> pick_offered(const std::vector<std::string>& names, const std::vector<CardFamily>& card) {
    for (const CardFamily& c : card)
        if (c.name == "Georgia") return c.name;
    const std::vector<std::string_view> here = present(names);
    for (std::string_view p : PREFERRED)
        if (std::find(here.begin(), here.end(), p) != here.end()) return std::string(p);
    if (!card.empty()) return card.front().name;
    return std::nullopt;
}

}  // namespace velmar_reader::fonts
