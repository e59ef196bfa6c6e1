/*
 * Finds a book's KOReader sidecar, reads the stored position from it and writes a new one back.
 * The Lua text is never run or fully parsed: it is handled line by line, and only lines of the
 * shape top_level_pair accepts count as entries. Reading goes from read_file to parse. Writing
 * goes through write_file, which checks the position version, lets edit change an existing text or
 * fresh build a new one, and then replaces the file. Nothing is kept between calls.
 */
#include "kosidecar/kosidecar.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "say.h"

namespace velmar_reader::kosidecar {

namespace fs = std::filesystem;
namespace text = orvell_platform::text;
using orvell_platform::Error;

namespace {

// The lines are views into t, which must outlive them. A final newline does not add an empty line:
// "a\n" gives one line, and edit puts that newline back itself.
std::vector<std::string_view> lines_of(std::string_view t) {
    std::vector<std::string_view> lines;
    while (!t.empty()) {
        const std::size_t lf = t.find('\n');
        std::string_view line = t.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        t.remove_prefix(lf + 1);
    }
    return lines;
}

// Takes the separating comma off an entry's value, so that 7, becomes 7 and can be compared as
// text.
std::string_view value_text(std::string_view value) {
    value = text::trim(value);
    while (value.ends_with(',')) value.remove_suffix(1);
    return text::trim(value);
}

// Must keep the shape that top_level_pair accepts, four blanks and then the bracketed key, or the
// next read or edit would not find the entry. The value must already be Lua text.
std::string entry_line(std::string_view key, std::string_view value) {
    std::string line = "    [\"";
    line += key;
    line += "\"] = ";
    line += value;
    line += ',';
    return line;
}

bool is_return_line(std::string_view line) { return text::trim_end(line) == "return {"; }

}  // namespace

std::string sidecar_name(const fs::path& book) {
    const std::string path = text::lossy_utf8(book.string());
    const std::size_t dot = path.rfind('.');
    // "novel.epub" gives "metadata.epub.lua"; a path with no dot, or with nothing after its last
    // one, gives "metadata._.lua".
    const std::string ext = dot == std::string::npos || dot + 1 == path.size() ? "_" : path.substr(dot + 1);
    return "metadata." + ext + ".lua";
}

fs::path sidecar_file(const fs::path& book) {
    const std::string path = text::lossy_utf8(book.string());
    const std::size_t dot = path.rfind('.');
    const fs::path local = fs::path(path.substr(0, dot) + ".sdr") / sidecar_name(book);
    const char* root = std::getenv("ORVELL_REMARKABLE_ROOT");
    // An empty variable counts as unset, and a relative book path stays beside the book, as it has
    // no fixed place below the root.
    if (!root || !*root || !local.is_absolute()) return local;
    // relative_path drops the leading slash; joining an absolute path would throw the root away.
    // With root /r, the sidecar of /books/novel.epub lies in
    // /r/data/apps/koreader/docsettings/books/novel.sdr.
    const fs::path other = fs::path(root) / "data/apps/koreader/docsettings" / local.relative_path();
    std::error_code ec;
    // With the error code given, a check that fails counts as no file instead of throwing.
    if (fs::exists(other, ec)) return other;
    if (fs::exists(local, ec)) return local;
    return other;
}

// The four blanks must be followed at once by the bracket, so entries of nested tables, which are
// indented deeper, are not taken for top-level ones. The value keeps its trailing comma;
// value_text removes it.
std::optional<std::pair<std::string, std::string>> top_level_pair(std::string_view line) {
    constexpr std::string_view lead = "    [\"";
    if (!line.starts_with(lead)) return std::nullopt;
    line.remove_prefix(lead.size());
    const std::size_t close = line.find("\"]");
    if (close == std::string_view::npos) return std::nullopt;
    std::string key(line.substr(0, close));
    std::string_view rest = text::trim_start(line.substr(close + 2));
    if (!rest.starts_with('=')) return std::nullopt;
    return std::pair{std::move(key), std::string(text::trim(rest.substr(1)))};
}

std::optional<std::string> parse(std::string_view t) {
    std::optional<std::string> found;
    for (std::string_view line : lines_of(t)) {
        auto pair = top_level_pair(line);
        if (!pair || pair->first != "last_xpointer") continue;
        // The last entry decides, malformed or not.
        found.reset();
        const std::string_view v = value_text(pair->second);
        // A value that is not a double-quoted string, such as nil, leaves the result empty even if
        // an earlier entry was good.
        if (!v.starts_with('"')) continue;
        std::string out;
        bool closed = false;
        for (std::size_t i = 1; i < v.size(); ++i) {
            const char c = v[i];
            if (c == '"') {
                closed = true;
                break;
            }
            // The character after a backslash is consumed here, so an escaped quote does not end
            // the string: "a\"b" gives a"b.
            if (c == '\\' && i + 1 < v.size()) {
                const char n = v[++i];
                switch (n) {
                    case 'n':
                        out += '\n';
                        break;
                    case 'r':
                        out += '\r';
                        break;
                    case 't':
                        out += '\t';
                        break;
                    case '\\':
                        out += '\\';
                        break;
                    case '"':
                        out += '"';
                        break;
                    case '\n':
                        out += '\n';
                        break;
                    // An escape not known here is kept as it stands, backslash included.
                    default:
                        out += '\\';
                        out += n;
                        break;
                }
                continue;
            }
            out += c;
        }
        if (closed) found = std::move(out);
    }
    return found;
}

std::optional<std::string> read_file(const fs::path& sidecar) {
    auto body = orvell_platform::files::read_whole(sidecar);
    if (!body) {
        // A book without a sidecar is an ordinary case, so a missing file is not logged.
        if (body.error().kind != orvell_platform::ErrorKind::NotFound) {
            say("cannot read " + sidecar.string() + ": " + body.error().text());
        }
        return std::nullopt;
    }
    if (!text::is_valid_utf8(*body)) {
        say("cannot read " + sidecar.string() + ": it is not UTF-8 text");
        return std::nullopt;
    }
    return parse(*body);
}

std::uint64_t modified(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtime < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtime);
}

// The escapes are ones that parse undoes, so a position survives being written and read back. Line
// breaks must be escaped, because an entry has to stay on one line to be found again.
std::string lua_quote(std::string_view t) {
    std::string out = "\"";
    for (char c : t) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// to_chars ignores the locale, so the decimal point cannot turn into a comma, which would break
// the Lua table. It writes no terminating zero; r.ptr marks the end.
std::string lua_number(double value) {
    if (!std::isfinite(value)) return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// The "return {" line must stay exactly as it is, since write_file searches for it to add the
// version entry.
std::string fresh(const fs::path& sidecar, const fs::path& book, double percent, std::string_view position) {
    std::string out = "-- " + text::lossy_utf8(sidecar.string()) + "\nreturn {\n";
    out += entry_line("doc_path", lua_quote(text::lossy_utf8(book.string()))) + "\n";
    out += entry_line("last_xpointer", lua_quote(position)) + "\n";
    out += entry_line("percent_finished", lua_number(percent)) + "\n";
    out += "}\n";
    return out;
}

// Works on a copy of the lines and gives nothing, rather than a guess, when the text does not look
// like a sidecar.
std::optional<std::string> edit(std::string_view old_text, std::string_view position, double percent) {
    std::vector<std::string> lines;
    for (std::string_view l : lines_of(old_text)) lines.emplace_back(l);
    std::size_t open = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_return_line(lines[i])) {
            open = i;
            break;
        }
    }
    if (open == lines.size()) return std::nullopt;
    bool closes = false;
    for (const auto& l : lines) closes = closes || text::trim(l) == "}";
    if (!closes) return std::nullopt;

    auto set = [&](std::string_view key, const std::string& value) {
        for (auto& l : lines) {
            auto pair = top_level_pair(l);
            if (pair && pair->first == key) {
                l = entry_line(key, value);
                return;
            }
        }
        // A missing entry goes right below the "return {" line. The index open stays right for the
        // second call, because the insertion happens after it.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(open) + 1, entry_line(key, value));
    };
    set("last_xpointer", lua_quote(position));
    set("percent_finished", lua_number(percent));

    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    if (old_text.ends_with('\n')) out += '\n';
    return out;
}

// All checks and the building of the new text come before the first write, so a refusal leaves the
// old file as it was.
orvell_platform::Result<Written> write_file(const fs::path& sidecar, const fs::path& book, double percent,
                                            std::string_view position, std::uint32_t version) {
    using orvell_platform::fail;
    if (version == 0) return fail(Error::invalid_input("the engine supplied no position version"));
    const std::string path = sidecar.string();
    std::string next;
    auto old = orvell_platform::files::read_whole(sidecar);
    if (old) {
        std::vector<std::string> versions;
        for (std::string_view l : lines_of(*old)) {
            auto pair = top_level_pair(l);
            if (pair && pair->first == "cre_dom_version") versions.emplace_back(value_text(pair->second));
        }
        std::optional<std::string> edited;
        // There must be exactly one version entry and its text must equal the number: for version
        // 7, the value 7 passes, while "7" in quotes or 7.0 does not. No entry or two entries are
        // refused too, as is a text that edit cannot handle.
        if (versions.size() == 1 && versions[0] == std::to_string(version)) edited = edit(*old, position, percent);
        if (!edited) {
            say(path +
                " has an unknown or incompatible position format; left unchanged to protect KOReader's "
                "annotations. Let KOReader migrate it first.");
            // This is a successful result and not an error, so the caller must look at the value
            // to know whether the position was stored.
            return Written::LeftAlone;
        }
        next = std::move(*edited);
    } else if (old.error().kind == orvell_platform::ErrorKind::NotFound) {
        next = fresh(sidecar, book, percent, position);
        const std::string open = "return {\n";
        // The version entry goes in as the first one, so that the next write_file finds it and
        // accepts the file.
        next.replace(next.find(open), open.size(),
                     open + entry_line("cre_dom_version", std::to_string(version)) + "\n");
    } else {
        // A read error other than a missing file stops here; going on as if there were no file
        // would replace the annotations with a fresh text.
        return fail(old.error().with_context("cannot read " + path));
    }

    const fs::path folder = sidecar.parent_path();
    if (folder.empty()) return fail(Error::invalid_input(path + " has no directory to write into"));
    if (auto made = orvell_platform::files::make_dirs(folder); !made) {
        return fail(made.error().with_context("cannot make " + folder.string()));
    }
    // The temporary file lies in the sidecar's own folder, so the rename stays within one
    // directory. For metadata.epub.lua it is .metadata.epub.lua.new.
    const fs::path temporary = folder / ("." + sidecar.filename().string() + ".new");
    orvell_platform::files::WriteOptions options;
    options.temp_path = temporary;
    orvell_platform::files::WriteStep step{};
    if (auto w = orvell_platform::files::write_whole(sidecar, next, options, &step); !w) {
        // The step reached tells which file the error belongs to, the temporary one or the sidecar
        // itself.
        if (step == orvell_platform::files::WriteStep::Temporary) {
            return fail(w.error().with_context("cannot write " + temporary.string()));
        }
        return fail(w.error().with_context("cannot put " + path + " in place"));
    }
    return Written::Updated;
}

}  // namespace velmar_reader::kosidecar
