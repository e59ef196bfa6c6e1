/*
 * Finds installed apps on disk, turns each folder's app.conf into an App, and supplies what a
 * launcher shows for them: glyphs, category tabs, sort order, menus and the opener for a file
 * extension. all() puts the built-in terminal ahead of what scan() finds. scan() hands each
 * subfolder to read_app(), which returns nothing for a folder it cannot use, so one bad app does
 * not stop the rest. take_open_request() stands apart: it consumes a request file and answers with
 * a path that resolves inside a library root. No state is kept here between calls, and refusals
 * that need explaining go to the log.
 */
#include "velmar_ui/services/apps.h"

#include <sys/stat.h>

#include <algorithm>

#include "orvell_formats/decimal_text.h"
#include "orvell_formats/words.h"

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::apps {
namespace {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
using orvell_platform::ErrorKind;
using orvell_platform_linux::log::say;

// Changes A to Z and nothing else, whatever the locale. The bytes of a multi-byte UTF-8 character
// pass through untouched, so the result is still valid UTF-8 if the input was.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// An empty optional means "neither word", which lets read_app() log the value before it falls back
// to no. Spaces are not trimmed here.
std::optional<bool> yes_no(std::string_view v) {
    const std::string l = ascii_lower(v);
    if (l == "yes") return true;
    if (l == "no") return false;
    return std::nullopt;
}

std::optional<Category> category_word(std::string_view v) {
    const std::string l = ascii_lower(v);
    if (l == "reading") return Category::Reading;
    if (l == "tools") return Category::Tools;
    if (l == "games") return Category::Games;
    if (l == "system") return Category::System;
    return std::nullopt;
}

// Splits on commas and Unicode spaces, drops leading dots and lowers ASCII letters. ".EPUB, pdf"
// gives "epub" at the comma, nothing at the space because the piece is empty by then, and "pdf" at
// the final flush. A dot further in stays, so "tar.gz" is one entry, and a piece made of dots
// alone is dropped.
std::vector<std::string> extensions(std::string_view v) {
    std::vector<std::string> out;
    std::string piece;
    auto flush = [&] {
        std::size_t dots = piece.find_first_not_of('.');
        std::string e = dots == std::string::npos ? std::string() : ascii_lower(piece.substr(dots));
        if (!e.empty()) out.push_back(std::move(e));
        piece.clear();
    };
    std::size_t i = 0;
    while (i < v.size()) {
        const std::size_t at = i;
        // decode_utf8 moves i past the character, so v.substr(at, i - at) copies its original
        // bytes rather than encoding it again.
        const char32_t c = text::decode_utf8(v, i);
        if (c == U',' || text::is_unicode_space(c))
            flush();
        else
            piece.append(v.substr(at, i - at));
    }
    // The last piece has no separator after it, so without this call it would be lost.
    flush();
    return out;
}

// Whether `inner` (already resolved) lies inside `outer` (already resolved),
// compared by path components.
bool lies_in(const fs::path& inner, const fs::path& outer) {
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a) {
        if (b->empty()) continue;  // a trailing separator
        if (a == inner.end() || *a != *b) return false;
    }
    // Equal paths also count as lying inside; callers that want a strict child compare the two
    // paths as well. Comparing by component keeps "/a/bc" from passing as a child of "/a/b".
    return true;
}

// stat follows links, so the target is what gets judged. A directory usually has execute bits too,
// which is why the regular-file test is needed. One execute bit is enough, whether it is the
// owner's, the group's or everyone's.
bool runnable(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace

std::string_view name(Category category) noexcept {
    switch (category) {
        case Category::Reading:
            return "Reading";
        case Category::Tools:
            return "Tools";
        case Category::Games:
            return "Games";
        case Category::System:
            return "System";
    }
    // Reached only if the value is none of the enumerators above, for instance after a cast from a
    // number.
    return "Tools";
}

// An unreadable app.conf, or one without both name and exec, gives nothing and logs nothing: such
// a folder is simply not an app. Once both keys are there, a refusal over the exec is logged.
std::optional<App> read_app(const fs::path& folder) {
    const fs::path conf = folder / "app.conf";
    auto body = orvell_platform::files::read_whole(conf, 1u << 20);
    if (!body) return std::nullopt;
    std::optional<std::string> app_name, exec, icon;
    App app;
    app.dir = folder;
    // Keys not listed below are ignored. When a key such as name comes up again, the later value
    // replaces the earlier one.
    for (const auto [key, value] : orvell_formats::detail::key_values(*body)) {
        if (key == "name")
            app_name = std::string(value);
        else if (key == "exec")
            exec = std::string(value);
        else if (key == "icon")
            icon = std::string(value);
        else if (key == "blurb")
            app.blurb = std::string(value);
        else if (key == "version")
            app.version = std::string(value);
        else if (key == "opens")
            app.opens = extensions(value);
        else if (key == "system" || key == "resident") {
            // A bad value is logged and then stored as false, so it does not leave an earlier yes
            // standing.
            auto yes = yes_no(value);
            if (!yes) {
                say(orvell_platform_linux::log::prefix() + "" + conf.string() + ": " + std::string(key) + "=" +
                    text::quoted(value) +
                    (key == "system" ? " is not yes or no, so this app is a tile in My Apps like any other"
                                     : " is not yes or no, so this app is started and reaped like any other"));
            }
            (key == "system" ? app.system : app.resident) = yes.value_or(false);
        } else if (key == "category") {
            // An unknown word leaves app.category as it was, and the log line names the category
            // the app really ends up in.
            if (auto c = category_word(value)) {
                app.category = *c;
            } else {
                say(orvell_platform_linux::log::prefix() + "" + conf.string() + ": category=" + text::quoted(value) +
                    " is not a category this build knows, so this app is in " + std::string(name(app.category)));
            }
        }
    }
    if (!app_name || !exec) return std::nullopt;
    app.name = *app_name;
    // With an absolute *exec, the / operator drops folder and yields *exec alone, which is why
    // is_absolute() is tested on the raw text further down.
    app.exec = folder / *exec;
    // The program must be the app's own: a relative name that stays inside
    // the folder once every link is followed.
    std::error_code ec;
    // canonical() needs the path to exist. If either call fails, ec stays set, the "outside its
    // own folder" test is passed over and the "no runnable exec" branch reports the app instead.
    // An exec of "../other/run" that exists resolves outside and is refused; "." resolves to the
    // folder itself, which lies_in() accepts, so the equality test refuses it.
    const fs::path real_folder = fs::canonical(folder, ec);
    const fs::path real_exec = ec ? fs::path() : fs::canonical(app.exec, ec);
    if (!ec && (fs::path(*exec).is_absolute() || !lies_in(real_exec, real_folder) || real_exec == real_folder)) {
        say(orvell_platform_linux::log::prefix() + "" + folder.string() +
            " names an exec outside its own folder, skipped");
        return std::nullopt;
    }
    if (ec || !runnable(real_exec)) {
        say(orvell_platform_linux::log::prefix() + "" + folder.string() + " has no runnable exec, skipped");
        return std::nullopt;
    }
    app.glyph = icon_named(app.name, icon ? std::optional<std::string_view>(*icon) : std::nullopt);
    return app;
}

// Results follow the order of dirs, then path order inside each one. The same app under two
// directories appears twice, since nothing here removes duplicates.
std::vector<App> scan(const std::vector<fs::path>& dirs) {
    std::vector<App> out;
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            entries.push_back(it->path());
        }
        // An error while opening or stepping through a directory drops that whole directory,
        // including entries already collected, and the scan goes on with the next one.
        if (ec) continue;
        // Directory iteration has no defined order; sorting keeps the result the same from one
        // scan to the next.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& e : entries) {
            std::error_code dec;
            if (!fs::is_directory(e, dec)) continue;
            if (auto app = read_app(e)) out.push_back(std::move(*app));
        }
    }
    return out;
}

std::vector<App> all(const std::vector<fs::path>& dirs) {
    std::vector<App> out{terminal()};
    for (App& a : scan(dirs)) out.push_back(std::move(a));
    return out;
}

// An explicit icon settles the matter: it must equal a listed word exactly after trimming, and an
// unknown one gives Generic without falling back to the name. Only when icon is absent is the
// glyph guessed from the name.
Glyph icon_named(std::string_view app_name, std::optional<std::string_view> icon) {
    if (icon) {
        struct Word {
            std::string_view word;
            Glyph glyph;
        };
        static constexpr Word words[] = {
            {"text", Glyph::Text},           {"folder", Glyph::Folder},
            {"terminal", Glyph::Terminal},   {"calculator", Glyph::Calculator},
            {"chess", Glyph::Chess},         {"sudoku", Glyph::Sudoku},
            {"tiles", Glyph::Tiles},         {"notes", Glyph::Notes},
            {"blocks", Glyph::Blocks},       {"fiveletters", Glyph::FiveLetters},
            {"stats", Glyph::Stats},         {"listen", Glyph::Listen},
            {"share", Glyph::Share},         {"minesweeper", Glyph::Minesweeper},
            {"solitaire", Glyph::Solitaire}, {"pomodoro", Glyph::Pomodoro},
        };
        const std::string_view w = text::trim(*icon);
        for (const Word& entry : words) {
            if (entry.word == w) return entry.glyph;
        }
        return Glyph::Generic;
    }
    struct Rule {
        std::string_view word;
        Glyph glyph;
    };
    // The first rule found anywhere in the lowered name wins, so order decides between overlapping
    // names: "Notes.txt" meets "note" before "txt" and gets Notes. Matching is by substring, so
    // "Profile" gets the Folder glyph through "file". Write new words in lower case, or they can
    // never match.
    static constexpr Rule rules[] = {
        {"pomodoro", Glyph::Pomodoro},
        {"solitaire", Glyph::Solitaire},
        {"minesweeper", Glyph::Minesweeper},
        {"stat", Glyph::Stats},
        {"calc", Glyph::Calculator},
        {"chess", Glyph::Chess},
        {"sudoku", Glyph::Sudoku},
        {"2048", Glyph::Tiles},
        {"block", Glyph::Blocks},
        {"five letters", Glyph::FiveLetters},
        {"fiveletters", Glyph::FiveLetters},
        {"note", Glyph::Notes},
        {"term", Glyph::Terminal},
        {"shell", Glyph::Terminal},
        {"file", Glyph::Folder},
        {"text", Glyph::Text},
        {"txt", Glyph::Text},
    };
    const std::string lower = ascii_lower(app_name);
    for (const Rule& r : rules) {
        if (lower.find(r.word) != std::string::npos) return r.glyph;
    }
    return Glyph::Generic;
}

// Filled in by hand rather than read from an app.conf, so exec is left unset and dir is a bare
// word, not a folder that was scanned.
App terminal() {
    App a;
    a.name = "Terminal";
    a.blurb = "A shell on this device";
    a.dir = "terminal";
    a.glyph = Glyph::Terminal;
    a.built_in = true;
    a.category = Category::System;
    return a;
}

// A category's slot is its numeric value plus one, with "All" in slot 0. Absent categories leave
// their slot empty instead of closing the gap, so a slot means the same category whatever is
// installed. Repeats in present just write the same label again.
std::array<std::string, 5> category_tabs(const std::vector<Category>& present) {
    std::array<std::string, 5> tabs{"All", "", "", "", ""};
    for (Category c : present) {
        const auto slot = static_cast<std::size_t>(c) + 1;
        // The bound keeps a category numbered 4 or higher from writing past the array.
        if (slot < tabs.size()) tabs[slot] = std::string(name(c));
    }
    return tabs;
}

// Uses the same plus-one shift as category_tabs(). The sum is cut back to 8 bits, so 255 becomes
// 0, the "All" slot.
std::uint8_t category_tab(std::uint8_t filter) noexcept { return static_cast<std::uint8_t>(filter + 1); }

// Returns positions in rows, not apps, so they hold only while rows keeps its order. Names
// "chess", "Atlas", "Chess" give 1, 0, 2: case is ignored, and the stable sort leaves equal names
// in their original order.
std::vector<std::size_t> ordered(const std::vector<App>& rows, std::uint8_t filter) {
    std::vector<std::pair<std::string, std::size_t>> keep;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (filter == kAll || static_cast<std::uint8_t>(rows[i].category) == filter) {
            keep.emplace_back(orvell_formats::words::lower(rows[i].name), i);
        }
    }
    std::stable_sort(keep.begin(), keep.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> out;
    out.reserve(keep.size());
    for (auto& k : keep) out.push_back(k.second);
    return out;
}

std::vector<std::string> tile_menu() { return {"Add apps", "Tile style"}; }

// Remove goes last so that Open and Details keep their positions either way.
std::vector<std::string> entry_menu(bool removable) {
    std::vector<std::string> out{"Open", "Details"};
    if (removable) out.push_back("Remove");
    return out;
}

// A missing file is the normal case of nobody asking and is not logged; other read errors are. The
// file is removed before its contents are judged, so a refused request is not met again on the
// next call.
std::optional<fs::path> take_open_request(const fs::path& path, const std::vector<fs::path>& library_roots) {
    auto body = orvell_platform::files::read_whole(path, 1u << 20);
    if (!body) {
        if (body.error().kind != ErrorKind::NotFound) {
            say(orvell_platform_linux::log::prefix() + "cannot read " + path.string() + ": " + body.error().message);
        }
        return std::nullopt;
    }
    std::error_code ec;
    if (fs::remove(path, ec); ec) {
        say(orvell_platform_linux::log::prefix() + "cannot clear " + path.string() + ": " +
            orvell_platform::os_error_text(ec.value()) +
            ". A stale request would be read as the              next launch's.");
    }
    std::optional<std::string> asked;
    for (std::string_view raw : orvell_formats::detail::lines_of(*body)) {
        std::string_view line = text::trim(raw);
        // "open=" alone has five characters and gets through, leaving asked empty so that it earns
        // its own log line below. The first matching line wins. Space after the equals sign is
        // kept, so "open= /a" fails the leading slash test.
        if (line.size() > 4 && line.starts_with("open=")) {
            asked = std::string(line.substr(5));
            break;
        }
    }
    if (!asked) return std::nullopt;
    if (asked->empty()) {
        say(orvell_platform_linux::log::prefix() + "an app asked to open nothing at all");
        return std::nullopt;
    }
    if (asked->front() != '/') {
        say(orvell_platform_linux::log::prefix() + "an app asked to open " + text::quoted(*asked) +
            ", which is not a whole path.                  The contract says a whole path and this launcher has no "
            "working directory                  to resolve one against.");
        return std::nullopt;
    }
    // weakly_canonical() accepts a path whose last parts do not exist. It also clears ec on
    // success, so a failed remove above does not cause a refusal here.
    const fs::path real = fs::weakly_canonical(*asked, ec);
    if (!ec) {
        for (const fs::path& root : library_roots) {
            std::error_code rec;
            const fs::path real_root = fs::weakly_canonical(root, rec);
            // An empty root has no components, so lies_in() would accept every path under it;
            // hence the empty() test. The root itself is not something to open.
            if (!rec && !real_root.empty() && lies_in(real, real_root) && real != real_root) return fs::path(*asked);
        }
    }
    say(orvell_platform_linux::log::prefix() + "an app asked to open " + text::quoted(*asked) +
        ", which is outside the library; it is not opened");
    return std::nullopt;
}

std::optional<Category> category_named(std::string_view word) { return category_word(word); }

// Entries read by extensions() are lowered and have no leading dot. The argument is only lowered,
// so pass "epub": ".epub" would not match them.
bool opens_extension(const App& app, std::string_view extension) {
    const std::string wanted = ascii_lower(extension);
    for (const auto& e : app.opens) {
        if (e == wanted) return true;
    }
    return false;
}

// The first app in list order wins when several open the same extension. The pointer goes into the
// caller's vector and is void once that vector is changed or destroyed.
const App* find_opener(const std::vector<App>& apps, std::string_view extension) {
    for (const auto& app : apps) {
        if (opens_extension(app, extension)) return &app;
    }
    return nullptr;
}

}  // namespace velmar_ui::apps
