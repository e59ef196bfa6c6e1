// The word index mode.
#include "modes/words.h"

#include <sys/stat.h>

#include <optional>
#include <string_view>
#include <vector>

#include "book/settings.h"
#include "book/start.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "modes/app.h"
#include "modes/engine_books.h"
#include "say.h"
#include "orvell_platform/layout.h"
#include "orvell_records/store.h"
#include "orvell_formats/words.h"

namespace velmar_reader::app {

namespace {

constexpr std::uint32_t kPageW = orvell_platform::kLayoutWidth, kPageH = 1680;
constexpr const char* kUsage = "usage: velmar-reader --words BOOK DIR";
// A few ordinary chapters' characters.
constexpr std::size_t kKeptUnits = 262144;
constexpr std::size_t kLayoutStore = 16u << 20;

}  // namespace

int index_words(WordsBook& doc, std::string_view book, const std::filesystem::path& dir, std::uint64_t size,
                std::int64_t mtime, std::chrono::steady_clock::time_point opened) {
    const std::string b(book);
    auto count = doc.page_count();
    if (!count) {
        say("the engine would not say how long " + b + " is (" + count.error().text() + ").");
        return 1;
    }
    // First pass: where every page starts; second: the text between starts,
    // without turning pages again.
    std::vector<std::string> starts;
    starts.reserve(*count);
    for (std::uint32_t p = 1; p <= *count; ++p) {
        if (auto turned = doc.go_to_page(p); !turned) {
            say("the engine would not turn to page " + std::to_string(p) + " (" + turned.error().text() + ").");
            return 1;
        }
        auto at = doc.position();
        if (!at) {
            say("the engine would not say where page " + std::to_string(p) + " starts (" + at.error().text() + ").");
            return 1;
        }
        starts.push_back(std::move(*at));
    }
    // Each page's text goes to the writer as it comes, so only one page is
    // held at a time.
    auto writer = orvell_formats::words::Writer::start(dir, orvell_records::store::digest_of(book), book, size, mtime);
    if (!writer) {
        say(writer.error().text());
        return 1;
    }
    // The last page runs to the book's end: all of it is indexed, not only
    // the element it starts in. Where the engine cannot say where the book
    // ends, that element's text is what is left.
    std::optional<std::string> end;
    if (!starts.empty()) {
        if (auto e = doc.end_position())
            end = std::move(*e);
        else
            say("the engine would not say where " + b + " ends (" + e.error().text() +
                "), so the last page is indexed as far as its first element goes.");
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        auto text = i + 1 < starts.size() ? doc.range_text(starts[i], starts[i + 1])
                    : end                 ? doc.range_text(starts[i], *end)
                                          : doc.position_text(starts[i]);
        if (!text)
            say("page " + std::to_string(i + 1) + " has no text the engine would give (" + text.error().text() + ").");
        // A word hyphenated across two pages is one word, of the page it
        // begins on. Where the engine cannot say, the page ends a word.
        bool runs_on = false;
        if (text && i + 1 < starts.size())
            if (auto r = doc.runs_on(starts[i + 1])) runs_on = *r;
        if (auto added = writer->add(starts[i], text ? *text : std::string_view(), runs_on); !added) {
            say(added.error().text());
            return 1;
        }
    }
    const std::uint64_t ms = ms_since(opened);
    auto written = writer->finish();
    if (!written) {
        say(written.error().text());
        return 1;
    }
    struct stat st {};
    const std::uint64_t bytes = ::stat(written->c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    say("indexed " + std::to_string(starts.size()) + " pages of " + b + " into " + written->string() + " (" +
        std::to_string(bytes) + " bytes) in " + std::to_string(ms) + " ms");
    return 0;
}

int words(const Args& args) {
    if (args.size() != 2) {
        say("--words takes two arguments and was given " + std::to_string(args.size()) + ".\n" + kUsage);
        return 1;
    }
    const std::string& book = args[0];
    struct stat st {};
    if (::stat(book.c_str(), &st) != 0) {
        say(book + " is not a file, so there are no words to index.");
        return 2;
    }
    if (!S_ISREG(st.st_mode)) {
        say(book + " is not a file.");
        return 2;
    }
    // Laid-out chapters behind the walk are not kept either: the page
    // count lays every chapter out at the open, and the walk again, one
    // chapter at a time.
    crengine::engine::Engine::set_layout_store_limit(kLayoutStore);
    auto started = book::start_for(kPageW, kPageH);
    if (!started) {
        say(started.error().text());
        return 1;
    }
    auto doc = started->engine.open(book);
    if (!doc) {
        say(book + " would not open: " + doc.error().text());
        return 1;
    }
    // The index walks the book once, page after page: parsed chapters
    // behind the walk are never asked for again.
    if (auto kept = doc->keep_parsed_chapters(kKeptUnits); !kept)
        say("the engine would not bound its parsed chapters (" + kept.error().text() + "); indexing all the same.");
    const auto opened = std::chrono::steady_clock::now();
    const std::int64_t mtime = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
    DocumentWords pages(*doc);
    return index_words(pages, book, args[1], static_cast<std::uint64_t>(st.st_size), mtime, opened);
}

}  // namespace velmar_reader::app
