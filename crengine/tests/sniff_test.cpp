// Files that are no book, under a book's name: empty, random, of another
// kind, or a picture that does not decode. Each is refused at the open
// with a sentence saying so, and no blank page is shown; a short book
// that is one opens.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <vector>

#include "helpers.h"
#include "sniff.h"

using namespace crengine_test;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = char(gen() & 0xFF);
    return s;
}

TEST(Sniff, DamagedFilesAreNoBooks) {
    TempDir d;
    const std::string png = slurp(books() + "picture.png");
    const std::string pdf = slurp(books() + "small.pdf");
    const std::string epub = slurp(books() + "small.epub");
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty.fb2", "", "it is empty"},
        {"empty.html", "", "it is empty"},
        {"empty.md", "", "it is empty"},
        {"empty.txt", "", "it is empty"},
        {"empty.png", "", "it is empty"},
        {"random.fb2", random_bytes(4096, 1), "its bytes are not text"},
        {"random.html", random_bytes(4096, 2), "its bytes are not text"},
        {"random.md", random_bytes(300, 3), "its bytes are not text"},
        {"random.txt", random_bytes(64, 4), "its bytes are not text"},
        // A text with a stray NUL after a space, on either side of a unit:
        // not UTF-16 for the zero byte.
        {"nul-even.txt", std::string("Hello there. Here \0 is a stray byte.\n", 38), "its bytes are not text"},
        {"nul-odd.txt", std::string("Hello there. Here  \0 is a stray byte.\n", 39), "its bytes are not text"},
        {"picture.txt", png, "it is a PNG picture"},
        {"document.html", pdf, "it is a PDF document"},
        {"book.fb2", epub, "it is a ZIP archive"},
        {"page.fb2", "<html><body><p>A page of HTML.</p></body></html>", "it holds no FictionBook"},
        {"blank.txt", "  \n\n\t\n", "it holds no text"},
        {"blank.md", "\xEF\xBB\xBF\n\n", "it holds no text"},
        {"nothing.html", "<html><head><title>x</title></head><body><p> </p></body></html>",
         "it holds nothing to show"},
        {"broken.png", png.substr(0, 60) + random_bytes(200, 5), "its picture would not decode"},
        {"cut.png", png.substr(0, png.size() / 3), "its picture would not decode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.file(c.name, c.bytes);
        for (bool first : {false, true}) {
            View v;
            cre_set_page_size(v, 600, 800);
            const int rc = first ? cre_open_file_first(v, path.c_str()) : cre_open_file(v, path.c_str());
            EXPECT_EQ(rc, CRE_ERR_FORMAT);
            EXPECT_EQ(v.error(), path + " is not a book this reader can show: " + c.why + ".");
            // Nothing is open, so there is no page to draw.
            std::vector<unsigned char> page(600 * 800);
            EXPECT_EQ(cre_render_page(v, page.data(), page.size(), 600, 800, 600), CRE_ERR_STATE);
        }
    }
}

TEST(Sniff, ShortBooksThatAreBooksOpen) {
    TempDir d;
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"one-line.txt", "Hello."},
        {"one-line-crlf.txt", "Hello, world.\r\n"},
        {"latin1.txt", "Caf\xE9 cr\xE8me.\n"},
        {"utf16.txt", std::string("\xFF\xFE" "H\0i\0!\0", 8)},
        {"utf16-unmarked.txt", std::string("H\0i\0 \0t\0h\0e\0r\0e\0.\0\n\0", 20)},
        {"utf16be-unmarked.txt", std::string("\0H\0i\0 \0t\0h\0e\0r\0e\0.\0\n", 20)},
        {"tiny.md", "# Hi"},
        {"word.html", "<p>word</p>"},
        {"plain.html", "just some words"},
        {"tiny.fb2",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
         "<body><section><p>One line.</p></section></body></FictionBook>"},
        {"a-picture.png", slurp(books() + "picture.png")},
        {"a-picture.jpg", slurp(books() + "picture.jpg")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.file(c.name, c.bytes);
        View v;
        cre_set_page_size(v, 600, 800);
        ASSERT_EQ(cre_open_file(v, path.c_str()), 0) << v.error();
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0);
        EXPECT_GE(pages, 1);
        std::vector<unsigned char> page(600 * 800);
        ASSERT_EQ(cre_render_page(v, page.data(), page.size(), 600, 800, 600), 0) << v.error();
        int ink = 0;
        for (unsigned char p : page) ink += p < 128;
        EXPECT_GT(ink, 20) << "a blank page";
    }
}

TEST(Sniff, NamesAndKinds) {
    EXPECT_TRUE(crengine_shim::named_as_text_book("/a/B.FB2"));
    EXPECT_TRUE(crengine_shim::named_as_text_book("x.markdown"));
    EXPECT_FALSE(crengine_shim::named_as_text_book("x.epub"));
    EXPECT_FALSE(crengine_shim::named_as_text_book("x.fb2.zip"));
    EXPECT_TRUE(crengine_shim::named_as_picture("p.JPEG"));
    // A stray control character or two is text; a file without a newline
    // of its own is text too.
    EXPECT_FALSE(crengine_shim::not_a_text_book("a.txt", std::string(500, 'a') + "\x01\x02", 502));
    // A text longer than the bytes looked at is not judged blank by them.
    EXPECT_FALSE(crengine_shim::not_a_text_book("a.txt", std::string(100, ' '), 1000000));
}

}  // namespace
