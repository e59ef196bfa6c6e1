/*
 * Holds named collections of book paths in memory and turns them to and from a line-based text
 * file. parse() builds the list, the edit methods change it, and save() writes what render() makes
 * of it. Edits are not written until save() is called. Names are trimmed and checked by
 * check_name() on the way in, which keeps them to one line each, as the file's format needs.
 */
#include "velmar_launcher/collections.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "text.h"

namespace velmar_launcher::collections {

namespace fs = std::filesystem;
namespace ptext = orvell_platform::text;

namespace {

// parse() skips lines starting with # and render() writes this text afresh, so comments added by
// hand do not survive a save.
constexpr std::string_view kHeader =
    "# velmar-linux launcher: the collections you have made.\n"
    "#\n"
    "# One collection to a block. A line in square brackets is a collection's name,\n"
    "# the created= line under it is when it was made in seconds since the epoch,\n"
    "# and every line after that is the whole path of a book in it.\n"
    "#\n"
    "# A name is everything between the first [ and the last ] on the line, so a\n"
    "# name with brackets in it is kept as it is. A name cannot contain a newline,\n"
    "# because a line is what this file is made of.\n"
    "#\n"
    "# Safe to edit with the device off. The launcher writes this file whole, so an\n"
    "# edit made while it is running would go with the next save.\n";

// The pointer is into items and holds only until that vector grows or shrinks.
Collection* find_mut(Collections& all, std::string_view name) {
    for (auto& c : all.items) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

}  // namespace

std::string_view message(NameCheck check) noexcept {
    switch (check) {
        case NameCheck::Empty:
            return "A collection needs a name.";
        case NameCheck::Taken:
            return "There is already a collection with that name.";
        case NameCheck::TooLong:
            return "That name is too long for this device.";
        case NameCheck::BadCharacter:
            return "That name has a character this device cannot keep.";
        case NameCheck::Acceptable:
            return "";
    }
    return "";
}

const Collection* Collections::find(std::string_view name) const {
    for (const auto& c : items) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Judges the trimmed name, so one with spaces around it clashes with the same name without them.
// Length is reported before a bad character, and a clash last. The comparison is exact, so names
// differing in case are different collections.
NameCheck check_name(const Collections& all, std::string_view name) {
    const auto t = ptext::trim(name);
    if (t.empty()) return NameCheck::Empty;
    std::size_t count = 0;
    bool control = false;
    for (std::size_t i = 0; i < t.size();) {
        // Decoding moves i past the character, which is why the loop has no step of its own. The
        // limit of 255 therefore counts characters, not bytes.
        const char32_t c = ptext::decode_utf8(t, i);
        ++count;
        // Covers both blocks of control characters and DEL. Newline is among them, and a name
        // holding one would break into two lines in the file.
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) control = true;
    }
    if (count > 255) return NameCheck::TooLong;
    if (control) return NameCheck::BadCharacter;
    if (all.find(t)) return NameCheck::Taken;
    return NameCheck::Acceptable;
}

NameCheck Collections::create(std::string_view name, std::uint64_t created) {
    const NameCheck check = check_name(*this, name);
    if (check == NameCheck::Acceptable) items.push_back({created, std::string(ptext::trim(name)), {}});
    return check;
}

NameCheck Collections::rename(std::string_view old_name, std::string_view new_name) {
    const auto t = ptext::trim(new_name);
    // Keeping the same name is accepted before the check, which would otherwise find the
    // collection itself and answer Taken.
    if (t == old_name) return NameCheck::Acceptable;
    const NameCheck check = check_name(*this, t);
    if (check != NameCheck::Acceptable) return check;
    if (Collection* c = find_mut(*this, old_name)) c->name = std::string(t);
    return check;
}

bool Collections::remove(std::string_view name) {
    return std::erase_if(items, [&](const Collection& c) { return c.name == name; }) > 0;
}

// Returns whether the list changed: adding a path already present, removing an absent one or
// naming an unknown collection gives false. New paths go to the end, so members keep the order in
// which they were added.
bool Collections::set_member(std::string_view name, const fs::path& path, bool add) {
    Collection* c = find_mut(*this, name);
    if (!c) return false;
    const auto it = std::find(c->members.begin(), c->members.end(), path);
    if (add) {
        if (it != c->members.end()) return false;
        c->members.push_back(path);
        return true;
    }
    if (it == c->members.end()) return false;
    c->members.erase(it);
    return true;
}

// Reads line by line with two pieces of state: current is the block being filled, and ignoring is
// set inside a block being skipped. Malformed text does not fail the parse; the lines concerned
// are dropped and the rest is kept.
Collections parse(std::string_view text) {
    Collections all;
    Collection* current = nullptr;
    bool ignoring = false;
    // Names and the current collection's members are looked up in sets, so
    // the file reads in one pass however many blocks and lines it holds.
    std::unordered_set<std::string> names, members;
    const std::string file = ptext::quoted(kFileName);
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const std::string_view line = ptext::trim(raw);
        if (line.empty() || line.front() == '#') continue;
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            // Only the outer brackets are cut off, so [a [b]] names the collection a [b].
            const std::string_view name = line.substr(1, line.size() - 2);
            current = nullptr;
            // Set before the name is judged, so that after an empty or repeated name the lines
            // below are skipped quietly instead of joining the previous collection.
            ignoring = true;
            if (name.empty()) continue;
            if (names.contains(std::string(name))) {
                velmar_launcher::text::say("library: " + file + " names the collection " + ptext::quoted(name) +
                                           " twice, so the second block is ignored");
                continue;
            }
            names.emplace(name);
            members.clear();
            all.items.push_back({0, std::string(name), {}});
            // Taken anew after each push_back, because growth may move the collections and leave
            // an older pointer dangling.
            current = &all.items.back();
            ignoring = false;
            continue;
        }
        if (ignoring) continue;
        if (!current) {
            velmar_launcher::text::say("library: " + file + " has " + ptext::quoted(line) +
                                       " before any collection name, so that line is ignored");
            continue;
        }
        if (line.starts_with("created=")) {
            const std::string_view v = ptext::trim(line.substr(8));
            std::uint64_t n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            // The whole value must be a number that fits: for 12x the conversion stops at the x,
            // so the time becomes 0, as it does for an empty or overflowing value.
            current->created = (ec == std::errc{} && end == v.data() + v.size() && !v.empty()) ? n : 0;
            continue;
        }
        // A path repeated within a block is kept once, at its first place. The set is cleared for
        // each new block, so one book can be in several collections.
        if (members.emplace(line).second) current->members.emplace_back(std::string(line));
    }
    return all;
}

std::string render(const Collections& all) {
    std::string out(kHeader);
    for (const auto& c : all.items) {
        out += "\n[";
        out += c.name;
        out += "]\ncreated=";
        out += std::to_string(c.created);
        out += '\n';
        for (const auto& m : c.members) {
            out += m.native();
            out += '\n';
        }
    }
    return out;
}

orvell_platform::Status save(const Collections& all, const fs::path& data_dir) {
    if (auto made = orvell_platform::files::make_dirs(data_dir); !made) {
        return orvell_platform::fail(made.error().with_context("cannot make " + data_dir.string()));
    }
    const fs::path target = data_dir / kFileName;
    const fs::path temp = data_dir / (std::string(kFileName) + ".new");
    // Filled in by write_whole(), so that a failure can be told as one of writing the temporary
    // file or of putting it in place.
    orvell_platform::files::WriteStep step{};
    auto written = orvell_platform::files::write_whole(target, render(all), {.temp_path = temp}, &step);
    if (written) return {};
    if (step == orvell_platform::files::WriteStep::Rename) {
        return orvell_platform::fail(written.error().with_context("cannot put " + target.string() + " in place"));
    }
    return orvell_platform::fail(written.error().with_context("cannot write " + temp.string()));
}

}  // namespace velmar_launcher::collections
