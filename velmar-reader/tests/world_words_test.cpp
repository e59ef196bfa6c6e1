// The word index and the search of books in the world's scripts, made here
// from Debian's own translations in every format the tools at hand write:
// each word of the text, as a reader of its language tells the words apart
// (letters with the marks written on them, so a virama cuts no Hindi or
// Sinhala word), is in the index whole and is found by a search typed as a
// keyboard writes it (composed); a text written decomposed is indexed as
// its composed twin is; and a word hyphenated across two pages is one word.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "engine_world.h"
#include "orvell_formats/words.h"
#include "orvell_records/store.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using orvell_testing::slurp;
using reader_test::EngineWorld;
using reader_test::run_reader;

// Writes OUT.txt, the messages of a language's catalogues as paragraphs
// (decomposed, NFD, when asked), and OUT.words, the text's words one a
// line as a reader sees them: runs of letters, marks and digits (and the
// joiners within a conjunct), composed as typed.
const char* const kPrepare = R"(import gettext, sys, unicodedata
lang, out, nfd = sys.argv[1], sys.argv[2], sys.argv[3] == '1'
msgs = []
for d in sys.argv[4:]:
    try:
        t = gettext.GNUTranslations(open('/usr/share/locale/%s/LC_MESSAGES/%s.mo' % (lang, d), 'rb'))
    except OSError:
        continue
    some = [v for k, v in sorted(t._catalog.items(), key=lambda e: str(e[0])) if k and isinstance(v, str)]
    msgs += [' '.join(m.split()) for m in some if m.strip()][:200]
text = '\n\n'.join(msgs) + '\n'
words, run = [], ''
for c in text + ' ':
    if unicodedata.category(c)[0] in 'LMN' or c in '\u200c\u200d':
        run += c
        continue
    if any(unicodedata.category(x)[0] in 'LN' for x in run):
        words.append(unicodedata.normalize('NFC', run))
    run = ''
open(out + '.txt', 'w').write(unicodedata.normalize('NFD', text) if nfd else text)
open(out + '.words', 'w').write('\n'.join(words) + '\n')
)";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// The HTML page of a text's paragraphs.
std::string html_of(const std::string& text, const std::string& lang) {
    std::string out =
        "<html lang=\"" + lang + "\"><head><meta charset=\"utf-8\"/><title>" + lang + "</title></head><body>\n";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\n\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string p = text.substr(at, end - at);
        if (!p.empty() && p != "\n") out += "<p>" + escaped(p) + "</p>\n";
        at = end + 2;
    }
    return out + "</body></html>\n";
}

// The same text in every format the tools here write (each one whose tool
// is missing or fails is left out): plain text, HTML, and from the HTML
// pandoc's EPUB, FictionBook, DOCX and RTF, calibre's AZW3 and MOBI, and
// LibreOffice's PDF when asked.
std::vector<std::filesystem::path> books_of(const std::filesystem::path& dir, const std::string& name,
                                            const std::string& lang, bool pdf) {
    std::vector<std::filesystem::path> out;
    const std::filesystem::path txt = dir / (name + ".txt"), html = dir / (name + ".html");
    out.push_back(txt);
    std::ofstream(html) << html_of(slurp(txt), lang);
    out.push_back(html);
    auto made = [&](const std::string& ext, const std::string& command) {
        const std::filesystem::path book = dir / (name + "." + ext);
        if (run(command + " >/dev/null 2>&1") && std::filesystem::exists(book)) out.push_back(book);
    };
    if (have("pandoc")) {
        for (const auto& [ext, to] :
             {std::pair<std::string, std::string>{"epub", "epub"}, {"fb2", "fb2"}, {"docx", "docx"}, {"rtf", "rtf"}})
            made(ext, "pandoc -s -f html -t " + to + " --metadata title=" + lang + " " + sh(html.string()) + " -o " +
                          sh((dir / (name + "." + ext)).string()));
    }
    if (have("ebook-convert") && std::filesystem::exists(dir / (name + ".epub")))
        for (const char* ext : {"azw3", "mobi"})
            made(ext, "ebook-convert " + sh((dir / (name + ".epub")).string()) + " " +
                          sh((dir / (name + "." + ext)).string()));
    if (pdf && have("soffice"))
        made("pdf", "cd " + sh(dir.string()) + " && HOME=" + sh(dir.string()) +
                        " timeout 120 soffice --headless --convert-to pdf " + sh(html.filename().string()));
    return out;
}

// The word table of the index the reader writes for a book: word ->
// occurrences.
std::map<std::string, std::uint64_t> indexed(const EngineWorld& w, const std::filesystem::path& book) {
    const auto dir = w.dir / "index";
    auto r = run_reader({"--words", book.string(), dir.string()}, w.env());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string file = slurp(dir / orvell_records::store::digest_of(book.string()));
    std::map<std::string, std::uint64_t> out;
    auto field = [&](const std::string& key) {
        const std::size_t at = file.find("\n" + key + "\t");
        return at == std::string::npos ? std::size_t(0) : std::size_t(std::stoul(file.substr(at + key.size() + 2)));
    };
    const std::size_t from = field("word-at"), to = field("offset-at");
    for (const std::string& line : lines_of(file.substr(from, to - from))) {
        const std::size_t tab = line.find('\t'), last = line.rfind('\t');
        out[line.substr(0, tab)] = std::stoull(line.substr(last + 1));
    }
    return out;
}

struct Script {
    const char* lang;
    const char* name;
    std::vector<const char*> domains;
    bool decomposed = false;
    // Whether LibreOffice's PDF names the script's letters: its Devanagari
    // and Sinhala conjuncts it draws as glyphs of no character, so that
    // page's own text lacks them.
    bool pdf = false;
};

}  // namespace

TEST(WorldWords, EachWordOfEachScriptIsIndexedAndFoundWholeInEveryFormat) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("python3")) GTEST_SKIP() << "python3 reads the translations";
    EngineWorld w;
    const std::filesystem::path script = w.dir / "prepare.py";
    std::ofstream(script) << kPrepare;
    const Script scripts[] = {
        {"hi", "hindi", {"glib20", "gtk30"}},
        {"si", "sinhala", {"glib20", "gtk30"}},
        {"vi", "vietnamese", {"glib20", "coreutils"}, false, true},
        {"vi", "vietnamese-nfd", {"glib20", "coreutils"}, true, true},
    };
    auto engine = crengine::engine::Engine::create(w.fonts(), w.data());
    ASSERT_TRUE(engine) << engine.error().text();
    ASSERT_TRUE(engine->set_page_size(1264, 1680));
    std::map<std::string, std::map<std::string, std::uint64_t>> composed_twin;
    int made = 0;
    for (const Script& s : scripts) {
        std::string command = "python3 " + sh(script.string()) + " " + s.lang + " " + sh((w.dir / s.name).string()) +
                              (s.decomposed ? " 1" : " 0");
        for (const char* d : s.domains) command += std::string(" ") + d;
        ASSERT_TRUE(run(command)) << command;
        const std::vector<std::string> words = lines_of(slurp(w.dir / (std::string(s.name) + ".words")));
        if (words.size() < 200) continue;  // too few of Debian's translations here
        ++made;
        const std::set<std::string> distinct(words.begin(), words.end());
        for (const auto& book : books_of(w.dir.path, s.name, s.lang, s.pdf)) {
            SCOPED_TRACE(book.filename().string());
            const auto table = indexed(w, book);
            std::vector<std::string> unindexed;
            for (const std::string& word : distinct)
                if (!table.contains(orvell_formats::words::fold(word))) unindexed.push_back(word);
            EXPECT_TRUE(unindexed.empty()) << unindexed.size() << " of " << distinct.size()
                                           << " words are not in the index, the first " << unindexed.front();
            // A decomposed text is indexed as its composed twin, word for
            // word and count for count.
            const std::string format = book.extension().string();
            if (s.decomposed && composed_twin.contains(format)) {
                EXPECT_TRUE(table == composed_twin[format]) << "the decomposed text's index differs from its twin's";
            } else if (!s.decomposed) {
                composed_twin[format] = table;
            }
            auto doc = engine->open(book.string());
            ASSERT_TRUE(doc) << doc.error().text();
            std::vector<std::string> unfound;
            for (const std::string& word : distinct) {
                auto found = doc->find(word, std::nullopt, true);
                if (!found || !*found) unfound.push_back(word);
            }
            EXPECT_TRUE(unfound.empty()) << unfound.size() << " of " << distinct.size()
                                         << " words are not found, the first " << unfound.front();
        }
    }
    if (made < 3) GTEST_SKIP() << "too few of Debian's translations are installed (libglib2.0-data, gtk3)";
}

// A book of long words, hyphenated where its lines end: where a page
// begins inside a word, the word is one word of the index, counted for the
// page it begins on (no part of it is a word of the index), and the search
// from that page's start finds it on that page.
TEST(WorldWords, AWordHyphenatedAcrossTwoPagesIsOneWord) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc")) GTEST_SKIP() << "pandoc makes the book";
    EngineWorld w;
    const char* const long_words[] = {
        "characteristically", "incomprehensibility", "internationalisation", "responsibilities",
        "extraordinarily",    "misunderstanding",    "photographically",     "representatives",
        "unquestionably",     "disproportionately",  "counterintelligence",  "electromagnetic",
        "uncharacteristic",   "overwhelmingly",      "telecommunications",   "interdisciplinary"};
    std::string md = "---\ntitle: Long Words\nlang: en-GB\n---\n\n";
    std::set<std::string> source{"long", "words"};  // the title's
    for (int p = 0; p < 120; ++p) {
        for (int i = 0; i < 60; ++i) {
            const std::string word = long_words[(p * 7 + i * 5 + i / 3) % 16];
            source.insert(word);
            md += word + (i == 59 ? ".\n\n" : " ");
        }
    }
    std::ofstream(w.dir / "long.md") << md;
    const auto book = w.dir / "long.epub";
    ASSERT_TRUE(run("pandoc --quiet " + sh((w.dir / "long.md").string()) + " -o " + sh(book.string())));
    const auto table = indexed(w, book);
    for (const auto& [word, count] : table) EXPECT_TRUE(source.contains(word)) << word << " is a part of a word";
    for (const std::string& word : source) EXPECT_TRUE(table.contains(word)) << word;

    auto engine = crengine::engine::Engine::create(w.fonts(), w.data());
    ASSERT_TRUE(engine) << engine.error().text();
    ASSERT_TRUE(engine->set_page_size(1264, 1680));
    // Hyphenated as the reader hyphenates.
    ASSERT_TRUE(engine->set_hyphenation_language("en-GB"));
    ASSERT_TRUE(engine->set_hyphenation_by_book(true));
    auto doc = engine->open(book.string());
    ASSERT_TRUE(doc) << doc.error().text();
    const std::uint32_t pages = doc->page_count().value();
    std::vector<crengine::document::Position> starts;
    for (std::uint32_t p = 1; p <= pages; ++p) {
        ASSERT_TRUE(doc->go_to_page(p));
        starts.push_back(doc->position().value());
    }
    std::size_t inside = 0;
    for (std::uint32_t p = 2; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const auto before = doc->range_text(starts[p - 2], starts[p - 1]).value();
        const auto after = doc->range_text(starts[p - 1], p < pages ? starts[p] : doc->end_position().value()).value();
        const bool runs_on = doc->text_runs_on(starts[p - 1]).value();
        // The engine says a page runs on exactly where it begins inside one
        // of the book's words.
        const std::string head = before.substr(before.find_last_of(" \n") + 1);
        const std::string word = head + after.substr(0, after.find_first_of(" .\n"));
        const bool cut = !head.empty() && !source.contains(head) && source.contains(word);
        EXPECT_EQ(runs_on, cut) << "…" << before.substr(before.size() - std::min<std::size_t>(before.size(), 20)) << "|"
                                << after.substr(0, 20) << "…";
        if (!runs_on) continue;
        ++inside;
        auto found = doc->find(word, starts[p - 2], true);
        ASSERT_TRUE(found && *found) << word;
        EXPECT_EQ(doc->position_page(**found).value(), p - 1) << word;
    }
    ASSERT_GT(inside, 0u) << "no page of " << pages << " begins inside a word: the book shows nothing";
}
