// The notes export, for the open book and for every book with notes.
#include "modes/notes_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "book/settings.h"
#include "book/start.h"
#include "crengine/document.h"
#include "modes/app.h"
#include "modes/engine_books.h"
#include "orvell_platform/error.h"
#include "orvell_platform/files.h"
#include "orvell_platform/layout.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "say.h"
#include "orvell_records/annotexport.h"
#include "orvell_records/notes.h"
#include "orvell_records/recents.h"
#include "orvell_records/store.h"

namespace velmar_reader::app {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace fs = std::filesystem;

namespace {

using orvell_records::notes::Annotation;
using orvell_records::notes::Kind;

// 16 shifted left by 20 is 16777216 bytes, or 16 MiB, handed to read_whole as its limit.
constexpr std::size_t kLargestNotesFile = 16u << 20;

// A path on Linux is plain bytes and need not be valid UTF-8, so it is converted before it goes
// into a message. The result is for display and must not be used to open the file.
std::string shown(const fs::path& p) { return orvell_platform::text::lossy_utf8(p.string()); }

// The annotations file's text; none when there is no such file.
orvell_platform::Result<std::optional<std::string>> read_notes_file(const fs::path& path) {
    // A missing file counts as success with an empty optional, which lets callers tell a book
    // without notes from one whose notes cannot be read. Every other error is returned with the
    // path added.
    auto text = orvell_platform::files::read_whole(path, kLargestNotesFile);
    if (text) return std::optional<std::string>(std::move(*text));
    if (text.error().os_code == ENOENT) return std::optional<std::string>{};
    return fail(text.error().with_context("cannot read " + shown(path)));
}

// One highlight or note is enough; a list that is empty or holds nothing but bookmarks gives
// false, matching the filter in export_current_notes.
bool worth_exporting(const std::vector<Annotation>& list) {
    return std::any_of(list.begin(), list.end(), [](const Annotation& a) { return a.kind != Kind::Bookmark; });
}

// Runs this very program for one book. /proc/self/exe is the running
// program's own file whatever happened to its path since it started, so no
// other program can stand in for it.
bool export_in_child(const std::string& book, const fs::path& folder) {
    namespace child = orvell_platform_linux::child;
    // The arguments after the flag are the two that export_notes_cli expects, the book and then
    // the output folder.
    child::Command plan{.argv = {"/proc/self/exe", "--export-notes", book, folder.string()}};
    // The child prints the path it wrote on standard output, which would mix with the summary of
    // the run over all books, so it is dropped. Its error text still reaches the standard error
    // stream shared with this process.
    plan.out = child::Stream::Null;
    plan.err = child::Stream::Inherit;
    auto done = child::run(plan);
    // An error here means the run itself failed, and it is logged. A child that ran but did not
    // succeed gives only false, since export_notes_cli has already printed its reason.
    if (!done) {
        const auto& e = done.error();
        say("notes export: cannot run this reader again for " + orvell_platform::text::quoted(book) + ": " +
            (e.os_code != 0 ? orvell_platform::os_error_text(e.os_code) : e.text()));
        return false;
    }
    return done->succeeded();
}

std::string books(std::uint32_t n) { return n == 1 ? "book" : "books"; }

}  // namespace

// Works in the order read, filter, place, sort, write. Each step returns its error at once, and as
// the write comes last, a failure before it leaves the folder untouched by this call.
orvell_platform::Result<fs::path> export_current_notes(NotesBook& book, std::string_view book_path,
                                                       std::string_view title, std::string_view author,
                                                       const std::vector<chapter::Entry>& chapters,
                                                       std::uint32_t page_count, const fs::path& folder) {
    const fs::path file = orvell_records::store::notes_file_for_in(orvell_records::store::data_dir(), book_path);
    auto text = read_notes_file(file);
    if (!text) return std::unexpected(text.error());
    // A missing notes file is parsed as empty text and so takes the same path as an empty file.
    auto parsed = orvell_records::notes::parse_strict(text->value_or(""));
    if (!parsed) return std::unexpected(parsed.error());

    std::vector<Annotation> list;
    // Bookmarks are left out before any position is looked up, so a bookmark that cannot be placed
    // does not stop the export. The kept entries are moved out, and parsed must not be read after
    // this.
    for (Annotation& a : *parsed)
        if (a.kind != Kind::Bookmark) list.push_back(std::move(a));
    // Page and chapter are taken from the book as it is laid out now and replace what the record
    // held. A single position without a page fails the whole export.
    for (Annotation& a : list) {
        auto page = book.page_of(a.start);
        if (!page) return std::unexpected(page.error());
        a.page = *page;
        a.chapter = chapter::locate(chapters, *page, page_count).title;
    }
    // Sorts by place in the book, not by page number, so two notes on one page also come out in
    // reading order. When the engine cannot compare two positions the answer is "not less", and
    // the stable sort keeps entries that count as equal in their file order.
    if (list.size() >= 2) {
        std::stable_sort(list.begin(), list.end(), [&](const Annotation& x, const Annotation& y) {
            const auto order = book.compare(x.start, y.start);
            return order && *order == std::strong_ordering::less;
        });
    }
    auto written =
        orvell_records::annotexport::write(folder, orvell_records::store::digest_of(book_path), title, author, list);
    if (!written) return std::unexpected(written.error());
    return *written;
}

// Two zero counts give the hint instead of a count. With 1 exported and 2 failed the text says "1
// book" and then adds "Could not export 2 books."
std::string export_summary(std::uint32_t exported, std::uint32_t failed) {
    if (exported == 0 && failed == 0) return "Nothing to export yet. Add highlights or notes in a book.";
    std::string out =
        "Exported notes from " + std::to_string(exported) + " " + books(exported) + ". Find them in Notes.";
    if (failed > 0) out += " Could not export " + std::to_string(failed) + " " + books(failed) + ".";
    return out;
}

namespace {

// Opens BOOK as the reader would and exports its notes into the folder.
orvell_platform::Result<fs::path> export_one(const std::string& book, const fs::path& folder) {
    constexpr std::uint32_t kPageW = orvell_platform::kLayoutWidth, kPageH = 1680;
    auto conf = book::load_conf();
    if (!conf) return std::unexpected(conf.error());
    auto started = book::start_for(kPageW, kPageH);
    if (!started) return std::unexpected(started.error());
    auto& [settings, engine] = *started;
    // The settings reach the engine before the book is opened, because the page count, the
    // contents and each note's page are asked for afterwards and depend on the layout.
    if (auto applied = book::apply(engine, book::resolved_for(settings, *conf, book), settings.font_px, kPageW, kPageH,
                                   book::header_shown(*conf), book::footer_shown(*conf));
        !applied) {
        return std::unexpected(applied.error());
    }
    auto doc = engine.open(book);
    // The engine has its own error type, so its text is carried over into a platform error of kind
    // Other; the same is done for each document call below.
    if (!doc) return fail(ErrorKind::Other, doc.error().text());
    auto pages = doc->page_count();
    if (!pages) return fail(ErrorKind::Other, pages.error().text());
    auto toc = doc->toc();
    if (!toc) return fail(ErrorKind::Other, toc.error().text());
    std::vector<chapter::Entry> chapters;
    for (const auto& entry : *toc) chapters.push_back({entry.title, entry.page});
    auto title = doc->title();
    if (!title) return fail(ErrorKind::Other, title.error().text());
    auto author = doc->author();
    if (!author) return fail(ErrorKind::Other, author.error().text());
    // Presents the open document through the NotesBook interface, so export_current_notes needs no
    // knowledge of the engine. The document lives until this function returns, which covers the
    // whole call.
    DocumentNotes places(*doc);
    return export_current_notes(places, book, *title, *author, chapters, *pages, folder);
}

}  // namespace

// Standard output carries only the path of the written file, and the usage and error texts go to
// standard error, so a caller can capture the path alone.
int export_notes_cli(const Args& args) {
    if (args.size() != 2) {
        std::fputs("usage: velmar-reader --export-notes BOOK OUT_DIR\n", stderr);
        return 1;
    }
    auto written = export_one(args[0], args[1]);
    if (!written) {
        std::fprintf(stderr, "Could not export notes: %s\n", written.error().text().c_str());
        return 1;
    }
    std::printf("%s\n", written->c_str());
    return 0;
}

// count is the number of arguments after the flag, and the mode takes none. Orphaned notes files
// are counted first and then the recent books are exported, so both feed the same failed total.
int export_all_notes(std::size_t count) {
    if (count != 0) {
        std::fputs("usage: velmar-reader --export-all-notes\n", stderr);
        return 1;
    }
    const fs::path data = orvell_records::store::data_dir();
    const std::vector<orvell_records::recents::Recent> recent =
        orvell_records::recents::list(data, "/var/lib/velmar/reader", 0);
    // Notes files are named by digest, so the digests of the recent books are what the directory
    // listing is matched against.
    std::vector<std::string> digests;
    for (const auto& r : recent) digests.push_back(orvell_records::store::digest_of(r.path));

    std::error_code ec;
    fs::directory_iterator it(data, ec);
    if (ec) {
        std::printf("Could not read the notes records: %s\n", orvell_platform::os_error_text(ec.value()).c_str());
        return 1;
    }
    std::uint32_t exported = 0, failed = 0;
    std::vector<fs::path> orphans;
    // An error partway through the listing ends the walk without ending the mode; the orphans
    // found so far are still counted.
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (p.extension() != ".notes") continue;
        // For "abc.notes" the stem "abc" is the digest; when no recent book has it, the file is an
        // orphan.
        const std::string digest = p.stem().string();
        if (std::find(digests.begin(), digests.end(), digest) == digests.end()) orphans.push_back(p);
    }
    // A directory is listed in no particular order, so sorting keeps the log the same from run to
    // run.
    std::sort(orphans.begin(), orphans.end());
    for (const fs::path& p : orphans) {
        auto text = read_notes_file(p);
        if (text && !text->has_value()) continue;  // gone since the listing
        // An orphan counts as failed when it cannot be read, cannot be parsed, or holds a
        // highlight or note. One with nothing but bookmarks is passed over in silence, as nothing
        // would have been exported from it.
        bool counts = !text;
        if (!counts) {
            auto parsed = orvell_records::notes::parse_strict(**text);
            counts = !parsed || worth_exporting(*parsed);
        }
        if (counts) {
            ++failed;
            say("notes export: no available book for " + p.stem().string());
        }
    }

    const fs::path folder = orvell_records::annotexport::folder();
    // The notes are read and parsed here first so that a child process is started only for a book
    // with something to export. Books without a notes file, or with bookmarks alone, count neither
    // as exported nor as failed.
    for (const auto& r : recent) {
        auto text = read_notes_file(orvell_records::store::notes_file_for_in(data, r.path));
        if (!text) {
            say("notes export: " + text.error().text());
            ++failed;
            continue;
        }
        if (!text->has_value()) continue;
        auto parsed = orvell_records::notes::parse_strict(**text);
        if (!parsed) {
            say("notes export: " + parsed.error().text());
            ++failed;
            continue;
        }
        if (!worth_exporting(*parsed)) continue;
        if (export_in_child(r.path, folder))
            ++exported;
        else
            ++failed;
    }
    std::printf("%s\n", export_summary(exported, failed).c_str());
    std::fflush(stdout);
    // One failure, an orphan included, makes the status 1 even when other books were exported.
    return failed > 0 ? 1 : 0;
}

}  // namespace velmar_reader::app
