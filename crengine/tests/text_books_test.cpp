// Plain-text books as owners have them, at the devices' own pages: texts in
// the code pages of the systems they were typed on, in UTF-16 and UTF-32
// with their marks and in UTF-16 without (made here by iconv from the same
// words in UTF-8), read as those words and said in the log; FictionBook and
// HTML books whose declaration is missing or lies; texts without line
// ends, cut into parts inside their one line, whose positions still name
// the line; and texts whose page text must keep their first characters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>

#include "book.h"
#include "opened_file.h"
#include "orvell_platform/fd.h"
#include "crengine/document.h"
#include "crengine/engine.h"
#include "dom.h"
#include "encoding.h"
#include "loaders.h"
#include "helpers.h"
#include "orvell_testing/process.h"

using namespace crengine;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;

namespace {

using crengine_test::device_geometries;
using crengine_test::Geometry;
using crengine_test::ReadingEngine;

// A book in one encoding: the words, what iconv calls the encoding, the
// mark written before them, what the log must name, and the tesseract
// language that reads them back from the page. Only Russian is read back:
// the installed English model reads accented letters loosely, so its
// reading of a Latin page tells no right decoding from a wrong one, and no
// CJK model is installed; the engine's own text of the page is checked for
// every book.
struct Coded {
    const char* file;
    const char* iconv;
    std::string mark;
    const char* logged;
    const char* ocr;
    std::string words;
};

const std::string kRussian =
    "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный - пора, красавица, проснись: открой "
    "сомкнуты негой взоры навстречу северной Авроры, звездою севера явись! Вечор, ты помнишь, вьюга злилась, "
    "на мутном небе мгла носилась; луна, как бледное пятно, сквозь тучи мрачные желтела, и ты печальная сидела.";
const std::string kFrench =
    "Demain, dès l’aube, à l’heure où blanchit la campagne, je partirai. Vois-tu, je sais que tu m’attends. "
    "J’irai par la forêt, j’irai par la montagne. Je ne puis demeurer loin de toi plus longtemps. Le cœur "
    "serré, je marcherai les yeux fixés sur mes pensées, sans rien voir au dehors, sans entendre aucun bruit.";
const std::string kGerman =
    "Über allen Gipfeln ist Ruh, in allen Wipfeln spürest du kaum einen Hauch; die Vögelein schweigen im "
    "Walde. Warte nur, balde ruhest du auch. Füße, Größe und schöne Grüße: der Bär schläft während des "
    "Winters in einer Höhle, und die Käfer krabbeln über das grüne Moos am Ufer des Flusses.";
const std::string kCzech =
    "Příliš žluťoučký kůň úpěl ďábelské ódy. Na dlouhé cestě přes hory a řeky potkal starý poutník "
    "mnoho lidí, kteří mu vyprávěli příběhy o zlatých městech, o statečných rytířích a o moudrých králích. "
    "Večer se zastavil v malé vesnici, kde mu hospodský nabídl teplou polévku, chléb a čisté lůžko.";
const std::string kJapanese =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー"
    "泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。しかもあとで聞くとそれは書生という"
    "人間中で一番獰悪な種族であったそうだ。";
const std::string kSimplified =
    "道可道，非常道。名可名，非常名。无名天地之始，有名万物之母。故常无欲，以观其妙；常有欲，以观其徼。"
    "此两者同出而异名，同谓之玄。玄之又玄，众妙之门。天下皆知美之为美，斯恶已；皆知善之为善，斯不善已。";
const std::string kTraditional =
    "道可道，非常道。名可名，非常名。無名天地之始，有名萬物之母。故常無欲，以觀其妙；常有欲，以觀其徼。"
    "此兩者同出而異名，同謂之玄。玄之又玄，眾妙之門。天下皆知美之為美，斯惡已；皆知善之為善，斯不善已。";
const std::string kKorean =
    "모든 인간은 태어날 때부터 자유로우며 그 존엄과 권리에 있어 동등하다. 인간은 천부적으로 이성과 양심을 "
    "부여받았으며 서로 형제애의 정신으로 행동하여야 한다. 모든 사람은 인종, 피부색, 성, 언어, 종교에 따른 "
    "어떠한 종류의 차별이 없이 이 선언에 규정된 모든 권리와 자유를 향유할 자격이 있다.";

std::vector<Coded> coded_books() {
    return {
        {"ru-cp1251.txt", "CP1251", "", "WINDOWS-1251", "rus", kRussian},
        {"ru-koi8r.txt", "KOI8-R", "", "KOI8-R", "rus", kRussian},
        {"fr-cp1252.txt", "CP1252", "", "WINDOWS-1252", "", kFrench},
        {"de-latin1.txt", "ISO-8859-1", "", "WINDOWS-1252", "", kGerman},
        {"cs-latin2.txt", "ISO-8859-2", "", "ISO-8859-2", "", kCzech},
        {"ja-sjis.txt", "SHIFT_JIS", "", "CP932", "", kJapanese},
        {"ja-eucjp.txt", "EUC-JP", "", "EUC-JP", "", kJapanese},
        {"ja-iso2022jp.txt", "ISO-2022-JP", "", "ISO-2022-JP", "", kJapanese},
        {"ko-iso2022kr.txt", "ISO-2022-KR", "", "ISO-2022-KR", "", kKorean},
        {"zh-gb18030.txt", "GB18030", "", "GB18030", "", kSimplified},
        {"zh-big5.txt", "BIG5", "", "BIG5", "", kTraditional},
        {"ko-euckr.txt", "EUC-KR", "", "UHC", "", kKorean},
        {"ru-utf16le.txt", "UTF-16LE", "\xFF\xFE", "UTF-16LE", "rus", kRussian},
        {"ja-utf16be.txt", "UTF-16BE", "\xFE\xFF", "UTF-16BE", "", kJapanese},
        // With no mark: told by where the zero bytes of their line ends
        // and spaces fall.
        {"ru-utf16le-unmarked.txt", "UTF-16LE", "", "UTF-16LE", "rus", kRussian},
        {"ru-utf16be-unmarked.txt", "UTF-16BE", "", "UTF-16BE", "rus", kRussian},
        {"ja-utf16le-unmarked.txt", "UTF-16LE", "", "UTF-16LE", "", kJapanese},
        {"ja-utf16be-unmarked.txt", "UTF-16BE", "", "UTF-16BE", "", kJapanese},
        {"zh-utf16le-unmarked.txt", "UTF-16LE", "", "UTF-16LE", "", kSimplified},
        {"zh-utf16be-unmarked.txt", "UTF-16BE", "", "UTF-16BE", "", kSimplified},
        {"fr-utf32le.txt", "UTF-32LE", std::string("\xFF\xFE\0\0", 4), "UTF-32LE", "", kFrench},
        {"zh-utf32be.txt", "UTF-32BE", std::string("\0\0\xFE\xFF", 4), "UTF-32BE", "", kSimplified},
    };
}

// The words in the encoding, by iconv; empty when it would not.
std::string encoded(const crengine_test::TempDir& d, const std::string& utf8, const char* to) {
    const auto from = d.path / "utf8.txt";
    std::ofstream(from, std::ios::binary) << utf8;
    return run("iconv -f UTF-8 -t " + std::string(to) + " " + sh(from.string())).value_or("");
}

// The words as the chapter model keeps them: tabs and line ends spaces,
// a run of spaces one.
std::string collapsed(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

// Tesseract's reading of a grey page, its runs of white space one space.
std::string ocr(const crengine_test::TempDir& d, const std::vector<unsigned char>& grey, std::uint32_t w,
                std::uint32_t h, const char* lang) {
    const auto pgm = d.path / "page.pgm";
    {
        std::ofstream out(pgm, std::ios::binary);
        out << "P5\n" << w << " " << h << "\n255\n";
        out.write(reinterpret_cast<const char*>(grey.data()), std::streamsize(grey.size()));
    }
    return collapsed(
        run(std::string(orvell_testing::kTesseract) + " " + sh(pgm.string()) + " - -l " + lang + " 2>/dev/null")
            .value_or(""));
}

}  // namespace

// Each book, opened as the reading mode opens it at the Kobo's and the
// reMarkable's page: the log names the encoding taken, the first
// paragraph's text is the words, and the page drawn reads as them.
TEST(TextEncodings, EachEncodingReadsAsItsWords) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    const bool can_ocr = have("tesseract");
    for (const Geometry& g : device_geometries()) {
        for (const Coded& c : coded_books()) {
            crengine_test::TempDir d;
            const std::string body = encoded(d, c.words + "\n\n" + c.words + "\n", c.iconv);
            ASSERT_FALSE(body.empty()) << c.iconv;
            // Not UTF-8 by accident: the decoding is what is tested.
            ASSERT_NE(body.substr(0, 16), (c.words + "\n").substr(0, 16)) << c.file;
            const auto book = d.path / c.file;
            std::ofstream(book, std::ios::binary) << c.mark + body;
            std::vector<unsigned char> page(std::size_t(g.w) * g.h);
            std::string first, drawn;
            const auto child = orvell_testing::in_child([&] {
                ReadingEngine r(g);
                if (!r.e) return 1;
                auto doc = r.e->open_first(book.string());
                if (!doc) {
                    std::fprintf(stderr, "open: %s\n", doc.error().text().c_str());
                    return 2;
                }
                if (!doc->render_page(page, g.w)) return 3;
                auto text = doc->position_text(document::Position("/html/body/p[1]/text().0"));
                if (!text) return 4;
                std::fprintf(stderr, "first paragraph: %s\n", text->c_str());
                if (can_ocr && *c.ocr) {
                    std::fprintf(stderr, "drawn: %s\n", ocr(d, page, g.w, g.h, c.ocr).c_str());
                }
                return 0;
            });
            ASSERT_EQ(child.status, 0) << g.devices << " " << c.file << "\n" << child.err;
            EXPECT_NE(child.err.find(std::string("crengine: ") + c.file + " is read as " + c.logged + " ("),
                      std::string::npos)
                << g.devices << " " << c.file << "\n"
                << child.err;
            EXPECT_NE(child.err.find("first paragraph: " + c.words + "\n"), std::string::npos)
                << g.devices << " " << c.file << "\n"
                << child.err;
            if (can_ocr && *c.ocr) {
                // The page's first line of words, as tesseract reads them:
                // the first four words, whose letters it reads surely.
                std::string words;
                std::size_t at = 0;
                for (int k = 0; k < 4; ++k) at = c.words.find(' ', at + 1);
                words = c.words.substr(0, at);
                for (std::size_t p; (p = words.find(',')) != std::string::npos;) words.erase(p, 1);
                const auto drawn_at = child.err.find("drawn: ");
                ASSERT_NE(drawn_at, std::string::npos) << child.err;
                std::string seen = child.err.substr(drawn_at + 7, child.err.find('\n', drawn_at) - drawn_at - 7);
                for (std::size_t p; (p = seen.find(',')) != std::string::npos;) seen.erase(p, 1);
                EXPECT_NE(seen.find(words), std::string::npos) << g.devices << " " << c.file << ": " << seen;
            }
        }
    }
}

// A text in a ZIP reads by the same rule as the text alone.
TEST(TextEncodings, TextInsideAZip) {
    if (!have("iconv") || !have("zip")) GTEST_SKIP() << "iconv and zip are needed";
    crengine_test::TempDir d;
    std::ofstream(d.path / "roman.txt", std::ios::binary) << encoded(d, kRussian + "\n", "CP1251");
    ASSERT_TRUE(run("cd " + sh(d.str()) + " && zip -q book.zip roman.txt"));
    const auto child = orvell_testing::in_child([&] {
        ReadingEngine r(device_geometries().front());
        if (!r.e) return 1;
        auto doc = r.e->open((d.path / "book.zip").string());
        if (!doc) {
            std::fprintf(stderr, "open: %s\n", doc.error().text().c_str());
            return 2;
        }
        auto text = doc->position_text(document::Position("/html/body/p/text().0"));
        if (!text) return 3;
        std::fprintf(stderr, "first paragraph: %s\n", text->c_str());
        return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.err.find("crengine: roman.txt is read as WINDOWS-1251 (detected)."), std::string::npos)
        << child.err;
    EXPECT_NE(child.err.find("first paragraph: " + kRussian + "\n"), std::string::npos) << child.err;
}

namespace {

// A line of sentences and words, about size bytes long, with no line end.
std::string one_line(std::size_t size, bool cjk) {
    const char* latin[] = {"lantern", "harbour", "morning", "garden", "letters", "silver", "river", "window"};
    const char* han[] = {"天", "地", "玄", "黄", "宇", "宙", "洪", "荒"};
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) {
        if (cjk) {
            text += han[(i * 5 + i / 8) % 8];
            if (i % 23 == 22) text += "。";
        } else {
            text += latin[(i * 5 + i / 8) % 8];
            text += i % 13 == 12 ? ". " : " ";
        }
    }
    return text;
}

// Every page of a one-line text at a small page: its start is the line at
// an offset that rises page by page, it leads back to its page, and the
// text from it is the line's from that offset.
std::vector<std::string> one_line_faults(const std::string& path, const std::u32string& line) {
    std::vector<std::string> out;
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    if (!e) return {e.error().text()};
    (void)e->set_page_size(600, 800);
    (void)e->set_font_size(22);
    auto doc = e->open(path);
    if (!doc) return {doc.error().text()};
    const std::uint32_t pages = doc->page_count().value_or(0);
    if (pages < 20) out.push_back(std::to_string(pages) + " pages");
    const std::regex form(R"(/html/body/p/text\(\)\.(\d+))");
    std::vector<std::string> starts;
    std::size_t previous = 0;
    for (std::uint32_t p = 1; p <= pages; ++p) {
        if (!doc->go_to_page(p)) return {"page " + std::to_string(p) + " cannot be gone to"};
        starts.push_back(doc->position()->as_str());
        std::smatch m;
        if (!std::regex_match(starts.back(), m, form)) {
            out.push_back("page " + std::to_string(p) + ": " + starts.back());
            continue;
        }
        const std::size_t k = std::stoul(m[1]);
        if (p > 1 && k <= previous)
            out.push_back("page " + std::to_string(p) + ": " + starts.back() + " after " + std::to_string(previous));
        previous = k;
        if (k >= line.size()) {
            out.push_back("page " + std::to_string(p) + ": " + starts.back() + " past the line");
            continue;
        }
        auto shown = doc->range_text(document::Position(starts.back()),
                                     document::Position("/html/body/p/text()." + std::to_string(k + 30)));
        if (!shown) {
            out.push_back("page " + std::to_string(p) + ": " + shown.error().text());
            continue;
        }
        const std::string expected = crengine_shim::u32_to_utf8(line.substr(k, 30));
        // A range across a cut holds the line's two parts as two blocks: a
        // line break between them, where a line cut between two ideographs
        // has no space.
        std::string joined = *shown;
        if (const auto at = joined.find('\n'); at != std::string::npos && joined.find('\n', at + 1) == std::string::npos)
            joined.erase(at, 1);
        if (collapsed(*shown) != expected && joined != expected)
            out.push_back("page " + std::to_string(p) + ": \"" + *shown + "\" for \"" + expected + "\"");
    }
    for (std::uint32_t p = 1; p <= pages; p += 3) {
        auto back = doc->position_page(document::Position(starts[p - 1]));
        if (!back || *back != p)
            out.push_back("page " + std::to_string(p) + ": " + starts[p - 1] + " leads to page " +
                          (back ? std::to_string(*back) : back.error().text()));
    }
    return out;
}

}  // namespace

// Every part of a one-line text is short, wherever the line lets it be
// cut: no part holds more than the part's length and the reach past it
// (20 KB and 12 KB, a long chapter's piece with its reach to a heading,
// which the slowest reader lays out in one step).
TEST(LongLines, NoPartIsLongerThanTheReach) {
    crengine_test::TempDir d;
    std::string ideographs;
    while (ideographs.size() < 1024 * 1024) ideographs += "天地玄黄宇宙洪荒";
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"words.txt", one_line(1024 * 1024, false)},
                                                          {"han.txt", one_line(1024 * 1024, true)},
                                                          {"unbroken.txt", ideographs}}) {
        crengine_shim::Book book;
        std::string error;
        const std::string path = d.file(name, text);
        const orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        const crengine_shim::OpenedFile file(fd.get(), text.size());
        ASSERT_TRUE(crengine_shim::load_book(nullptr, path, file, book, error, false)) << error;
        std::size_t parts = 0;
        for (const auto& e : book.entries) {
            if (e.text_to <= e.text_from) continue;
            ++parts;
            EXPECT_LE(e.text_to - e.text_from, 32u * 1024) << name << " " << e.name;
        }
        EXPECT_GE(parts, 32u) << name;
    }
}

// A text of one line longer than many parts: of words and sentences, of
// ideographs with a full stop now and then, and of ideographs with none
// (cut at a code point past the hard limit).
TEST(LongLines, OneLineTextsCutIntoPartsKeepTheLinesPositions) {
    crengine_test::TempDir d;
    std::string ideographs;
    while (ideographs.size() < 300 * 1024) ideographs += "天地玄黄宇宙洪荒";
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"words.txt", one_line(420 * 1024, false)},
                                                          {"han.txt", one_line(420 * 1024, true)},
                                                          {"unbroken.txt", ideographs}}) {
        const std::string path = d.file(name, text);
        const auto faults = one_line_faults(path, crengine_shim::utf8_to_u32(text));
        EXPECT_TRUE(faults.empty()) << name << ":\n"
                                    << [&] {
                                           std::string all;
                                           for (std::size_t i = 0; i < faults.size() && i < 20; ++i)
                                               all += faults[i] + "\n";
                                           return all;
                                       }();
    }
}

// A place saved in a one-line text opens there when the reading mode
// resumes (at the first page, then to the place, then counted), and the
// first page shows without the text counted.
TEST(LongLines, APlaceDeepInTheLineOpensThere) {
    crengine_test::TempDir d;
    const std::string text = one_line(2u << 20, false);
    const std::string path = d.file("long.txt", text);
    const std::u32string line = crengine_shim::utf8_to_u32(text);
    for (const Geometry& g : device_geometries()) {
        ReadingEngine r(g);
        ASSERT_TRUE(r.e);
        for (std::size_t k : {std::size_t(5), line.size() / 3, line.size() - 40}) {
            auto doc = r.e->open_first(path);
            ASSERT_TRUE(doc) << doc.error().text();
            ASSERT_TRUE(doc->render_phases(true));
            const std::string at = "/html/body/p/text()." + std::to_string(k);
            ASSERT_TRUE(doc->go_to_position(document::Position(at))) << at;
            auto here = doc->position();
            ASSERT_TRUE(here);
            EXPECT_EQ(doc->render_phases(false)->formatCount, 0u) << "the text was counted for its place";
            auto shown = doc->range_text(*here, document::Position(at));
            ASSERT_TRUE(shown) << here->as_str();
            // The page's start is before the place, within a page of it.
            EXPECT_LE(shown->size(), 6000u) << g.devices << " " << here->as_str() << " for " << at;
            const auto page = doc->current_page();
            ASSERT_TRUE(page);
            EXPECT_EQ(*doc->position_page(document::Position(at)), *page);
        }
    }
}

namespace {

// A FictionBook of the words, with the declaration given (none when empty).
std::string fiction_book(const std::string& declaration, const std::string& words) {
    return declaration +
           "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
           "<book-title>T</book-title></title-info></description><body><section><p>" +
           words + "</p></section></body></FictionBook>\n";
}

std::string html_page(const std::string& meta, const std::string& words) {
    return "<html><head>" + meta + "<title>T</title></head><body><p>" + words + "</p></body></html>\n";
}

// fn on the book opened by the reading mode's engine at the Kobo's page,
// in a child: what it logged, and fn's status (an open that failed is
// said, status 2).
orvell_testing::ChildRun opened_in_child(const std::string& book, const std::function<int(document::Document&)>& fn,
                                         const Geometry& g = device_geometries().front()) {
    return orvell_testing::in_child([&] {
        ReadingEngine r(g);
        if (!r.e) return 1;
        auto doc = r.e->open(book);
        if (!doc) {
            std::fprintf(stderr, "open: %s\n", doc.error().text().c_str());
            return 2;
        }
        return fn(*doc);
    });
}

// The book's first page drawn, and "first paragraph: " said with the text
// from the given position (else the page's start) to its paragraph's end;
// `then` is given the page drawn.
orvell_testing::ChildRun first_paragraph_of(const std::string& book,
                                            const std::optional<std::string>& from = std::nullopt,
                                            const std::function<void(const std::vector<unsigned char>&)>& then = {}) {
    return opened_in_child(book, [&](document::Document& doc) {
        std::vector<unsigned char> page(std::size_t(1264) * 1680);
        if (!doc.render_page(page, 1264)) return 3;
        std::optional<document::Position> at;
        if (from)
            at = document::Position(*from);
        else if (auto here = doc.position())
            at = *here;
        if (!at) return 4;
        auto text = doc.position_text(*at);
        if (!text) return 5;
        std::fprintf(stderr, "first paragraph: %s\n", text->c_str());
        if (then) then(page);
        return 0;
    });
}

}  // namespace

// FictionBook and HTML books whose declaration names no encoding, or the
// wrong one, read in the code page their bytes are in; those that name
// theirs read in it.
TEST(TextEncodings, FictionBookAndHtmlWithoutTheirEncoding) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    struct Case {
        const char* file;
        const char* iconv;
        std::string head;   // the declaration or meta element
        const char* first;  // the first paragraph's position
        std::string words;
        const char* logged;  // the log line's end
    };
    const char* fb2_p = "/FictionBook/body/section/p/text().0";
    const char* html_p = "/html/body/p/text().0";
    const std::vector<Case> cases = {
        {"none.fb2", "CP1251", "", fb2_p, kRussian, "WINDOWS-1251 (detected)."},
        {"bare.fb2", "CP1251", "<?xml version=\"1.0\"?>\n", fb2_p, kRussian, "WINDOWS-1251 (detected)."},
        {"wrong.fb2", "CP1251", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", fb2_p, kRussian,
         "WINDOWS-1251 (detected; it declares UTF-8)."},
        {"named.fb2", "SHIFT_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n", fb2_p, kJapanese,
         "CP932 (its declaration)."},
        {"none.html", "CP1251", "", html_p, kRussian, "WINDOWS-1251 (detected)."},
        {"wrong.html", "GB18030", "<meta charset=\"utf-8\">", html_p, kSimplified,
         "GB18030 (detected; it declares utf-8)."},
        {"named.html", "KOI8-R", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", html_p,
         kRussian, "KOI8-R (its declaration)."},
    };
    for (const Case& c : cases) {
        crengine_test::TempDir d;
        const bool fb2 = std::string(c.file).ends_with(".fb2");
        const std::string book =
            d.file(c.file, c.head + encoded(d, fb2 ? fiction_book("", c.words) : html_page("", c.words), c.iconv));
        // (the head is ASCII; written before the encoded body)
        const auto child = first_paragraph_of(book, c.first, [&](const std::vector<unsigned char>& page) {
            if (std::string(c.iconv) == "CP1251" || std::string(c.iconv) == "KOI8-R")
                std::fprintf(stderr, "drawn: %s\n", ocr(d, page, 1264, 1680, "rus").c_str());
        });
        ASSERT_EQ(child.status, 0) << c.file << "\n" << child.err;
        EXPECT_NE(child.err.find(std::string("crengine: ") + c.file + " is read as " + c.logged), std::string::npos)
            << child.err;
        EXPECT_NE(child.err.find("first paragraph: " + c.words + "\n"), std::string::npos) << c.file << "\n"
                                                                                           << child.err;
        if (const auto at = child.err.find("drawn: "); at != std::string::npos && have("tesseract")) {
            const std::string seen = child.err.substr(at + 7, child.err.find('\n', at) - at - 7);
            EXPECT_NE(seen.find("Мороз и солнце"), std::string::npos) << c.file << ": " << seen;
        }
    }
}

// A sequence its encoding does not have, in the middle of a book's text,
// costs that one character: the rest reads as its words, in a text whose
// decoder keeps a state (ISO-2022-JP's character set, chosen by an escape
// before the bad byte) and in UTF-16, whose units stay in step.
TEST(TextEncodings, ADamagedSequenceCostsOneCharacter) {
    if (!have("iconv") || !have("zip")) GTEST_SKIP() << "iconv and zip are needed";
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* file;
        std::string words;
        std::size_t cut;  // the UTF-8 bytes of the words before the damage
    };
    const std::vector<Case> cases = {
        // A stray byte inside the first run of kanji, after "吾輩".
        {"damaged.fb2", kJapanese, 6},
        // A lone low surrogate after "Моро", in a plain text and in an
        // EPUB's chapter.
        {"damaged.txt", kRussian, 8},
        {"damaged.epub", kRussian, 8},
    };
    for (const Case& c : cases) {
        crengine_test::TempDir d;
        const std::string name = c.file;
        const std::string before = c.words.substr(0, c.cut), after = c.words.substr(c.cut);
        std::string book;
        if (name.ends_with(".fb2")) {
            std::string bytes = encoded(d, fiction_book("", c.words), "ISO-2022-JP");
            const auto kanji = bytes.find("\x1B$B");
            ASSERT_NE(kanji, std::string::npos) << bytes;
            bytes.insert(kanji + 3 + 2 * 2, "\x8E");
            book = d.file(name, "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n" + bytes);
        } else if (name.ends_with(".txt")) {
            book = d.file(name, "\xFF\xFE" + encoded(d, before, "UTF-16LE") + std::string("\x00\xDC", 2) +
                                    encoded(d, after + "\n", "UTF-16LE"));
        } else {
            const std::string chapter =
                "\xFF\xFE" +
                encoded(d,
                        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                        "<head><title>T</title></head><body><p>" +
                            before,
                        "UTF-16LE") +
                std::string("\x00\xDC", 2) + encoded(d, after + "</p></body></html>\n", "UTF-16LE");
            book = d.file(name, crengine_test::zip_bytes(crengine_test::epub_members({{"c1.xhtml", chapter}})));
        }
        const auto child = first_paragraph_of(book);
        ASSERT_EQ(child.status, 0) << name << "\n" << child.err;
        EXPECT_NE(child.err.find("first paragraph: " + before + fffd + after + "\n"), std::string::npos) << name << "\n"
                                                                                                         << child.err;
    }
}

// An RTF document that names no code page ("\ansi" alone, as some writers
// leave it) reads in the one its 8-bit text is in; one that names its code
// page reads in that.
TEST(TextEncodings, RtfWithoutItsCodePage) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    crengine_test::TempDir d;
    auto escaped = [](const std::string& bytes) {
        std::string out;
        char hex[8];
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80) {
                out += c;
            } else {
                std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(c));
                out += hex;
            }
        }
        return out;
    };
    for (const auto& [name, head, iconv, logged] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"none.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}", "CP1251",
              "crengine: none.rtf is read as WINDOWS-1251 (detected; it names no code page)."},
             {"koi8.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}", "KOI8-R",
              "crengine: koi8.rtf is read as KOI8-R (detected; it names no code page)."},
             {"named.rtf", "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Times New Roman;}}", "CP1251", ""}}) {
        const std::string book = d.file(name, head + "\\f0 " + escaped(encoded(d, kRussian, iconv.c_str())) + "\\par}");
        const auto child = first_paragraph_of(book);
        ASSERT_EQ(child.status, 0) << name << "\n" << child.err;
        EXPECT_NE(child.err.find("first paragraph: " + kRussian + "\n"), std::string::npos) << name << "\n"
                                                                                            << child.err;
        if (!logged.empty()) {
            EXPECT_NE(child.err.find(logged), std::string::npos) << child.err;
        }
    }
}

// A PalmDOC book says nothing of its text's encoding: calibre writes one in
// the code page asked for, which reads as its words, on the page too.
TEST(TextEncodings, PalmDocInTheCodePageItWasWrittenIn) {
    if (!have("ebook-convert")) GTEST_SKIP() << "calibre is needed";
    for (const auto& [code_page, words, phrase, logged] :
         std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
             {"cp1251", kRussian, "сомкнуты негой взоры", "crengine: book.pdb is read as WINDOWS-1251 (detected)."},
             // cp1252's own punctuation (’, œ), which MuPDF's reading loses.
             {"cp1252", kFrench, "l’heure où blanchit", "crengine: book.pdb is read as WINDOWS-1252 ("}}) {
        crengine_test::TempDir d;
        const std::string text = d.file("book.txt", words + "\n\n" + words + "\n");
        const std::string book = (d.path / "book.pdb").string();
        ASSERT_TRUE(run("ebook-convert " + sh(text) + " " + sh(book) + " -f doc --pdb-output-encoding=" + code_page +
                        " >/dev/null 2>&1"));
        const auto child = opened_in_child(book, [&](document::Document& doc) {
            auto hit = doc.find(phrase, std::nullopt, true);
            std::fprintf(stderr, "found: %s\n", hit && *hit ? "yes" : "no");
            std::vector<unsigned char> page(std::size_t(1264) * 1680);
            if (!doc.render_page(page, 1264)) return 3;
            if (have("tesseract") && code_page == "cp1251")
                std::fprintf(stderr, "drawn: %s\n", ocr(d, page, 1264, 1680, "rus").c_str());
            return 0;
        });
        ASSERT_EQ(child.status, 0) << child.err;
        if (!logged.empty()) {
            EXPECT_NE(child.err.find(logged), std::string::npos) << child.err;
        }
        EXPECT_NE(child.err.find("found: yes"), std::string::npos) << code_page << "\n" << child.err;
        if (const auto at = child.err.find("drawn: "); at != std::string::npos) {
            EXPECT_NE(child.err.find("Мороз и солнце", at), std::string::npos) << child.err;
        }
    }
}

// A text that opens with a dash (a line of dialogue, a negative number), or
// with other punctuation a list could start with, keeps it in the page's
// text as the page draws it: page 1's text, from where the page starts to
// where page 2 does, begins with the text's first characters.
TEST(TextStarts, ThePageTextKeepsTheFirstCharacter) {
    const std::vector<std::string> openings = {"-D", "- Dialogue", "* note", "1. First", "— Tire", "-", "-5 degrees"};
    const std::string rest = " " + kFrench + "\n\n" + kFrench + "\n";
    for (const Geometry& g : device_geometries()) {
        for (const std::string& opening : openings) {
            crengine_test::TempDir d;
            const std::string text = opening + rest;
            const std::string book = d.file("dash.txt", text);
            const auto child = opened_in_child(
                book,
                [&](document::Document& doc) {
                    if (!doc.go_to_page(1)) return 3;
                    auto start = doc.position();
                    if (!start) return 4;
                    auto pages = doc.page_count();
                    if (!pages) return 5;
                    std::optional<std::string> shown;
                    if (*pages > 1) {
                        if (!doc.go_to_page(2)) return 6;
                        auto next = doc.position();
                        if (!next) return 7;
                        auto t = doc.range_text(*start, *next);
                        if (t) shown = *t;
                    } else if (auto t = doc.position_text(*start)) {
                        shown = *t;
                    }
                    if (!shown) return 8;
                    std::fprintf(stderr, "page start: %s\npage text: %s\n", start->as_str().c_str(), shown->c_str());
                    return 0;
                },
                g);
            ASSERT_EQ(child.status, 0) << g.devices << " " << opening << "\n" << child.err;
            const auto at = child.err.find("page text: ");
            ASSERT_NE(at, std::string::npos) << child.err;
            EXPECT_EQ(child.err.substr(at + 11, opening.size() + 1), opening + " ")
                << g.devices << " " << opening << "\n"
                << child.err;
        }
    }
}

// FictionBook and HTML books whose declaration lies about their bytes read
// as what the bytes are: UTF-8 kept under an old prolog or meta charset, a
// code page the bytes do not fit (Shift-JIS declared EUC-JP, cp1251
// declared UCS-4), UTF-8 with a stray byte declared UTF-32, UTF-16 with no
// mark. What MuPDF lays out is the words too: as many pages as the same
// book declared truly, and (for Russian) a first page that reads as them.
TEST(TextEncodings, DeclarationsTheBytesBelie) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    struct Case {
        const char* file;
        const char* iconv;        // the bytes' encoding
        std::string declaration;  // the prolog or meta element
        std::string words;
        std::string damage;  // bytes put in after the first word
        const char* logged;  // the log line's end
    };
    const std::string prolog = "<?xml version=\"1.0\" encoding=\"";
    const std::vector<Case> cases = {
        {"utf8-declares-1251.fb2", "UTF-8", prolog + "windows-1251\"?>\n", kRussian, "",
         "UTF-8 (its bytes are UTF-8; it declares windows-1251)."},
        {"utf8-declares-1251.html", "UTF-8",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">", kRussian, "",
         "UTF-8 (its bytes are UTF-8; it declares windows-1251)."},
        {"sjis-declares-eucjp.html", "SHIFT_JIS", "<meta charset=\"EUC-JP\">", kJapanese, "",
         "CP932 (detected; it declares EUC-JP)."},
        {"sjis-declares-eucjp.fb2", "SHIFT_JIS", prolog + "EUC-JP\"?>\n", kJapanese, "",
         "CP932 (detected; it declares EUC-JP)."},
        {"utf8-stray-declares-utf32.fb2", "UTF-8", prolog + "UTF-32\"?>\n", kRussian, "\xFF",
         "UTF-8 (its bytes are UTF-8 but for a few damaged; it declares UTF-32)."},
        {"cp1251-declares-ucs4.fb2", "CP1251", prolog + "UCS-4\"?>\n", kRussian, "",
         "WINDOWS-1251 (detected; it declares UCS-4)."},
        {"utf16le-unmarked.fb2", "UTF-16LE", prolog + "UTF-16\"?>\n", kSimplified, "",
         "UTF-16LE (its zero bytes are UTF-16's)."},
        {"utf16be-unmarked.html", "UTF-16BE", "<meta charset=\"UTF-16\">", kRussian, "",
         "UTF-16BE (its zero bytes are UTF-16's)."},
    };
    for (const Case& c : cases) {
        crengine_test::TempDir d;
        const bool fb2 = std::string(c.file).ends_with(".fb2");
        // Enough words for a few pages, so that a misreading changes their count.
        std::string words;
        for (int k = 0; k < 16; ++k) words += (k ? " " : "") + c.words;
        const std::string first_word = words.substr(0, words.find(' '));
        auto book_of = [&](const std::string& declaration, const std::string& text) {
            return fb2 ? fiction_book(declaration, text) : html_page(declaration, text);
        };
        std::string bytes = encoded(d, book_of(c.declaration, words), c.iconv);
        ASSERT_FALSE(bytes.empty()) << c.file;
        std::string read_as = words;
        if (!c.damage.empty()) {
            const auto at = bytes.find(first_word);
            ASSERT_NE(at, std::string::npos) << c.file;
            bytes.insert(at + first_word.size(), c.damage);
            read_as.insert(first_word.size(), "\xEF\xBF\xBD");
        }
        const std::string book = d.file(c.file, bytes);
        const std::string honest = d.file(std::string("honest.") + (fb2 ? "fb2" : "html"),
                                          book_of(fb2 ? prolog + "UTF-8\"?>\n" : "<meta charset=\"utf-8\">", read_as));
        const char* first = fb2 ? "/FictionBook/body/section/p/text().0" : "/html/body/p/text().0";
        const bool russian = c.words == kRussian && have("tesseract");
        for (const Geometry& g : device_geometries()) {
            const auto child = opened_in_child(
                book,
                [&](document::Document& doc) {
                    auto pages = doc.page_count();
                    if (!pages) return 3;
                    std::vector<unsigned char> page(std::size_t(g.w) * g.h);
                    if (!doc.go_to_page(1) || !doc.render_page(page, g.w)) return 4;
                    auto text = doc.position_text(document::Position(first));
                    if (!text) return 5;
                    std::fprintf(stderr, "pages: %u\nfirst paragraph: %s\n", *pages, text->c_str());
                    if (russian) std::fprintf(stderr, "drawn: %s\n", ocr(d, page, g.w, g.h, "rus").c_str());
                    return 0;
                },
                g);
            ASSERT_EQ(child.status, 0) << g.devices << " " << c.file << "\n" << child.err;
            const auto twin = opened_in_child(
                honest,
                [&](document::Document& doc) {
                    auto pages = doc.page_count();
                    if (!pages) return 3;
                    std::fprintf(stderr, "pages: %u\n", *pages);
                    return 0;
                },
                g);
            ASSERT_EQ(twin.status, 0) << twin.err;
            EXPECT_NE(child.err.find(std::string("crengine: ") + c.file + " is read as " + c.logged), std::string::npos)
                << child.err;
            EXPECT_NE(child.err.find("first paragraph: " + read_as + "\n"), std::string::npos) << c.file << "\n"
                                                                                               << child.err;
            auto pages_of = [](const std::string& err) {
                const auto at = err.find("pages: ");
                return at == std::string::npos ? std::string("none") : err.substr(at + 7, err.find('\n', at) - at - 7);
            };
            EXPECT_EQ(pages_of(child.err), pages_of(twin.err)) << g.devices << " " << c.file;
            EXPECT_NE(pages_of(twin.err), "1") << c.file << ": the book is too short to tell a misreading";
            if (russian) {
                const auto at = child.err.find("drawn: ");
                ASSERT_NE(at, std::string::npos) << child.err;
                const std::string seen = child.err.substr(at + 7, child.err.find('\n', at) - at - 7);
                EXPECT_NE(seen.find("солнце"), std::string::npos) << c.file << ": " << seen;
            }
        }
    }
}

// A dialogue, every line of it opened by a dash: the pages' texts, from
// each page's start to the next one's and the last to the book's end,
// together hold every dash of it once (none lost at a page's start, none
// counted on two pages).
TEST(TextStarts, EveryDashOfADialogueOnOnePage) {
    std::string text;
    std::size_t dashes = 0;
    for (int k = 0; k < 240; ++k) {
        text += "- " + std::string(k % 3 ? "Demain" : "Vois-tu") + ", " + std::to_string(k) + ".\n";
        dashes += k % 3 ? 1 : 2;
    }
    for (const Geometry& g : device_geometries()) {
        crengine_test::TempDir d;
        const std::string book = d.file("dialogue.txt", text);
        const auto child = opened_in_child(
            book,
            [&](document::Document& doc) {
                auto pages = doc.page_count();
                if (!pages || *pages < 3) return 3;
                std::vector<document::Position> starts;
                for (std::uint32_t p = 1; p <= *pages; ++p) {
                    if (!doc.go_to_page(p)) return 4;
                    auto at = doc.position();
                    if (!at) return 5;
                    starts.push_back(*at);
                }
                auto end = doc.end_position();
                if (!end) return 6;
                std::size_t seen = 0, undashed = 0;
                for (std::size_t p = 0; p < starts.size(); ++p) {
                    auto t = doc.range_text(starts[p], p + 1 < starts.size() ? starts[p + 1] : *end);
                    if (!t) return 7;
                    seen += std::size_t(std::count(t->begin(), t->end(), '-'));
                    if (!t->starts_with("- ")) {
                        ++undashed;
                        std::fprintf(stderr, "page %zu opens: %s\n", p + 1, t->substr(0, 40).c_str());
                    }
                }
                std::fprintf(stderr, "pages: %u\nundashed: %zu\ndashes: %zu\n", *pages, undashed, seen);
                return 0;
            },
            g);
        ASSERT_EQ(child.status, 0) << g.devices << "\n" << child.err;
        EXPECT_NE(child.err.find("undashed: 0\n"), std::string::npos) << g.devices << "\n" << child.err;
        EXPECT_NE(child.err.find("dashes: " + std::to_string(dashes) + "\n"), std::string::npos)
            << g.devices << " " << dashes << " dashes\n"
            << child.err.substr(child.err.rfind("pages: "));
    }
}

namespace {

// A text of numbered paragraphs of the words, size bytes of UTF-8 or
// more; its last paragraph is "end".
std::string long_text(const std::string& words, std::size_t size) {
    std::string text;
    for (std::size_t i = 1; text.size() < size; ++i) text += std::to_string(i) + " " + words + "\n\n";
    return text + "end\n";
}

// Where each page of a book begins and the text from there to the next
// page's start, at a small page; and the text from the first paragraph to
// the last (the last paragraph).
struct Read {
    std::vector<std::string> starts;
    std::vector<std::string> pages;
    std::string whole;
    std::string error;
};

Read read_through(engine::Engine& e, const std::string& path, std::uint32_t last) {
    Read out;
    auto doc = e.open(path);
    if (!doc) {
        out.error = doc.error().text();
        return out;
    }
    const std::uint32_t pages = doc->page_count().value_or(0);
    for (std::uint32_t p = 1; p <= pages; ++p) {
        if (!doc->go_to_page(p)) {
            out.error = "page " + std::to_string(p) + " cannot be gone to";
            return out;
        }
        out.starts.push_back(doc->position()->as_str());
    }
    for (std::size_t k = 0; k + 1 < out.starts.size(); ++k) {
        auto text = doc->range_text(document::Position(out.starts[k]), document::Position(out.starts[k + 1]));
        out.pages.push_back(text ? *text : "(" + text.error().text() + ")");
    }
    auto whole = doc->range_text(document::Position("/html/body/p[1]/text().0"),
                                 document::Position("/html/body/p[" + std::to_string(last) + "]/text().0"));
    out.whole = whole ? *whole : "(" + whole.error().text() + ")";
    return out;
}

// The same range's text in another book.
std::string range_in(document::Document& doc, const std::string& from, const std::string& to) {
    auto text = doc.range_text(document::Position(from), document::Position(to));
    return text ? *text : "(" + text.error().text() + ")";
}

}  // namespace

// A long text in a code page, read a part at a time in its own bytes, reads
// as the same text in UTF-8 does: each of its pages, and the whole, are the
// twin's text between the same places. A line too long for a part, of
// ideographs with no space or full stop, is cut where a character begins
// inside it (a two-byte one in Shift-JIS and Big5, a four-byte one in
// GB18030) and loses nothing either: every page reads on from the line's
// place its start names.
TEST(TextEncodings, ALongCodePageTextReadsAsItsUtf8Twin) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    struct Twin {
        const char* iconv;
        std::string words, unbroken;
        bool licence = false;  // first a licence in English, 6 KB of ASCII
    };
    const std::vector<Twin> twins = {
        {"CP1251", kRussian, ""},
        {"KOI8-R", kRussian, "", true},
        {"CP866", kRussian, ""},
        {"CP1250", kCzech, ""},
        {"SHIFT_JIS", kJapanese, "吾輩猫名前無薄暗所泣記憶"},
        {"BIG5", kTraditional, "無名天地之始有名萬物之母"},
        {"GB18030", kSimplified, "无名天地之始\xE3\x90\x80\xE3\x90\x81有名万物之母", true},
    };
    std::string licence;
    while (licence.size() < 6000) licence += "Permission is granted to copy and distribute this work freely.\n\n";
    crengine_test::TempDir d;
    std::optional<engine::Engine> e;
    crengine_test::EngineDirs dirs;
    {
        auto made = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
        ASSERT_TRUE(made) << made.error().text();
        e.emplace(std::move(*made));
    }
    (void)e->set_page_size(600, 800);
    (void)e->set_font_size(22);
    for (const Twin& t : twins) {
        const std::string text = (t.licence ? licence : "") + long_text(t.words, 300 * 1024);
        const std::uint32_t last = std::uint32_t(std::count(text.begin(), text.end(), '\n') / 2 + 1);
        const std::string coded = encoded(d, text, t.iconv);
        ASSERT_FALSE(coded.empty()) << t.iconv;
        const std::string twin = d.file(std::string("twin-") + t.iconv + ".txt", text);
        const std::string book = d.file(std::string("coded-") + t.iconv + ".txt", coded);
        const Read read = read_through(*e, book, last);
        ASSERT_TRUE(read.error.empty()) << t.iconv << ": " << read.error;
        ASSERT_GE(read.pages.size(), 20u) << t.iconv;
        auto twin_doc = e->open_first(twin);
        ASSERT_TRUE(twin_doc) << twin_doc.error().text();
        const std::string whole =
            range_in(*twin_doc, "/html/body/p[1]/text().0", "/html/body/p[" + std::to_string(last) + "]/text().0");
        EXPECT_NE(whole.find(t.words), std::string::npos) << t.iconv;
        EXPECT_TRUE(read.whole == whole) << t.iconv << ": " << read.whole.size() << " bytes beside " << whole.size();
        std::size_t differ = 0;
        for (std::size_t k = 0; k < read.pages.size(); ++k) {
            const std::string same = range_in(*twin_doc, read.starts[k], read.starts[k + 1]);
            if (read.pages[k] != same && ++differ <= 3) {
                const auto at = std::size_t(
                    std::mismatch(read.pages[k].begin(), read.pages[k].end(), same.begin(), same.end()).first -
                    read.pages[k].begin());
                const std::size_t from = at > 60 ? at - 60 : 0;
                ADD_FAILURE() << t.iconv << " page " << k + 1 << " (" << read.starts[k] << " to " << read.starts[k + 1]
                              << "), " << read.pages[k].size() << " bytes beside " << same.size()
                              << ", first unlike at " << at << ":\n"
                              << read.pages[k].substr(from, 120) << "\nin UTF-8:\n"
                              << same.substr(from, 120);
            }
        }
        EXPECT_EQ(differ, 0u) << t.iconv;
    }
    // (one_line_faults opens an engine of its own: one at a time)
    e.reset();
    for (const Twin& t : twins) {
        if (t.unbroken.empty()) continue;
        std::string line;
        while (line.size() < 300 * 1024) line += t.unbroken;
        const std::string one = encoded(d, line, t.iconv);
        ASSERT_FALSE(one.empty()) << t.iconv;
        // The four-byte characters are there to be cut through.
        if (std::string(t.iconv) == "GB18030") {
            ASSERT_NE(one.find("\x81\x39\xEE\x39"), std::string::npos);
        }
        const auto faults =
            one_line_faults(d.file(std::string("line-") + t.iconv + ".txt", one), crengine_shim::utf8_to_u32(line));
        EXPECT_TRUE(faults.empty()) << t.iconv << ":\n"
                                    << [&] {
                                           std::string all;
                                           for (std::size_t i = 0; i < faults.size() && i < 20; ++i)
                                               all += faults[i] + "\n";
                                           return all;
                                       }();
    }
}

// A text decoded a piece at a time, cut at every byte, is the text decoded
// whole: a character cut between pieces (two bytes of Shift-JIS or GBK,
// four of GB18030 or UTF-8, cut once or twice) is read with the piece
// after it, the shift state of ISO-2022-JP and a UTF-16 unit carry on, and
// a character left cut at the end is one U+FFFD.
TEST(TextEncodings, APieceAtATimeDecodesAsTheWhole) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    const std::string japanese = kJapanese.substr(0, kJapanese.find("。") + 3);
    const std::string chinese = kSimplified.substr(0, kSimplified.find("。") + 3);
    const std::string russian = crengine_shim::u32_to_utf8(crengine_shim::utf8_to_u32(kRussian).substr(0, 40));
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"SHIFT_JIS", "1 " + japanese},
        {"GBK", "2 " + chinese},
        {"GB18030", "3 " + chinese + "\xE3\x90\x80\xF0\x9F\x98\x80"},
        {"UTF-8", "4 " + russian + "\xF0\x9F\x98\x80\xE2\x80\xA6"},
        {"ISO-2022-JP", "5 " + japanese + " and then ASCII " + japanese},
        {"UTF-16LE", "6 " + russian},
    };
    crengine_test::TempDir d;
    for (const auto& [code, text] : cases) {
        const std::string bytes = encoded(d, text, code);
        ASSERT_FALSE(bytes.empty()) << code;
        auto pieces = [&](const std::vector<std::size_t>& cuts) {
            crengine_shim::encoding::Decoder decoder(code);
            std::string out;
            std::size_t from = 0;
            for (std::size_t cut : cuts) {
                decoder.feed(std::string_view(bytes).substr(from, cut - from), out);
                from = cut;
            }
            decoder.feed(std::string_view(bytes).substr(from), out);
            decoder.finish(out);
            return out;
        };
        ASSERT_TRUE(crengine_shim::encoding::Decoder(code).ok()) << code;
        EXPECT_EQ(pieces({}), text) << code;
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            EXPECT_EQ(pieces({i}), text) << code << " cut at " << i;
            if (i + 1 <= bytes.size()) {
                EXPECT_EQ(pieces({i, i + 1}), text) << code << " cut at " << i << " and " << i + 1;
            }
        }
        // The last character cut short (in ISO-2022-JP the last bytes are
        // the escape back to ASCII).
        if (std::string(code) == "ISO-2022-JP") continue;
        crengine_shim::encoding::Decoder decoder(code);
        std::string out;
        decoder.feed(std::string_view(bytes).substr(0, bytes.size() - 1), out);
        EXPECT_GT(decoder.held(), 0u) << code;
        decoder.finish(out);
        std::u32string chars = crengine_shim::utf8_to_u32(text);
        chars.back() = U'\xFFFD';
        EXPECT_EQ(out, crengine_shim::u32_to_utf8(chars)) << code;
    }
}

// A code page ICU has no table of is read through iconv, whole or a piece
// at a time cut at every byte, as its words: Vietnamese in VISCII and in
// TCVN (whose reader holds a vowel back for a tone mark that may follow
// it, so the text ends on one), Armenian in ARMSCII-8.
TEST(TextEncodings, ACodePageOnlyIconvHasReadsInPieces) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    const std::string vietnamese = "Tiếng Việt có dấu, người ơi, đi chơi";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"VISCII", vietnamese},
        {"TCVN", vietnamese},
        {"ARMSCII-8", "Բարեւ ձեզ, ընկեր"},
    };
    crengine_test::TempDir d;
    for (const auto& [code, text] : cases) {
        const std::string bytes = encoded(d, text, code);
        ASSERT_FALSE(bytes.empty()) << code;
        std::string whole;
        ASSERT_TRUE(crengine_shim::encoding::to_utf8(bytes, code, whole)) << code;
        EXPECT_EQ(whole, text) << code;
        ASSERT_TRUE(crengine_shim::encoding::Decoder(code).ok()) << code;
        for (std::size_t i = 0; i <= bytes.size(); ++i) {
            crengine_shim::encoding::Decoder decoder(code);
            std::string out;
            decoder.feed(std::string_view(bytes).substr(0, i), out);
            decoder.feed(std::string_view(bytes).substr(i), out);
            decoder.finish(out);
            EXPECT_EQ(out, text) << code << " cut at " << i;
        }
    }
}

// A text longer than the device has the memory to read is refused in a
// sentence that says its size and the most it reads; a text of the most is
// read. (Sparse files past 64 KB of words, what tells a text: their size
// without the disk.)
TEST(TextBounds, ATextPastTheDevicesMemoryIsRefusedWithItsSize) {
    const std::uint64_t most = crengine_shim::most_text_bytes();
    ASSERT_GT(most, 100ull << 20) << "this machine has the memory of no reader";
    crengine_test::TempDir d;
    auto sparse = [&](const std::string& name, std::uint64_t size) {
        std::string words;
        while (words.size() < 64 * 1024) words += "A paragraph of words.\n\n";
        const std::string path = d.file(name, words);
        std::filesystem::resize_file(path, size);
        return path;
    };
    auto megabytes = [](std::uint64_t n) {
        char out[32];
        std::snprintf(out, sizeof out, "%.1f MB", double(n) / double(1 << 20));
        return std::string(out);
    };
    const std::string over = sparse("over.txt", most + (1 << 20)), at = sparse("at.txt", most);
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(600, 800);
    auto refused = e->open_unlaid(over);
    ASSERT_FALSE(refused);
    const std::string said = "over.txt is " + megabytes(most + (1 << 20)) + " of text, more than the " +
                             megabytes(most) + " this device has the memory to read";
    EXPECT_NE(refused.error().text().find(said), std::string::npos) << refused.error().text();
    auto read = e->open_unlaid(at);
    EXPECT_TRUE(read) << read.error().text();
}

// An EPUB whose chapters, or a ZIP whose text, come past what the device has
// the memory to read is refused at the open as a plain text is, its size
// (from the ZIP directory) said; one of the most is read. A directory that
// claims more than its members hold is taken at its word, and one that
// claims less gets no more read than it claims. The bound is made for a
// device of 144 MB (16 MB of text), so every book here is small.
TEST(TextBounds, ABookInAZipPastTheDevicesMemoryIsRefusedWithItsSize) {
    constexpr std::uint64_t kMB = 1 << 20;
    crengine_shim::set_bounds_memory(96 * kMB + 3 * 16 * kMB);
    struct Reset {
        ~Reset() { crengine_shim::set_bounds_memory(0); }
    } reset;
    const std::uint64_t most = crengine_shim::most_text_bytes();
    ASSERT_EQ(most, 16 * kMB);
    // A chapter of exactly size bytes of markup and words.
    auto chapter = [](std::size_t size) {
        const std::string head = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>", tail = "</p></body></html>";
        std::string body;
        while (body.size() + head.size() + tail.size() < size) body += "words of a line ";
        body.resize(size - head.size() - tail.size(), ' ');
        return head + body + tail;
    };
    auto text = [](std::size_t size) {
        std::string t;
        while (t.size() < size) t += "A paragraph of words.\n\n";
        t.resize(size, ' ');
        return t;
    };
    auto megabytes = [](std::uint64_t n) {
        char out[32];
        std::snprintf(out, sizeof out, "%.1f MB", double(n) / double(1 << 20));
        return std::string(out);
    };
    auto epub = [](std::vector<crengine_test::ZipMember> chapters, bool ours = true) {
        std::vector<std::pair<std::string, std::string>> named;
        for (const auto& c : chapters) named.emplace_back(c.name, "");
        // Two names of the same letters: an archive our reader leaves to MuPDF.
        auto members = crengine_test::epub_members(
            named, ours ? std::vector<std::pair<std::string, std::string>>{}
                        : std::vector<std::pair<std::string, std::string>>{{"a.css", "p {}"}, {"A.css", "p {}"}});
        for (auto& m : members)
            for (const auto& c : chapters)
                if (m.name == c.name) m = c;
        return crengine_test::zip_bytes(members);
    };
    // Chapters of a megabyte or less, size bytes in all: each within what
    // one chapter may hold here (1.5 MB).
    auto chapters = [&](std::uint64_t size, std::size_t first = 1) {
        std::vector<crengine_test::ZipMember> out;
        for (std::uint64_t left = size; left > 0;) {
            const std::uint64_t one = std::min<std::uint64_t>(left, kMB);
            out.push_back({"c" + std::to_string(first + out.size()) + ".xhtml", chapter(std::size_t(one))});
            left -= one;
        }
        return out;
    };
    const std::uint64_t half = most / 2;
    struct Case {
        const char* what;
        std::string name, bytes;
        std::uint64_t size = 0;  // of the text the refusal says; 0 when it is not refused
        bool opens = true;       // when it is not refused
    };
    const Case cases[] = {
        {"chapters of the most", "at.epub", epub(chapters(most))},
        {"chapters a megabyte past it", "over.epub", epub(chapters(most + kMB)), most + kMB},
        {"chapters claimed past it", "claims-more.epub",
         epub({{"c1.xhtml", chapter(4096), false, 0, std::uint32_t(most)}, {"c2.xhtml", chapter(4096)}}), most + 4096},
        {"chapters only MuPDF reads, of the most", "at-theirs.epub", epub(chapters(most), false)},
        {"chapters only MuPDF reads, past it", "over-theirs.epub", epub(chapters(most + kMB), false), most + kMB},
        {"a zipped text of the most", "at.zip", crengine_test::zip_bytes({{"book.txt", text(most)}})},
        {"a zipped text past it", "over.zip", crengine_test::zip_bytes({{"book.txt", text(most + kMB)}}), most + kMB},
        {"a zipped text past it claimed as 4 KB (MuPDF reads no member past its claim)", "claims-less.zip",
         crengine_test::zip_bytes({{"book.txt", text(most + kMB), false, 0, 4096}}), 0, false},
        {"a zipped text claimed past it", "claims-more.zip",
         crengine_test::zip_bytes({{"book.txt", text(4096), false, 0, std::uint32_t(most + 1)}}), most + 1},
    };
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(600, 800);
    for (const Case& c : cases) {
        auto opened = e->open_unlaid(d.file(c.name, c.bytes));
        if (!c.size) {
            EXPECT_EQ(bool(opened), c.opens) << c.what << ": " << (opened ? "" : opened.error().text());
            if (!opened) {
                EXPECT_EQ(opened.error().text().find("the memory to read"), std::string::npos) << c.what;
            }
            continue;
        }
        ASSERT_FALSE(opened) << c.what;
        const std::string said = c.name + " is " + megabytes(c.size) + " of text, more than the " + megabytes(most) +
                                 " this device has the memory to read";
        EXPECT_NE(opened.error().text().find(said), std::string::npos) << c.what << ": " << opened.error().text();
    }
    // Chapters past the bound that claim 4 KB each: not refused for their
    // size, and no chapter is read past its claim, so the book does not
    // open whole.
    const std::string less = d.file("claims-less.epub", epub({{"c1.xhtml", chapter(half + kMB), false, 0, 4096},
                                                              {"c2.xhtml", chapter(half + kMB), false, 0, 4096}}));
    auto unlaid = e->open_unlaid(less);
    EXPECT_TRUE(unlaid) << unlaid.error().text();
    auto whole = e->open(less);
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error().text().find("the memory to read"), std::string::npos) << whole.error().text();
}

// A book with a chapter longer than the device has the memory to lay out
// at once (MuPDF lays a chapter out whole: some 30 times its text), and with
// nowhere to be laid out in pieces (one paragraph), is refused at the open
// with the chapter's size, whichever road it takes: an EPUB our ZIP reader
// reads (the size from its directory), one left to MuPDF's, an HTML page
// and a FictionBook; the same text in paragraphs is laid out in pieces and
// opens, as does the same text in chapters of the most. The bound is made
// for a device of 160 MB (2 MB a chapter); then, in a child whose address
// space is held to 1 GB, for a Kobo's 512 MB.
TEST(TextBounds, AChapterPastWhatTheDeviceLaysOutIsRefusedWithItsSize) {
    constexpr std::uint64_t kMB = 1 << 20;
    auto chapter = [](std::size_t size) {
        std::string body;
        while (body.size() < size) body += "<p>Words of a line in a long chapter of a book.</p>\n";
        return body;
    };
    auto paragraph = [](std::size_t size) {
        std::string body = "<p>";
        while (body.size() < size) body += "Words of one paragraph as long as a chapter. ";
        return body + "</p>";
    };
    auto xhtml = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
               "<title>c</title></head><body>" +
               body + "</body></html>";
    };
    auto fb2 = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
               "<description><title-info><book-title>Big</book-title></title-info></description><body><section>" +
               body + "</section></body></FictionBook>";
    };
    auto refused_with = [](engine::Engine& e, const std::string& path) {
        auto opened = e.open_unlaid(path);
        return opened ? std::string("(it opened)") : opened.error().text();
    };
    crengine_test::TempDir d;
    const std::string big = paragraph(3 * kMB), lines = chapter(3 * kMB);
    std::vector<std::pair<std::string, std::string>> small;
    for (int c = 1; c <= 6; ++c) small.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(chapter(kMB))});
    auto theirs = crengine_test::epub_members({{"c1.xhtml", xhtml(big)}}, {{"a.css", "p {}"}, {"A.css", "p {}"}});
    auto theirs_lines = crengine_test::epub_members({{"c1.xhtml", xhtml(lines)}}, {{"a.css", "p {}"}, {"A.css", "p {}"}});
    struct Case {
        std::string name, bytes, said;  // said empty: it opens
    } cases[] = {
        {"big.epub", crengine_test::zip_bytes(crengine_test::epub_members({{"c1.xhtml", xhtml(big)}})),
         "big.epub has a chapter (c1.xhtml) of 3.0 MB of text"},
        // Read by MuPDF's reader, the chapter is said as it is prepared (its
        // paragraphs marked as prose).
        {"theirs.epub", crengine_test::zip_bytes(theirs), "theirs.epub has a chapter (c1.xhtml) of 3.0 MB of text"},
        {"big.html", "<html><head><title>Big</title></head><body>" + big + "</body></html>",
         "big.html has a chapter of 3.0 MB of text"},
        {"big.fb2", fb2(big), "big.fb2 has a chapter of 3.0 MB of text"},
        // Laid out in pieces as far as it can be, the paragraph past it
        // is one piece, and the chapter is said as the book names it.
        {"tail.epub", crengine_test::zip_bytes(crengine_test::epub_members({{"c1.xhtml", xhtml(chapter(kMB) + big)}})),
         "tail.epub has a chapter (c1.xhtml) of 3."},
        {"tail.html", "<html><head><title>Big</title></head><body>" + chapter(kMB) + big + "</body></html>",
         "tail.html has a chapter of 3."},
        {"lines.epub", crengine_test::zip_bytes(crengine_test::epub_members({{"c1.xhtml", xhtml(lines)}})), ""},
        {"theirs-lines.epub", crengine_test::zip_bytes(theirs_lines), ""},
        {"lines.html", "<html><head><title>Lines</title></head><body>" + lines + "</body></html>", ""},
        {"lines.fb2", fb2(lines), ""},
        {"chapters.epub", crengine_test::zip_bytes(crengine_test::epub_members(small)), ""},
        {"page.html", "<html><head><title>Page</title></head><body>" + chapter(kMB) + "</body></html>", ""},
    };
    crengine_test::EngineDirs dirs;
    {
        crengine_shim::set_bounds_memory(96 * kMB + 32 * 2 * kMB);
        struct Reset {
            ~Reset() { crengine_shim::set_bounds_memory(0); }
        } reset;
        ASSERT_EQ(crengine_shim::most_chapter_bytes(), 2 * kMB);
        auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
        ASSERT_TRUE(e) << e.error().text();
        (void)e->set_page_size(600, 800);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string said = refused_with(*e, d.file(c.name, c.bytes));
            if (c.said.empty()) {
                EXPECT_EQ(said, "(it opened)");
                continue;
            }
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find(" MB of text, more than the 2.0 MB this device has the memory to lay out at once"),
                      std::string::npos)
                << said;
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address space held to 1 GB";
#else
    const std::string huge = d.file("huge.epub", crengine_test::zip_bytes(crengine_test::epub_members(
                                                     {{"c1.xhtml", xhtml(paragraph(25 * kMB))}})));
    const auto child = orvell_testing::in_child([&] {
        crengine_shim::set_bounds_memory(512 * kMB);
        const rlimit bound{1ul << 30, 1ul << 30};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) return 2;
        auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
        if (!e) return 3;
        (void)e->set_page_size(1264, 1680);
        auto opened = e->open(huge);
        std::fprintf(stderr, "open: %s\n", opened ? "(it opened)" : opened.error().text().c_str());
        return 0;
    });
    ASSERT_EQ(child.status, 0) << child.err;
    EXPECT_NE(child.err.find("huge.epub has a chapter (c1.xhtml) of 25.0 MB of text, more than the 13.0 MB this "
                             "device has the memory to lay out at once"),
              std::string::npos)
        << child.err;
#endif
}

// A long text laid out whole with hyphenation: the copy MuPDF lays out
// holds its parts hyphenated and the parts themselves are let go, made
// again from the file (and decoded again, in a code page) when a place in
// them is asked for: every paragraph asked for reads as its words.
TEST(TextEncodings, HyphenatedTextsReadTheirPartsAgainFromTheFile) {
    if (!have("iconv")) GTEST_SKIP() << "iconv is needed";
    crengine_test::TempDir d;
    crengine_test::EngineDirs dirs;
    auto e = engine::Engine::create(dirs.fonts, CRENGINE_DATA_DIR);
    ASSERT_TRUE(e) << e.error().text();
    (void)e->set_page_size(600, 800);
    (void)e->set_font_size(22);
    ASSERT_TRUE(e->set_hyphenation_language("ru-RU"));
    const std::string text = long_text(kRussian, 400 * 1024);
    const std::uint32_t last = std::uint32_t(std::count(text.begin(), text.end(), '\n') / 2);
    for (const char* code : {"UTF-8", "CP1251"}) {
        const std::string book = d.file(std::string("hyphenated-") + code + ".txt",
                                        std::string(code) == "UTF-8" ? text : encoded(d, text, code));
        auto doc = e->open(book);
        ASSERT_TRUE(doc) << doc.error().text();
        ASSERT_GE(doc->page_count().value_or(0), 100u) << code;
        for (std::uint32_t n : {1u, 2u, last / 3, last / 2, last - 1, last}) {
            auto shown = doc->position_text(document::Position("/html/body/p[" + std::to_string(n) + "]/text().0"));
            ASSERT_TRUE(shown) << code << " paragraph " << n;
            EXPECT_EQ(*shown, std::to_string(n) + " " + kRussian) << code << " paragraph " << n;
        }
        ASSERT_TRUE(doc->go_to_page(*doc->page_count() / 2));
        auto here = doc->position();
        ASSERT_TRUE(here);
        EXPECT_EQ(*doc->position_page(*here), *doc->page_count() / 2) << code << " " << here->as_str();
    }
}

namespace {

// The words of a text with its white space runs made one space, for
// comparing what the engine gives back with what the book holds.
std::string words_of(const std::string& text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += char(c);
    }
    return out;
}

}  // namespace

// The engine's whole text, from the first page's start to the end
// position, is the book's whole text in every road a long book takes: a
// text cut into parts, one whose last line is longer than a part (the end
// of such a text had been read as its last part's start, so that part's
// text was left out), an EPUB of many chapters, a FictionBook and an HTML
// page, in ASCII and in Russian.
TEST(WholeText, FromTheFirstPageToTheEndIsTheWholeBook) {
    for (const std::string& words : {std::string("plain words of a long book, read again and again;"), kRussian}) {
        std::vector<std::string> paragraphs;
        for (int i = 1; i <= 3000; ++i) paragraphs.push_back(std::to_string(i) + " " + words);
        std::string text, html, fb2;
        for (const auto& p : paragraphs) {
            text += p + "\n\n";
            html += "<p>" + p + "</p>\n";
            fb2 += "<p>" + p + "</p>\n";
        }
        std::vector<std::pair<std::string, std::string>> chapters;
        for (std::size_t c = 0; c < 30; ++c) {
            std::string body;
            for (std::size_t k = c * 100; k < c * 100 + 100; ++k) body += "<p>" + paragraphs[k] + "</p>\n";
            chapters.push_back({"c" + std::to_string(c) + ".xhtml",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?><html "
                                "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title></head><body>" +
                                    body + "</body></html>"});
        }
        std::string last_line;
        while (last_line.size() < 300000) last_line += words + " ";
        crengine_test::TempDir d;
        const std::string books[] = {
            d.file("long.txt", text),
            d.file("lines.txt", text + last_line + "\n"),
            d.file("long.epub", crengine_test::zip_bytes(crengine_test::epub_members(chapters))),
            d.file("long.fb2", "<?xml version=\"1.0\" encoding=\"utf-8\"?><FictionBook "
                               "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description><title-info>"
                               "<book-title>Long</book-title><lang>en</lang></title-info></description><body><section>" +
                                   fb2 + "</section></body></FictionBook>"),
            d.file("long.html", "<html><head><meta charset=\"utf-8\"><title>Long</title></head><body>" + html +
                                    "</body></html>"),
        };
        for (const std::string& book : books) {
            SCOPED_TRACE(book);
            const std::string expected = words_of(book.ends_with("lines.txt") ? text + last_line : text);
            const auto child = opened_in_child(book, [&](document::Document& doc) {
                if (!doc.go_to_page(1)) return 3;
                auto first = doc.position();
                auto end = doc.end_position();
                if (!first || !end) return 4;
                auto whole = doc.range_text(*first, *end);
                if (!whole) return 5;
                const std::string got = words_of(*whole);
                std::fprintf(stderr, "whole: %zu of %zu bytes\nend: %s\nsame: %d\n", got.size(), expected.size(),
                             end->as_str().c_str(), got == expected ? 1 : 0);
                if (got != expected) {
                    std::size_t k = 0;
                    while (k < got.size() && k < expected.size() && got[k] == expected[k]) ++k;
                    std::fprintf(stderr, "differs at %zu: [%s] against [%s]\n", k, got.substr(k, 80).c_str(),
                                 expected.substr(k, 80).c_str());
                }
                return 0;
            });
            ASSERT_EQ(child.status, 0) << child.err;
            EXPECT_NE(child.err.find("same: 1\n"), std::string::npos) << child.err.substr(child.err.find("whole: "));
        }
    }
}
