// The reader's settings from the environment, and the fonts manifest kept
// on the way (see fonts/fonts.h for the card scan itself).
#include "book/settings.h"

#include <cerrno>
#include <system_error>

#include "fonts/fonts.h"
#include "orvell_platform/env.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "say.h"
#include "orvell_records/store.h"

namespace velmar_reader::book {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;
namespace text = orvell_platform::text;

namespace {

// A path variable: unset or empty gives the default.
fs::path path_or(const char* name, const char* fallback) {
    auto v = orvell_platform::env::bytes(name);
    if (!v || v->empty()) return fs::path(fallback);
    return fs::path(*v);
}

// A path need not be valid UTF-8, so it is converted before it goes into a sentence.
std::string shown(const fs::path& p) { return text::lossy_utf8(p.string()); }

// The manifest as text: missing, unreadable or not UTF-8 all count as empty.
std::string read_manifest_text(const fs::path& path) {
    auto bytes = orvell_platform::files::read_whole(path, 16u << 20);
    if (!bytes || !text::is_valid_utf8(*bytes)) return {};
    return std::move(*bytes);
}

// A number variable: none when unset (or not text); an error sentence when
// it is not a number or is 0.
orvell_platform::Result<std::optional<std::uint32_t>> number_var(const char* name, std::string_view what,
                                                                 std::string_view zero_is_not) {
    auto v = orvell_platform::env::text(name);
    // This is a success that holds none, not an error: callers test the Result first and the
    // optional inside it afterwards.
    if (!v) return std::nullopt;
    auto n = env_number(*v);
    if (!n)
        return fail(ErrorKind::InvalidData,
                    std::string(name) + " is " + text::quoted(*v) + ", which is not a number of " + std::string(what));
    if (*n == 0)
        return fail(ErrorKind::InvalidData, std::string(name) + " is 0, which is not " + std::string(zero_is_not));
    return n;
}

}  // namespace

std::optional<std::uint32_t> env_number(std::string_view value) {
    return orvell_platform::number::parse_unsigned<std::uint32_t>(text::trim(value));
}

fs::path manifest_path() { return orvell_records::store::state_dir() / "fonts.manifest"; }

fs::path conf_path() { return orvell_records::store::data_dir() / "reader.conf"; }

orvell_platform::Result<velmar_ui::conf::Conf> load_conf() {
    const fs::path path = conf_path();
    auto text = orvell_platform::files::read_whole(path, 1u << 20);
    if (text) return velmar_ui::conf::Conf::parse(*text);
    // Only a file that does not exist gives the defaults. Any other failure, such as a refused
    // permission, is returned, so that existing settings are not silently replaced by the shipping
    // ones.
    if (text.error().os_code == ENOENT) return velmar_ui::conf::Conf{};
    return fail(ErrorKind::InvalidData, "cannot read " + shown(path) + ": " + text.error().text());
}

// Works in order: folders from the environment, the engine's fonts, the card's fonts, the fallback
// face, then the two numbers. The manifest is written before the fallback face and the numbers are
// checked, so a run that ends in an error there still leaves the new manifest behind.
orvell_platform::Result<Settings> Settings::read(std::uint32_t width, std::uint32_t height) {
    Settings s;
    s.fonts = path_or("VELMAR_READER_FONTS", "/usr/share/fonts/reader");
    s.data = path_or("VELMAR_READER_DATA", VELMAR_READER_DEFAULT_DATA);
    // Exactly "1" turns the cache off; unset, empty, "0" or "yes" all leave it on.
    if (orvell_platform::env::bytes("VELMAR_READER_NO_CACHE") != std::optional<std::string>("1")) {
        s.cache = orvell_records::store::doc_cache_dir(orvell_records::store::state_dir());
    }

    // A failed walk of the engine's own fonts folder ends the read, while trouble with single
    // files on the card only gives warnings below.
    auto walked = fonts::walk(s.fonts);
    if (!walked) return std::unexpected(walked.error());

    s.card = path_or("VELMAR_READER_CARD_FONTS", (std::string(orvell_platform::kCardRoot) + "/fonts").c_str());
    // The session's Books folder when it says so; else the reMarkable's
    // under its install root, or the card (the Kobo's books are on it).
    const auto root = orvell_platform::remarkable_root();
    // The temporary path lives until the end of this statement and path_or copies the characters
    // into its own path, so the pointer stays valid for as long as it is used.
    s.books = path_or("VELMAR_READER_BOOKS", root ? (*root / "books").c_str() : orvell_platform::kCardRoot.data());
    const fs::path manifest = manifest_path();
    // The old text serves twice: the scan takes it as what is already remembered, and the
    // comparison below uses it to decide whether to write.
    const std::string before = read_manifest_text(manifest);
    fonts::CardScan scan = fonts::scan_card(s.card, before);
    for (const std::string& w : scan.warnings) {
        say(w + ". That file is not offered as a face; every other font on the card is unaffected.");
    }
    // Quiet only when there are no card families and no earlier manifest. If the card's fonts are
    // gone but the manifest still has text, the line is logged with 0 families.
    if (!(scan.families.empty() && before.empty())) {
        say(std::to_string(scan.families.size()) + " family(ies) on the card under " + shown(s.card) + ", " +
            std::to_string(scan.opened) + " file(s) opened and " + std::to_string(scan.remembered) + " remembered");
    }
    // An unchanged manifest is not written again.
    if (scan.manifest != before) {
        // The error code is not looked at: if the folder could not be made, the write below fails
        // and logs its own sentence.
        std::error_code ec;
        fs::create_directories(manifest.parent_path(), ec);
        if (auto w = orvell_platform::files::write_whole(manifest, scan.manifest); !w) {
            say("cannot write " + shown(manifest) + ": " + w.error().text() +
                ". The fonts on the card will be read again on the next start.");
        }
    }

    // Both sources are offered together, so a known family on the card is enough even when the
    // fonts folder has none.
    auto fallback = fonts::pick_offered(*walked, scan.families);
    if (!fallback) {
        // Counted only for the error sentence, where it tells a folder without fonts from one
        // whose fonts belong to unknown families.
        std::size_t candidates = 0;
        for (const std::string& n : *walked)
            if (fonts::is_font_file(n)) ++candidates;
        return fail(ErrorKind::InvalidData,
                    shown(s.fonts) +
                        " holds no font this reader knows the family name of, at the top of it or in any "
                        "directory directly under it, and " +
                        shown(s.card) + " holds none either (" + std::to_string(walked->size()) + " files, " +
                        std::to_string(candidates) +
                        " of them fonts the engine would register). See src/reader/fonts for the families it "
                        "knows.");
    }
    s.fallback_face = std::move(*fallback);
    s.faces = fonts::offered(*walked, scan.families);
    s.card_dirs = std::move(scan.dirs);

    auto px = number_var("VELMAR_READER_FONT_PX", "pixels", "a font size");
    if (!px) return std::unexpected(px.error());
    // None is kept as none, and font_pixels then scales each typography's own size instead.
    s.font_px = *px;
    auto mb = number_var("VELMAR_READER_STORAGE_MB", "megabytes", "a storage budget");
    if (!mb) return std::unexpected(mb.error());
    // 10 matches the field's default. A 0 cannot arrive here, because number_var has already
    // refused it.
    s.storage_mb = mb->value_or(10);

    s.width = width;
    s.height = height;
    return s;
}

}  // namespace velmar_reader::book
