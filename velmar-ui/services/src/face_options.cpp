// The face choices of the Home preferences and the powered-off face's note.
#include <algorithm>

#include "orvell_formats/decimal_text.h"
#include "velmar_ui/services/face.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace velmar_ui::face {
namespace {

namespace files = orvell_platform::files;
namespace text = orvell_platform::text;

// The note's first line names the picture beside it.
constexpr std::string_view off_name = "face-off.pgm";
// `made` takes a note without this exact line as no note at all. Changing the value therefore
// makes existing notes count for nothing, and their faces are composed again.
constexpr std::string_view generation = "artwork-render=2";

// Small files only: a preferences file or a note larger than this is not one.
constexpr std::size_t small_file = 1u << 20;

}  // namespace

std::filesystem::path off_path(const std::filesystem::path& folder) { return folder / off_name; }
std::filesystem::path made_path(const std::filesystem::path& folder) { return folder / "face-off.conf"; }

// A file that cannot be read, or is not UTF-8, gives the default options and no error.
Options Options::read(const std::filesystem::path& home_conf) {
    Options o;
    auto body = files::read_whole(home_conf, small_file);
    if (!body || !text::is_valid_utf8(*body)) return o;
    // Lines are not trimmed and comments not skipped: only a key that is
    // exactly one of the three, around its blanks, counts.
    for (std::string_view line : orvell_formats::detail::lines_of(*body)) {
        // Splits at the first equals sign, so a value may contain more of them. "sleep-screen =
        // images" counts, while "#sleep-screen=images" has the key "#sleep-screen" and matches
        // nothing.
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = text::trim(line.substr(0, eq));
        std::string_view value = text::trim(line.substr(eq + 1));
        // Values are compared exactly, so "On" turns the option off. If a key is repeated, its
        // last line wins.
        if (key == "covers-full-screen")
            o.covers_full_screen = value == "on";
        else if (key == "sleep-without-text")
            o.sleep_without_text = value == "on";
        else if (key == "sleep-screen")
            o.sleep_screen_images = value == "images";
    }
    return o;
}

// Unknown keys are passed over, the generation line among them; checking that is left to `made`. A
// percent of 250 becomes 100, and one that does not parse becomes 0.
Made Made::parse(std::string_view input) {
    Made m;
    for (const auto [key, value] : orvell_formats::detail::key_values(input)) {
        if (key == "digest")
            m.digest = value;
        else if (key == "percent")
            m.percent = std::min<std::uint32_t>(orvell_formats::detail::parse_u32(value).value_or(0), 100);
        else if (key == "covers-full-screen")
            m.covers_full_screen = value == "yes";
        else if (key == "sleep-without-text")
            m.sleep_without_text = value == "yes";
    }
    return m;
}

// Writes the keys that `parse` reads. The switches are "yes" and "no" here but "on" in the Home
// preferences, so the two formats cannot share a reader.
std::string Made::render() const {
    auto yes_no = [](bool b) { return b ? "yes" : "no"; };
    std::string out = "# velmar-linux: what " + std::string(off_name) + " beside this file was made from.\n";
    out += "# Written by whichever program composed it, the reader or the launcher.\n";
    out += std::string(generation) + "\n";
    out += "digest=" + digest + "\n";
    out += "percent=" + std::to_string(std::min<std::uint32_t>(percent, 100)) + "\n";
    out += std::string("covers-full-screen=") + yes_no(covers_full_screen) + "\n";
    out += std::string("sleep-without-text=") + yes_no(sleep_without_text) + "\n";
    return out;
}

std::optional<Made> made(const std::filesystem::path& folder) {
    auto body = files::read_whole(made_path(folder), small_file);
    if (!body || !text::is_valid_utf8(*body)) return std::nullopt;
    auto lines = orvell_formats::detail::lines_of(*body);
    // The generation may stand on any line, with blanks around it, but must be the whole of that
    // line.
    if (std::none_of(lines.begin(), lines.end(), [](std::string_view l) { return text::trim(l) == generation; })) {
        return std::nullopt;
    }
    return Made::parse(*body);
}

}  // namespace velmar_ui::face
