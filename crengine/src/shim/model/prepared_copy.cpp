// The prepared copy MuPDF opens: a ZIP laid out in pieces over the book's
// entries, whole or for one chapter (prepared_bytes, chapter_copy).
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <zlib.h>

#include "book.h"
#include "hyphenate.h"
#include "loaders.h"
#include "svg.h"
#include "tables.h"
#include "unused_rules.h"
#include "xml.h"

namespace crengine_shim {

std::size_t PreparedCopy::size() const {
    std::size_t n = 0;
    for (const auto& p : pieces) n += std::size_t(p.size());
    return n;
}

std::string PreparedCopy::flat() const {
    std::string out;
    out.reserve(size());
    for (const auto& p : pieces) {
        if (p.file.empty()) {
            out += p.bytes;
            continue;
        }
        std::ifstream in(p.file, std::ios::binary);
        std::string bytes(std::size_t(p.file_size), '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        out += bytes;
    }
    return out;
}

namespace {

std::uint32_t crc_of(std::string_view bytes) {
    return std::uint32_t(crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace

void lay_out_zip(const std::vector<ZipFile>& files, PreparedCopy& out) {
    // The headers go into one string and the files' bytes stay where they
    // are: a piece is either a run of that string or a file's bytes. The
    // runs are resolved to views once the string is whole.
    std::string& head = out.owned.emplace_back();
    struct Run {
        std::size_t from = 0, to = 0;   // of head
        std::string_view bytes;         // when not a run of head
        const ZipFile* file = nullptr;  // when a file on disk
    };
    std::vector<Run> runs;
    runs.reserve(2 * files.size() + 2);
    std::size_t total = 22 + 5;
    for (const auto& f : files) total += 30 + 46 + 2 * f.name.size();
    head.reserve(total);
    // Fields are written as MuPDF writes them: 32 and 16 bits, cut to size.
    auto u16 = [&](std::size_t v) {
        head += char(v & 0xFF);
        head += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::size_t v) {
        u16(v & 0xFFFF);
        u16((v >> 16) & 0xFFFF);
    };
    std::vector<std::pair<std::size_t, unsigned long>> placed;  // offset, CRC-32
    placed.reserve(files.size());
    std::size_t at = 0;  // offset in the archive
    const std::uint64_t base = out.size();
    out.members.clear();
    out.members.reserve(files.size());
    std::size_t run_from = 0;
    for (const auto& f : files) {
        const bool on_disk = !f.file.empty();
        const bool stored = f.method == 0 || on_disk;
        const unsigned long crc = on_disk ? 0 : stored && !f.crc_known ? crc_of(f.bytes) : f.crc;
        const std::size_t len = on_disk ? f.file_size : f.bytes.size();
        const std::size_t size = stored ? len : f.size;
        placed.emplace_back(at, crc);
        out.members.push_back({std::string(f.name), base + at + 30 + f.name.size(), len, size,
                               std::uint16_t(stored ? 0 : f.method)});
        u32(0x04034b50);
        u16(20);  // version needed
        u16(0);   // flags
        u16(stored ? 0 : f.method);
        u16(0);  // time
        u16(0);  // date
        u32(crc);
        u32(len);
        u32(size);
        u16(f.name.size());
        u16(0);  // extra
        head += f.name;
        at += 30 + f.name.size() + len;
        runs.push_back({run_from, head.size(), {}});
        run_from = head.size();
        if (on_disk && len > 0)
            runs.push_back({0, 0, {}, &f});
        else if (!f.bytes.empty())
            runs.push_back({0, 0, f.bytes});
    }
    const std::size_t directory = at;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        u32(0x02014b50);
        u16(0);   // version made by
        u16(20);  // version needed
        u16(0);   // flags
        const bool on_disk = !f.file.empty();
        const std::size_t len = on_disk ? f.file_size : f.bytes.size();
        u16(on_disk ? 0 : f.method);
        u16(0);  // time
        u16(0);  // date
        u32(placed[i].second);
        u32(len);
        u32(f.method == 0 || on_disk ? len : f.size);
        u16(f.name.size());
        u16(0);  // extra
        u16(0);  // comment
        u16(0);  // disk
        u16(0);  // internal attributes
        u32(0);  // external attributes
        u32(placed[i].first);
        head += f.name;
    }
    const std::size_t directory_size = head.size() - run_from;
    u32(0x06054b50);
    u16(0);
    u16(0);
    u16(files.size());
    u16(files.size());
    u32(directory_size);
    u32(directory);
    u16(5);
    head += "MuPDF";
    runs.push_back({run_from, head.size(), {}});
    for (const Run& r : runs) {
        if (r.to > r.from)
            out.pieces.emplace_back(std::string_view(head).substr(r.from, r.to - r.from));
        else if (r.file)
            out.pieces.emplace_back(std::string(r.file->file), r.file->file_size, r.file->file_dev, r.file->file_ino);
        else if (!r.bytes.empty())
            out.pieces.push_back(r.bytes);
    }
}

void write_stored_zip(const std::vector<ZipFile>& files, std::string& out) {
    PreparedCopy copy;
    lay_out_zip(files, copy);
    out = copy.flat();
}

namespace {

// An entry as a ZIP file of a prepared copy, named name: where its bytes lie
// (a member of the book file still compressed, a cache file's member, or
// its own bytes), its CRC-32 kept with it.
ZipFile zip_file(const Book& book, const Entry& e, std::string_view name) {
    if (e.member >= 0) {
        const BookFile::Member& m = book.file->members()[std::size_t(e.member)];
        return {name, book.file->raw(e.member), m.method, m.crc, std::uint32_t(m.size), true};
    }
    // A chapter let go goes in empty: only a chapter copy puts it in as it
    // is, and lays out another chapter on it.
    if (e.again >= 0 && e.bytes.empty()) return {name, {}, 0, crc_of({}), 0, true};
    // A piece let go goes in as it is kept, deflated.
    if (!e.kept.empty() && e.bytes.empty()) return {name, e.kept, 8, e.kept_crc, e.kept_size, true};
    // A hyphenated chapter kept deflated goes in deflated, for MuPDF to
    // inflate as it reads it.
    if (e.packed) return {name, e.bytes, 8, *e.crc, e.packed, true};
    if (!e.crc) e.crc = crc_of(e.bytes);
    return {name, e.bytes, 0, *e.crc, 0, true};
}

// A chapter (own: as the book or the hyphenator made it) as MuPDF gets it:
// its tables scaled and its SVG pictures drawn, when asked for and when it
// has any. Made bytes go into out.owned.
ZipFile finished_chapter(mu_engine* mu, const Book& book, const Entry& e, const Entry& own, const Extras& extras,
                         std::vector<Entry>& added, PreparedCopy& out, std::vector<KeptPicture>* kept = nullptr,
                         std::vector<DrawnPicture>* drawn = nullptr) {
    const auto scales = extras.table_scales.find(e.name);
    const bool tables = scales != extras.table_scales.end();
    // SVG pictures always: drawn by the installed renderer, else by the shim
    // within its bounds, never left to MuPDF on the page (asked once of a
    // chapter, and kept with it).
    const bool pictures = entry_may_show_svg(book, e);
    if (!tables && !pictures) return zip_file(book, own, e.name);
    std::string_view bytes =
        own.packed ? std::string_view(out.owned.emplace_back(unpacked(book, own))) : entry_view(book, own);
    if (tables) bytes = out.owned.emplace_back(scale_tables(std::string(bytes), scales->second, extras.em));
    if (pictures && (book.format == Format::Html || book.format == Format::Fb2)) {
        // A piece of an HTML page or a FictionBook: its SVG pictures drawn
        // as the page's are when MuPDF reads it whole.
        auto drawn = svg_pictures_inline(mu, book, std::string(bytes),
                                         book.beside_folder.empty() ? std::string(".") : book.beside_folder);
        if (drawn) bytes = out.owned.emplace_back(std::move(*drawn));
    } else if (pictures) {
        bytes = out.owned.emplace_back(rasterize_svg(mu, book, e.name, std::string(bytes), added, kept, drawn));
    }
    return {e.name, bytes};
}

// The files beside an HTML page in pieces that its pieces name (pictures,
// stylesheets), as ZIP members read from their files, each once; none of
// another book, or named as a member the copy holds already.
void beside_files(const Book& book, std::vector<ZipFile>& files, PreparedCopy& out) {
    if (book.format != Format::Html || book.beside_folder.empty() || book.pieced.empty()) return;
    if (!book.beside_found) {
        std::unordered_set<std::string_view> held;
        std::unordered_map<std::string_view, const Entry*> entry_of;
        for (const auto& e : book.entries) {
            held.insert(e.name);
            entry_of.emplace(e.name, &e);
        }
        held.insert(kEngineCss);
        std::unordered_set<std::string> seen;
        auto found = std::make_shared<std::vector<BesideFile>>();
        for (const auto& c : book.spine) {
            const auto at = entry_of.find(c.name);
            if (at == entry_of.end()) continue;
            for (BesideFile& f : files_beside(entry_view(book, *at->second), book.beside_folder)) {
                if (held.count(f.name) || !seen.insert(f.name).second) continue;
                found->push_back(std::move(f));
            }
        }
        book.beside_found = std::move(found);
    }
    for (const BesideFile& f : *book.beside_found) {
        ZipFile z{out.owned.emplace_back(f.name), {}};
        // As the page read whole takes them: a stylesheet read whole when it
        // was found goes in as its bytes, any other file by its path and
        // the identity it was found with.
        if (f.kept) {
            z.bytes = out.owned.emplace_back(f.bytes);
        } else {
            z.file = out.owned.emplace_back(f.path);
            z.file_size = std::uint32_t(f.size);
            z.file_dev = f.dev;
            z.file_ino = f.ino;
        }
        files.push_back(z);
    }
}

// The text MuPDF parses of a chapter as the copy holds it (z).
std::string_view chapter_text(const Book& book, const Entry& own, const ZipFile& z, PreparedCopy& out) {
    if (z.method == 0 && z.file.empty()) return z.bytes;
    return out.owned.emplace_back(unpacked(book, own));
}

// A stylesheet of a copy that lays out one chapter: without the rules none
// of that chapter's elements can take (unused_rules.h), else as it is.
ZipFile sheet_for(const Book& book, const Entry& e, const ChapterNames& names, PreparedCopy& out) {
    auto fewer = without_unused_rules(entry_view(book, e), names);
    if (!fewer) return zip_file(book, e, e.name);
    return {e.name, out.owned.emplace_back(std::move(*fewer))};
}

// A book with no patterns to hyphenate it still gets its chapters' runs no
// line could hold broken (break_long_runs), by a hyphenator of no patterns.
const Hyphenator* or_no_patterns(const Hyphenator* hyphenator) {
    static const Hyphenator none;
    return hyphenator ? hyphenator : &none;
}

}  // namespace

bool prepared_bytes(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                    const std::string& tag, const Extras& extras, PreparedCopy& out,
                    [[maybe_unused]] std::string& error, std::vector<KeptPicture>* kept) {
    hyphenator = or_no_patterns(hyphenator);
    std::unordered_set<std::string_view> spine_names;
    for (const auto& c : book.spine) spine_names.insert(c.name);
    auto is_chapter = [&](const Entry& e) { return book.format == Format::Txt || spine_names.count(e.name) > 0; };
    // Kept from an earlier copy, the chapter copies or the cache file when
    // made with the same dictionary for the same chapters.
    std::size_t chapters = 0;
    if (hyphenator)
        for (const auto& e : book.entries) chapters += is_chapter(e) ? 1 : 0;
    if (hyphenator && (book.hyphenated_tag != tag || book.hyphenated.size() != chapters)) {
        std::vector<Entry> made;
        made.reserve(chapters);
        const bool alone = book.hyphenated_tag == tag;
        for (auto& e : book.entries) {
            if (!is_chapter(e)) continue;
            auto done = alone ? book.hyphenated_alone.find(e.name) : book.hyphenated_alone.end();
            if (done != book.hyphenated_alone.end())
                made.push_back(std::move(done->second));
            else
                made.push_back(pack_chapter(e.name, hyphenator->hyphenate_chapter(entry_bytes(book, e))));
            // A plain text's part is made again from its file if it is
            // needed unhyphenated, an EPUB's chapter read again from the
            // book's ZIP: kept, the text was in memory twice. What the copy
            // asks of it is known first.
            (void)entry_may_show_svg(book, e);
            (void)entry_holds_table(book, e);
            unmake_text_part(book, e);
            let_go_chapter(book, e);
        }
        book.hyphenated = std::move(made);
        book.hyphenated_alone.clear();
        book.hyphenated_tag = tag;
    }
    out.file = book.file;
    if (book.format == Format::Txt) {
        // The stylesheet goes in front of nothing else of the book's.
        const std::string& x = hyphenator ? entry_bytes(book, book.hyphenated.front()) : book.entries.front().bytes;
        auto head = x.find("<head>");
        std::string& copy = out.owned.emplace_back(x);
        copy.insert(head + 6, "<style type=\"text/css\">" + xml::escape(engine_css) + "</style>");
        out.pieces.emplace_back(std::string_view(copy));
        return true;
    }
    std::vector<ZipFile> files;
    files.reserve(book.entries.size() + 1);
    // "mimetype" first, as readers of the container expect, then the files
    // every chapter reads (MuPDF looks a name up by walking the directory
    // from its start: with the chapters last, a book of thousands of them
    // does not walk them all for its stylesheets).
    for (const auto& e : book.entries)
        if (e.name == "mimetype") files.push_back(zip_file(book, e, e.name));
    files.push_back({kEngineCss, out.owned.emplace_back(engine_css)});
    for (const auto& e : book.entries)
        if (e.name != "mimetype" && e.name != kEngineCss && !is_chapter(e)) files.push_back(zip_file(book, e, e.name));
    std::vector<Entry> added;
    std::size_t chapter = 0;
    for (const auto& e : book.entries) {
        if (e.name == "mimetype" || e.name == kEngineCss || !is_chapter(e)) continue;
        // A plain text's part not made yet (let go once hyphenated) is
        // made for a copy that takes it as it is.
        if (!hyphenator && e.text_to > e.text_from) (void)entry_bytes(book, e);
        files.push_back(
            finished_chapter(mu, book, e, hyphenator ? book.hyphenated[chapter++] : e, extras, added, out, kept));
    }
    for (auto& e : added) files.push_back({e.name, out.owned.emplace_back(std::move(e.bytes))});
    beside_files(book, files, out);
    lay_out_zip(files, out);
    return true;
}

bool chapter_copy(mu_engine* mu, Book& book, const std::string& engine_css, const Hyphenator* hyphenator,
                  const std::string& tag, const Extras& extras, const std::string& chapter, PreparedCopy& out,
                  std::string& error) {
    hyphenator = or_no_patterns(hyphenator);
    std::unordered_set<std::string_view> spine_names;
    for (const auto& c : book.spine) spine_names.insert(c.name);
    Entry* shown = nullptr;
    for (auto& e : book.entries)
        if (e.name == chapter) shown = &e;
    if (!shown) {
        error = "the book holds no " + chapter;
        return false;
    }
    if (reading_book_file(book) && !read_entry(book, *shown, error)) return false;
    const Entry* own = shown;
    if (hyphenator) {
        if (book.hyphenated_tag != tag) {
            book.hyphenated.clear();
            book.hyphenated_alone.clear();
            book.hyphenated_tag = tag;
        }
        std::size_t k = 0;
        for (const auto& e : book.entries) {
            if (&e == shown) break;
            k += spine_names.count(e.name);
        }
        if (!book.hyphenated.empty() && k < book.hyphenated.size()) {
            own = &book.hyphenated[k];  // made for the whole book already (a cache file's)
        } else {
            auto [it, fresh] = book.hyphenated_alone.try_emplace(chapter);
            if (fresh) it->second = pack_chapter(chapter, hyphenator->hyphenate_chapter(entry_bytes(book, *shown)));
            own = &it->second;
        }
    }
    // The other chapters are never laid out on this copy: one still in the
    // book file goes in unread. A spine item that is no page (a picture)
    // may be shown by the chapter, so it goes in as the whole copy has it.
    if (reading_book_file(book))
        for (auto& e : book.entries)
            if (e.member >= 0 && spine_names.count(e.name) && !ascii_ends_with(e.name, ".xhtml") &&
                !ascii_ends_with(e.name, ".html") && !ascii_ends_with(e.name, ".htm"))
                if (!read_entry(book, e, error)) return false;
    out.file = book.file;
    std::vector<ZipFile> files;
    files.reserve(book.entries.size() + 1);
    for (const auto& e : book.entries)
        if (e.name == "mimetype") files.push_back(zip_file(book, e, e.name));
    std::vector<Entry> added;
    const ZipFile shown_file = finished_chapter(mu, book, *shown, *own, extras, added, out, nullptr, &out.drawn);
    const std::optional<ChapterNames> names =
        leaving_out_unused_rules() ? names_of_chapter(chapter_text(book, *own, shown_file, out)) : std::nullopt;
    for (const auto& e : book.entries) {
        if (e.name == "mimetype" || e.name == kEngineCss) continue;
        if (&e == shown)
            files.push_back(shown_file);
        else if (names && ascii_ends_with(e.name, ".css"))
            files.push_back(sheet_for(book, e, *names, out));
        else
            files.push_back(zip_file(book, e, e.name));
    }
    for (auto& e : added) {
        files.push_back({e.name, out.owned.emplace_back(std::move(e.bytes))});
        for (auto& d : out.drawn)
            if (d.name == e.name) d.png = files.back().bytes;
    }
    files.push_back({kEngineCss, out.owned.emplace_back(engine_css)});
    beside_files(book, files, out);
    lay_out_zip(files, out);
    return true;
}

}  // namespace crengine_shim
