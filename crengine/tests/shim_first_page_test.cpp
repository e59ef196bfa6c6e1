// Opening an EPUB at its first page: MuPDF gets a copy of the book holding
// only what the shown chapter needs, the rest is read and counted when a
// page number is first asked for, and everything then is what a whole open
// gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "book_file.h"
#include "helpers.h"
#include "shim.h"

using namespace crengine_test;

namespace {

constexpr int W = 360, H = 480;

std::string xhtml(const std::string& body, const std::string& head = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>" + head +
           "</head><body>" + body + "</body></html>";
}

// n paragraphs of words made from the seed, a few pages at this size.
std::string paragraphs(std::uint32_t seed, int n) {
    static const char* words[] = {"quiet", "river", "lantern", "harbour", "window", "silver", "autumn", "letters"};
    std::string out;
    for (int p = 0; p < n; ++p) {
        out += "<p>";
        for (int w = 0; w < 40; ++w) {
            seed = seed * 1103515245u + 12345u;
            out += words[(seed >> 16) % 8];
            out += ' ';
        }
        out += "</p>";
    }
    return out;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Page {
    std::vector<unsigned char> pixels;
    std::string position;
};

Page page_of(cre_view* v) {
    Page p;
    p.pixels.resize(std::size_t(W) * H);
    EXPECT_EQ(cre_render_page(v, p.pixels.data(), p.pixels.size(), W, H, W), 0) << cre_last_error(v);
    char buf[512];
    std::size_t n = 0;
    EXPECT_EQ(cre_get_position(v, buf, sizeof buf, &n), 0) << cre_last_error(v);
    p.position = buf;
    return p;
}

// What a whole open shows: its page count, first and last page.
struct Whole {
    int pages = 0;
    Page first, last;
};

Whole whole_open(const std::string& path, const std::string& fonts = "") {
    Whole w;
    View v;
    if (!fonts.empty()) {
        EXPECT_EQ(cre_set_font_dir(v, fonts.c_str()), 0);
    }
    EXPECT_EQ(cre_set_page_size(v, W, H), 0);
    EXPECT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
    EXPECT_EQ(cre_page_count(v, &w.pages), 0);
    w.first = page_of(v);
    EXPECT_EQ(cre_go_to_page(v, w.pages), 0);
    w.last = page_of(v);
    return w;
}

const crengine_shim::Entry& entry(cre_view* v, const std::string& name) {
    for (const auto& e : v->document->book.entries)
        if (e.name == name) return e;
    static const crengine_shim::Entry none;
    ADD_FAILURE() << "no entry " << name;
    return none;
}

int formats(cre_view* v) {
    RenderPhases ph{};
    cre_render_phases(v, &ph, 0);
    return int(ph.formatCount);
}

TEST(FirstPageOpen, ReadsOnlyWhatItsChapterNeedsAndTheRestAtTheCount) {
    TempDir d;
    const std::string picture = slurp(books() + "picture.png");
    ASSERT_FALSE(picture.empty());
    const std::string path = d.file(
        "three.epub",
        zip_bytes(epub_members({{"c1.xhtml", xhtml("<p><img src=\"pic.png\"/></p>" + paragraphs(1, 12),
                                                   "<link rel=\"stylesheet\" type=\"text/css\" href=\"s.css\"/>")},
                                {"c2.xhtml", xhtml(paragraphs(2, 12))},
                                {"c3.xhtml", xhtml(paragraphs(3, 30))}},
                               {{"s.css", "p { text-indent: 2em; }"}, {"pic.png", picture}, {"unused.png", picture}})));
    const Whole whole = whole_open(path);
    ASSERT_GE(whole.pages, 6);

    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    cre_render_phases(v, nullptr, 1);
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    // The package, the stylesheet and the shown chapter are read; the other
    // chapters and the pictures lie in the book file still, the picture the
    // chapter shows handed to MuPDF as it lies there.
    EXPECT_EQ(entry(v, "content.opf").member, -1);
    EXPECT_EQ(entry(v, "s.css").member, -1);
    EXPECT_EQ(entry(v, "c1.xhtml").member, -1);
    EXPECT_GE(entry(v, "c2.xhtml").member, 0);
    EXPECT_GE(entry(v, "c3.xhtml").member, 0);
    EXPECT_GE(entry(v, "pic.png").member, 0);
    EXPECT_GE(entry(v, "unused.png").member, 0);
    const Page first = page_of(v);
    EXPECT_TRUE(first.pixels == whole.first.pixels) << "the first page differs from a whole open's";
    EXPECT_EQ(first.position, whole.first.position);
    EXPECT_EQ(formats(v), 0) << "the book was counted for its first page";
    EXPECT_GE(entry(v, "c3.xhtml").member, 0);

    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    EXPECT_EQ(pages, whole.pages);
    EXPECT_EQ(formats(v), 1);
    EXPECT_FALSE(v.v->document->book.file) << "the book file is let go once every entry is read";
    for (const auto& e : v.v->document->book.entries) EXPECT_EQ(e.member, -1) << e.name;
    int at = 0;
    ASSERT_EQ(cre_current_page(v, &at), 0);
    EXPECT_EQ(at, 1);
    ASSERT_EQ(cre_go_to_page(v, pages), 0);
    const Page last = page_of(v);
    EXPECT_TRUE(last.pixels == whole.last.pixels);
    EXPECT_EQ(last.position, whole.last.position);
}

// The families the book names are gathered from what is read: the first
// chapter's copy knows those of its own files; a family only a later
// chapter names comes with the rest, and the reader stays on the page a
// whole open shows.
TEST(FirstPageOpen, AFamilyOnlyTheLastChapterNamesComesWithTheRest) {
    const char* face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(face)) GTEST_SKIP() << "DejaVu Sans is not installed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fonts");
    std::filesystem::copy_file(face, d.path / "fonts" / "sans.ttf");
    const std::string fonts = (d.path / "fonts").string();
    const std::string path = d.file(
        "named-last.epub", zip_bytes(epub_members({{"c1.xhtml", xhtml(paragraphs(4, 12))},
                                                   {"c2.xhtml", xhtml(paragraphs(5, 12))},
                                                   {"c3.xhtml", xhtml("<div style=\"font-family: 'DejaVu Sans'\">" +
                                                                      paragraphs(6, 12) + "</div>")}})));
    const Whole whole = whole_open(path, fonts);
    const Whole without = whole_open(path);
    ASSERT_FALSE(whole.last.pixels == without.last.pixels) << "the family made no difference to the last chapter";

    View v;
    ASSERT_EQ(cre_set_font_dir(v, fonts.c_str()), 0);
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    const Page first = page_of(v);
    EXPECT_TRUE(first.pixels == whole.first.pixels);
    EXPECT_EQ(v.v->document->opened_user_css.find("sans.ttf"), std::string::npos)
        << "the first chapter's copy already names the later family";
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0);
    EXPECT_EQ(pages, whole.pages);
    EXPECT_NE(v.v->document->opened_user_css.find("sans.ttf"), std::string::npos);
    int at = 0;
    ASSERT_EQ(cre_current_page(v, &at), 0);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(page_of(v).position, whole.first.position);
    ASSERT_EQ(cre_go_to_page(v, pages), 0);
    EXPECT_TRUE(page_of(v).pixels == whole.last.pixels);
}

// A later chapter whose bytes will not inflate: the first page shows, and
// the count fails as the whole open fails.
TEST(FirstPageOpen, ALaterChapterThatWillNotReadFailsTheCount) {
    TempDir d;
    auto members = epub_members({{"c1.xhtml", xhtml(paragraphs(7, 6))}, {"c2.xhtml", xhtml(paragraphs(8, 6))}});
    std::string bytes = zip_bytes(members);
    // c2.xhtml is the last member: its deflated data follow its header.
    const std::size_t at = bytes.find("c2.xhtml") + 8;
    bytes[at] = char(0xFF);
    bytes[at + 1] = char(0xFF);
    const std::string path = d.file("torn.epub", bytes);
    {
        View v;
        ASSERT_EQ(cre_set_page_size(v, W, H), 0);
        EXPECT_EQ(cre_open_file(v, path.c_str()), CRE_ERR_FORMAT);
    }
    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    std::vector<unsigned char> px(std::size_t(W) * H);
    EXPECT_EQ(cre_render_page(v, px.data(), px.size(), W, H, W), 0);
    int pages = 0;
    EXPECT_EQ(cre_page_count(v, &pages), CRE_ERR_FORMAT);
    EXPECT_EQ(v.error(), "the engine would not open " + path);
}

// With a dictionary only the chapter laid out is hyphenated before the
// count; the count hyphenates the rest, keeping the first chapter's.
TEST(FirstPageOpen, HyphenatesOnlyTheChapterItLaysOut) {
    TempDir d;
    make_data_dir(d);
    const std::string words =
        "<p>" + std::string(60, ' ') + "abababababababab babababababababa abababababababab babababababababa</p>";
    std::string long_words;
    for (int i = 0; i < 30; ++i) long_words += words;
    const std::string path = d.file("hy.epub", zip_bytes(epub_members({{"c1.xhtml", xhtml(long_words)},
                                                                       {"c2.xhtml", xhtml(long_words)},
                                                                       {"c3.xhtml", xhtml(long_words)}})));
    auto open = [&](bool first) {
        auto v = std::make_unique<View>();
        EXPECT_EQ(cre_set_data_dir(*v, d.str().c_str()), 0);
        EXPECT_EQ(cre_set_page_size(*v, W, H), 0);
        EXPECT_EQ(cre_set_hyphenation_language(*v, "en-US"), 0) << v->error();
        EXPECT_EQ(first ? cre_open_file_first(*v, path.c_str()) : cre_open_file(*v, path.c_str()), 0) << v->error();
        return v;
    };
    auto whole = open(false);
    int whole_pages = 0;
    ASSERT_EQ(cre_page_count(*whole, &whole_pages), 0);
    const Page whole_first = page_of(*whole);

    auto v = open(true);
    const auto& book = (*v).v->document->book;
    EXPECT_TRUE(book.hyphenated.empty());
    ASSERT_EQ(book.hyphenated_alone.size(), 1u);
    EXPECT_NE(crengine_shim::unpacked(book, book.hyphenated_alone.begin()->second).find("\xC2\xAD"), std::string::npos);
    EXPECT_TRUE(page_of(*v).pixels == whole_first.pixels);
    int pages = 0;
    ASSERT_EQ(cre_page_count(*v, &pages), 0);
    EXPECT_EQ(pages, whole_pages);
    EXPECT_EQ(book.hyphenated.size(), 3u);
    EXPECT_TRUE(book.hyphenated_alone.empty());
    EXPECT_TRUE(page_of(*v).pixels == whole_first.pixels);
}

// The chapters the copy holds hyphenated are kept deflated and go into the
// copy MuPDF reads as deflated members that inflate to the hyphenated
// chapter; a chapter too small to gain goes in plain.
TEST(FirstPageOpen, HyphenatedChaptersAreKeptDeflated) {
    TempDir d;
    make_data_dir(d);
    const std::string words = "<p>abababababababab babababababababa abababababababab babababababababa</p>";
    std::string long_words;
    for (int i = 0; i < 60; ++i) long_words += words;
    const std::string path =
        d.file("packed.epub",
               zip_bytes(epub_members(
                   {{"c1.xhtml", xhtml(long_words)}, {"c2.xhtml", xhtml(words)}, {"c3.xhtml", xhtml(long_words)}})));
    View v;
    ASSERT_EQ(cre_set_data_dir(v, d.str().c_str()), 0);
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_set_hyphenation_language(v, "en-US"), 0) << v.error();
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    int pages = 0;
    ASSERT_EQ(cre_page_count(v, &pages), 0) << v.error();
    const auto& document = *v.v->document;
    const auto& book = document.book;
    ASSERT_EQ(book.hyphenated.size(), 3u);
    auto copy = crengine_shim::BookFile::of_bytes(document.prepared.flat());
    ASSERT_TRUE(copy);
    for (const auto& h : book.hyphenated) {
        const bool small = h.name == "c2.xhtml";
        const std::string plain = crengine_shim::unpacked(book, h);
        EXPECT_NE(plain.find("\xC2\xAD"), std::string::npos) << h.name;
        if (small) {
            EXPECT_EQ(h.packed, 0u) << h.name;
        } else {
            EXPECT_EQ(h.packed, plain.size()) << h.name;
            EXPECT_LT(h.bytes.size(), plain.size() / 4) << h.name;
        }
        const int m = copy->find(h.name);
        ASSERT_GE(m, 0) << h.name;
        EXPECT_EQ(copy->members()[std::size_t(m)].method, small ? 0 : 8) << h.name;
        std::string read, error;
        ASSERT_TRUE(copy->inflate(m, read, error)) << h.name << ": " << error;
        EXPECT_EQ(read, plain) << h.name;
    }
}

}  // namespace

namespace {

int give_up_asked = 0;
int give_up_now() { return give_up_asked; }

}  // namespace

// The rest counted in steps, a chapter at least a step: between the steps
// the page shown, the part's pages and a turn in the part are served with
// nothing more counted; done, the book is what a whole open gives and the
// page shown is the same page, now numbered in the whole book. A call that
// needs the whole book before that finishes the count, and gives up when
// asked to between the steps, the count going on afterwards from where it
// stood.
TEST(FirstPageOpen, TheRestIsCountedInStepsAroundThePageShown) {
    TempDir d;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 0; c < 12; ++c)
        chapters.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(paragraphs(std::uint32_t(c + 1), 14))});
    const std::string path = d.file("twelve.epub", zip_bytes(epub_members(chapters, {})));
    const Whole whole = whole_open(path);
    ASSERT_GE(whole.pages, 24);

    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    int page = 0, pages = 0, whole_flag = -1, book_page = -1, counted = -1;
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(page, 1);
    EXPECT_EQ(whole_flag, 0);
    EXPECT_EQ(counted, 0);
    const int part = pages;
    ASSERT_GE(part, 2) << "the first chapter should have pages to turn";
    const Page first = page_of(v);

    // One step with no time to spare counts little; the page stays.
    int done = 0;
    ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    EXPECT_EQ(done, 0);
    ASSERT_EQ(cre_go_to_laid_out_page(v, 2), 0) << v.error();
    const Page second = page_of(v);
    EXPECT_NE(second.position, first.position);

    // Asked to give up, a call that needs the whole book fails and leaves
    // the count as it stood.
    give_up_asked = 1;
    cre_set_count_give_up(give_up_now);
    int count = 0;
    EXPECT_EQ(cre_page_count(v, &count), CRE_ERR_STATE);
    give_up_asked = 0;
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(whole_flag, 0);
    EXPECT_EQ(page, 2);
    EXPECT_EQ(page_of(v).position, second.position);

    int steps = 0;
    bool placed = false;
    while (!done) {
        ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
        ++steps;
        ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
        if (!done) {
            EXPECT_EQ(pages, part);
            EXPECT_EQ(page, 2);
            // Not known until the count has come past the first chapter,
            // the page's number in the book from then on.
            if (placed)
                EXPECT_EQ(book_page, 2);
            else
                EXPECT_TRUE(book_page == 0 || book_page == 2) << book_page;
            placed = book_page == 2;
            EXPECT_LE(counted, whole.pages);
        }
    }
    cre_set_count_give_up(nullptr);
    EXPECT_TRUE(placed) << "the page was never placed in the book while it was counted";
    EXPECT_GE(steps, 6) << "a step with no time to spare counts one chapter";
    EXPECT_EQ(whole_flag, 1);
    EXPECT_EQ(pages, whole.pages);
    EXPECT_EQ(counted, whole.pages);
    ASSERT_EQ(cre_page_count(v, &count), 0);
    EXPECT_EQ(count, whole.pages);
    int at = 0;
    ASSERT_EQ(cre_current_page(v, &at), 0);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(page_of(v).position, second.position);
    ASSERT_EQ(cre_go_to_page(v, whole.pages), 0);
    const Page last = page_of(v);
    EXPECT_TRUE(last.pixels == whole.last.pixels);
    EXPECT_EQ(last.position, whole.last.position);
}

// What making the whole copy did for every chapter at once is done a part
// at a time in the steps before it, with a dictionary and without one:
// each chapter made ready (its runs no line holds broken, its words
// hyphenated), then the rest of the book file read and the families its
// styles name gathered an entry at a time. The step that opens the whole
// copy finds all of it done, the families as a whole open gathers them, in
// the entries' order; an entry put in while they are gathered (as a cut
// puts its pieces in) begins them again, and its family is not missed.
TEST(FirstPageOpen, TheWholeCopysWorkIsDoneInTheStepsBeforeIt) {
    TempDir d;
    make_data_dir(d);
    constexpr std::size_t kChapters = 10;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (std::size_t c = 0; c < kChapters; ++c)
        chapters.push_back({"c" + std::to_string(c) + ".xhtml",
                            xhtml("<div style=\"font-family: 'Family " + std::to_string(kChapters - c) + "', serif\">" +
                                  paragraphs(std::uint32_t(c + 1), 6) + "</div>")});
    const std::string path = d.file("ten.epub", zip_bytes(epub_members(chapters, {})));
    for (const bool dictionary : {true, false})
        for (const bool put_in : {false, true}) {
            SCOPED_TRACE(std::string(dictionary ? "with" : "without") + " a dictionary" +
                         (put_in ? ", an entry put in" : ""));
            const auto open = [&](bool first) {
                auto v = std::make_unique<View>();
                EXPECT_EQ(cre_set_data_dir(*v, d.str().c_str()), 0);
                EXPECT_EQ(cre_set_page_size(*v, W, H), 0);
                if (dictionary) {
                    EXPECT_EQ(cre_set_hyphenation_language(*v, "en-US"), 0) << v->error();
                }
                EXPECT_EQ(first ? cre_open_file_first(*v, path.c_str()) : cre_open_file(*v, path.c_str()), 0)
                    << v->error();
                return v;
            };
            auto whole = open(false);
            int whole_pages = 0;
            ASSERT_EQ(cre_page_count(*whole, &whole_pages), 0);
            const std::vector<std::string> whole_families = (*whole).v->document->book.css_families;
            ASSERT_GE(whole_families.size(), kChapters);

            auto v = open(true);
            crengine_shim::Document& doc = *(*v).v->document;
            crengine_shim::Book& book = doc.book;
            bool opened = false, put = false;
            std::size_t gathering = 0;
            for (int done = 0; !done;) {
                const bool before_copy = !doc.stepping;
                const std::size_t made = book.hyphenated_alone.size();
                const bool held = book.file != nullptr;
                const std::size_t walked = book.rest_in_parts.next;
                std::vector<std::string> families;
                for (const auto& e : book.entries) crengine_shim::collect_families(e.bytes, families);
                ASSERT_EQ(cre_count_step(*v, 0, &done), 0) << v->error();
                if (held && book.file && book.rest_in_parts.next > walked) ++gathering;
                if (before_copy && doc.stepping) {
                    opened = true;
                    EXPECT_EQ(made, kChapters) << "chapters left for the whole copy to make ready";
                    EXPECT_FALSE(held) << "the rest of the book left for the whole copy to read";
                    EXPECT_EQ(book.css_families, put_in ? families : whole_families);
                }
                if (put_in && !put && book.file && book.rest_in_parts.next > 2) {
                    crengine_shim::Entry late;
                    late.name = "late.css";
                    late.bytes = "p { font-family: Late }";
                    book.entries.insert(book.entries.begin(), std::move(late));
                    put = true;
                }
            }
            EXPECT_TRUE(opened);
            EXPECT_EQ(put, put_in);
            EXPECT_GE(gathering, 3u) << "the families were gathered in one step";
            if (put_in) {
                ASSERT_FALSE(book.css_families.empty());
                EXPECT_EQ(book.css_families.front(), "late");
            }
            int pages = 0;
            ASSERT_EQ(cre_page_count(*v, &pages), 0);
            EXPECT_EQ(pages, whole_pages);
        }
}

// A book laid out again at a new type size from a place in its fifth
// chapter: that chapter alone at once, on the page holding the place, a
// turn inside it served, and the rest counted in steps as an open's is.
// While it is counted a page the count has passed is gone to by its number
// in the book, a place beyond it is shown at once (its number in the book
// known once the count comes there), and neither move loses what was
// counted. Done, the book is what a whole open at that size gives; and a
// relayout in the midst of a count begins the count again at its size.
TEST(FirstPageOpen, ARelayoutLaysThePlacesChapterOutFirstAndCountsTheRest) {
    TempDir d;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 0; c < 12; ++c)
        chapters.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(paragraphs(std::uint32_t(c + 1), 14))});
    const std::string path = d.file("twelve.epub", zip_bytes(epub_members(chapters, {})));
    const std::string place = "/body/DocFragment[5]/body/p[3]", ninth = "/body/DocFragment[9].0";
    // What a whole open at the larger size shows: its pages, its last page,
    // the ninth chapter's first page.
    Whole larger;
    Page larger_ninth;
    int ninth_page = 0;
    {
        View w;
        ASSERT_EQ(cre_set_page_size(w, W, H), 0);
        ASSERT_EQ(cre_set_font_size(w, 30), 0);
        ASSERT_EQ(cre_open_file(w, path.c_str()), 0) << w.error();
        ASSERT_EQ(cre_page_count(w, &larger.pages), 0);
        ASSERT_EQ(cre_go_to_page(w, larger.pages), 0);
        larger.last = page_of(w);
        ASSERT_EQ(cre_go_to_position(w, ninth.c_str()), 0) << w.error();
        ASSERT_EQ(cre_current_page(w, &ninth_page), 0);
        larger_ninth = page_of(w);
    }

    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
    ASSERT_EQ(cre_go_to_position(v, place.c_str()), 0) << v.error();
    ASSERT_EQ(cre_set_font_size(v, 30), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    int page = 0, pages = 0, whole_flag = -1, book_page = -1, counted = -1;
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(whole_flag, 0);
    EXPECT_EQ(counted, 0);
    // The page holds the place: it starts at or before it, the next after.
    int order = 0;
    const Page shown = page_of(v);
    ASSERT_EQ(cre_compare_positions(v, shown.position.c_str(), place.c_str(), &order), 0) << v.error();
    EXPECT_LE(order, 0) << shown.position;
    int in_part = 0;
    ASSERT_EQ(cre_laid_out_page_of(v, place.c_str(), &in_part), 0) << v.error();
    EXPECT_EQ(in_part, page);
    EXPECT_EQ(cre_laid_out_page_of(v, ninth.c_str(), &in_part), CRE_ERR_NOTFOUND);
    if (page < pages) {
        ASSERT_EQ(cre_go_to_laid_out_page(v, page + 1), 0) << v.error();
        const Page next = page_of(v);
        ASSERT_EQ(cre_compare_positions(v, next.position.c_str(), place.c_str(), &order), 0) << v.error();
        EXPECT_GT(order, 0) << next.position;
        ASSERT_EQ(cre_go_to_laid_out_page(v, page), 0) << v.error();
    }

    // Counted up to the sixth chapter: the place's page has its number, a
    // page the count passed is gone to by its number, one beyond is not;
    // the ninth chapter is not counted yet.
    int done = 0, known = -1;
    while (!done && static_cast<cre_view*>(v)->document->count_next < 6)
        ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    ASSERT_FALSE(done);
    ASSERT_EQ(cre_position_counted(v, ninth.c_str(), &known), 0) << v.error();
    EXPECT_EQ(known, 0);
    ASSERT_EQ(cre_position_counted(v, place.c_str(), &known), 0) << v.error();
    EXPECT_EQ(known, 1);
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_GT(book_page, 0) << "the count has come past the fifth chapter";
    EXPECT_EQ(cre_go_to_book_page(v, counted + 1), CRE_ERR_NOTFOUND);
    ASSERT_EQ(cre_go_to_book_page(v, 2), 0) << v.error();
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(book_page, 2);
    const Page second = page_of(v);
    const int counted_before = counted;
    ASSERT_EQ(cre_go_to_position(v, ninth.c_str()), 0) << v.error();
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(book_page, 0);
    EXPECT_EQ(counted, counted_before) << "the move lost what was counted";
    EXPECT_EQ(page_of(v).position, larger_ninth.position);
    while (!done) {
        ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
        ASSERT_EQ(cre_position_counted(v, ninth.c_str(), &known), 0) << v.error();
        ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
        if (known) {
            EXPECT_EQ(book_page, ninth_page);
        }
    }
    int count = 0, at = 0;
    ASSERT_EQ(cre_page_count(v, &count), 0);
    EXPECT_EQ(count, larger.pages);
    ASSERT_EQ(cre_current_page(v, &at), 0);
    EXPECT_EQ(at, ninth_page);
    ASSERT_EQ(cre_go_to_page(v, 2), 0);
    EXPECT_EQ(page_of(v).position, second.position);
    ASSERT_EQ(cre_go_to_page(v, larger.pages), 0);
    const Page last = page_of(v);
    EXPECT_TRUE(last.pixels == larger.last.pixels);
    EXPECT_EQ(last.position, larger.last.position);

    // Larger again, and in the midst of its count back to 30: the count
    // begins again there and ends at the whole open's pages.
    ASSERT_EQ(cre_set_font_size(v, 36), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    for (int i = 0; i < 4 && !done; ++i) ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    ASSERT_EQ(cre_set_font_size(v, 30), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(whole_flag, 0);
    EXPECT_EQ(counted, 0);
    done = 0;
    while (!done) ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    ASSERT_EQ(cre_page_count(v, &count), 0);
    EXPECT_EQ(count, larger.pages);
    ASSERT_EQ(cre_go_to_page(v, larger.pages), 0);
    EXPECT_TRUE(page_of(v).pixels == larger.last.pixels);
}

// The layout a relayout replaces is let go by the count's steps once the
// new page is shown, not in the relayout's own call, where dropping every
// chapter MuPDF laid out held the page back. A book of 300 chapters (which
// MuPDF holds in parts) laid out whole: through cre_lay_out_at its old
// document is set aside, a second relayout meanwhile sets no other aside,
// and the count's first steps let it go a part a step at a budget of
// nothing, counting nothing meanwhile; the count then ends on a whole
// open's pages at that size. A call that lays the whole book out at once
// lets one set aside go first, and so does closing the book.
TEST(FirstPageOpen, TheLayoutARelayoutReplacesIsLetGoByTheCountsSteps) {
    TempDir d;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 0; c < 300; ++c)
        chapters.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(paragraphs(std::uint32_t(c + 1), 3))});
    const std::string path = d.file("three-hundred.epub", zip_bytes(epub_members(chapters, {})));
    const std::string place = "/body/DocFragment[200]/body/p[2]";
    Whole larger;
    {
        View w;
        ASSERT_EQ(cre_set_page_size(w, W, H), 0);
        ASSERT_EQ(cre_set_font_size(w, 30), 0);
        ASSERT_EQ(cre_open_file(w, path.c_str()), 0) << w.error();
        ASSERT_EQ(cre_page_count(w, &larger.pages), 0);
        ASSERT_EQ(cre_go_to_page(w, larger.pages), 0);
        larger.last = page_of(w);
    }

    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
    int count = 0;
    ASSERT_EQ(cre_page_count(v, &count), 0);
    ASSERT_EQ(cre_go_to_position(v, place.c_str()), 0) << v.error();
    auto& doc = *static_cast<cre_view*>(v)->document;
    ASSERT_EQ(doc.retired, nullptr);
    ASSERT_EQ(cre_set_font_size(v, 30), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    mu_doc* const aside = doc.retired;
    ASSERT_NE(aside, nullptr) << "the old layout was let go in the relayout's own call";
    ASSERT_NE(aside, doc.mu);
    ASSERT_EQ(cre_set_font_size(v, 32), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    EXPECT_EQ(doc.retired, aside) << "the second relayout set its chapter's copy aside too";
    ASSERT_EQ(cre_set_font_size(v, 30), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    int order = 0;
    ASSERT_EQ(cre_compare_positions(v, page_of(v).position.c_str(), place.c_str(), &order), 0) << v.error();
    EXPECT_LE(order, 0) << "the page shown holds the place";

    int done = 0, letting_go = 0;
    int page = 0, pages = 0, whole_flag = -1, book_page = -1, counted = -1;
    while (doc.retired && letting_go < 100) {
        ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
        ++letting_go;
        EXPECT_FALSE(done);
        ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
        EXPECT_EQ(counted, 0) << "a step that let go of the old layout counted too";
    }
    EXPECT_EQ(doc.retired, nullptr);
    EXPECT_GE(letting_go, 2) << "the old layout went in one step at a budget of nothing";
    while (!done) ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    ASSERT_EQ(cre_page_count(v, &count), 0);
    EXPECT_EQ(count, larger.pages);
    ASSERT_EQ(cre_go_to_page(v, larger.pages), 0);
    const Page last = page_of(v);
    EXPECT_TRUE(last.pixels == larger.last.pixels);
    EXPECT_EQ(last.position, larger.last.position);

    ASSERT_EQ(cre_set_font_size(v, 34), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    ASSERT_NE(doc.retired, nullptr);
    ASSERT_EQ(cre_page_count(v, &count), 0) << v.error();
    EXPECT_EQ(doc.retired, nullptr) << "kept beside the whole book laid out at once";
    ASSERT_EQ(cre_set_font_size(v, 30), 0);
    ASSERT_EQ(cre_lay_out_at(v, place.c_str()), 0) << v.error();
    EXPECT_NE(doc.retired, nullptr);
}

// While the rest is counted a turn past the part laid out goes on into the
// next chapter (and back into the one before, at its last page), which then
// is the part laid out, the count going on from where it was; past the
// book's ends nothing moves. Its pages are the whole open's.
TEST(FirstPageOpen, ATurnPastThePartLaidOutGoesOnIntoTheNextChapter) {
    TempDir d;
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 0; c < 6; ++c)
        chapters.push_back({"c" + std::to_string(c) + ".xhtml", xhtml(paragraphs(std::uint32_t(c + 1), 14))});
    const std::string path = d.file("six.epub", zip_bytes(epub_members(chapters, {})));
    const Whole whole = whole_open(path);
    View w;
    ASSERT_EQ(cre_set_page_size(w, W, H), 0);
    ASSERT_EQ(cre_open_file(w, path.c_str()), 0) << w.error();
    ASSERT_EQ(cre_go_to_position(w, "/body/DocFragment[2].0"), 0) << w.error();
    const Page second_chapter = page_of(w);
    int second_starts = 0;
    ASSERT_EQ(cre_current_page(w, &second_starts), 0);

    View v;
    ASSERT_EQ(cre_set_page_size(v, W, H), 0);
    ASSERT_EQ(cre_open_file_first(v, path.c_str()), 0) << v.error();
    int done = 0, moved = -1;
    ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    int page = 0, pages = 0, whole_flag = -1, book_page = -1, counted = -1;
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    ASSERT_EQ(whole_flag, 0);
    EXPECT_EQ(cre_go_to_next_part(v, 1, &moved), 0) << v.error();
    EXPECT_EQ(moved, 0) << "there is no chapter before the first";
    ASSERT_EQ(cre_go_to_laid_out_page(v, pages), 0) << v.error();
    const Page last_of_first = page_of(v);
    const int counted_before = counted;
    ASSERT_EQ(cre_go_to_next_part(v, 0, &moved), 0) << v.error();
    EXPECT_EQ(moved, 1);
    ASSERT_EQ(cre_laid_out(v, &page, &pages, &whole_flag, &book_page, &counted), 0) << v.error();
    EXPECT_EQ(page, 1);
    EXPECT_EQ(counted, counted_before) << "the move lost what was counted";
    EXPECT_EQ(page_of(v).position, second_chapter.position);
    ASSERT_EQ(cre_go_to_next_part(v, 1, &moved), 0) << v.error();
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(page_of(v).position, last_of_first.position);
    while (!done) ASSERT_EQ(cre_count_step(v, 0, &done), 0) << v.error();
    int count = 0, at = 0;
    ASSERT_EQ(cre_page_count(v, &count), 0);
    EXPECT_EQ(count, whole.pages);
    ASSERT_EQ(cre_current_page(v, &at), 0);
    EXPECT_EQ(at, second_starts - 1) << "the first chapter's last page";
    EXPECT_EQ(page_of(v).position, last_of_first.position);
    EXPECT_EQ(cre_go_to_next_part(v, 0, &moved), CRE_ERR_STATE) << "the book is whole";
}
