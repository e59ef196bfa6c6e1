// The binding: error values, checked conversions, the two-call buffer
// protocol, the one engine per process, and the document's render path.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "crengine/text.h"
#include "helpers.h"

using namespace crengine;
using crengine_test::books;
using crengine_test::TempDir;
using document::Rect;

namespace {

// An error built from a C code takes its kind from that code, and its text reads as call, message,
// then the code's name and number in brackets.
TEST(BindingError, DisplayTextAndKinds) {
    auto e = error::Error::from_code(-3, "cre_open_file", "no such file: /x");
    EXPECT_EQ(e.kind, error::Kind::Io);
    EXPECT_EQ(e.text(), "cre_open_file: no such file: /x (CRE_ERR_IO, -3)");
    // The test expects -12 to map to no named kind. The kind becomes Undefined, but the number is
    // kept in the error so that the text can still show it.
    auto u = error::Error::from_code(-12, "cre_open_file", "odd");
    EXPECT_EQ(u.kind, error::Kind::Undefined);
    EXPECT_EQ(u.code, -12);
    EXPECT_EQ(u.text(), "cre_open_file: odd (an undefined code, -12)");
    EXPECT_EQ(error::kind_of_code(-1), error::Kind::Arg);
    EXPECT_EQ(error::kind_of_code(-9), error::Kind::NotOneImage);
    // Errors are negative codes here, so a positive one such as 1 also falls to Undefined instead
    // of being matched by its size.
    EXPECT_EQ(error::kind_of_code(1), error::Kind::Undefined);
    // An error raised on the binding's own side carries no C code, so its text stops after the
    // message with no bracketed part.
    auto h = error::Error::here("Engine::new", error::Kind::Nul, "bad");
    EXPECT_FALSE(h.code.has_value());
    EXPECT_EQ(h.text(), "Engine::new: bad");
}

TEST(BindingText, ConversionsRefuseWhatTheCSideCannotTake) {
    // 2147483647 is the largest value a 32-bit int holds and passes unchanged. One more is refused
    // as the caller's bad argument, before any narrowing could turn it negative.
    EXPECT_EQ(*engine::to_c_int("c", "width", 2147483647u), 2147483647);
    auto big = engine::to_c_int("cre_set_page_size", "width", 2147483648u);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, error::Kind::Arg);
    EXPECT_EQ(big.error().message, "the width is 2147483648, which does not fit the int the engine takes");
    EXPECT_EQ(*engine::to_u32("c", "page", 0), 0u);
    // A negative count comes from the engine and not from the caller, so the kind is Internal
    // where the width above gave Arg.
    auto neg = engine::to_u32("cre_page_count", "page count", -1);
    ASSERT_FALSE(neg);
    EXPECT_EQ(neg.error().kind, error::Kind::Internal);
    EXPECT_EQ(neg.error().message, "the engine answered -1 for the page count, which cannot be negative");
    // The length 4 is spelled out because a string built from the bare literal would end at its
    // first NUL and hide the byte under test. The message shows the NUL and the newline escaped,
    // so it stays on one line.
    auto nul = text::c_str("cre_set_font_face", "font face", std::string("a\0b\n", 4));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind, error::Kind::Nul);
    EXPECT_EQ(nul.error().message, "the font face has a NUL byte in it: \"a\\0b\\n\"");
    EXPECT_FALSE(nul.error().code.has_value());
    auto path = text::c_path("cre_open_file", std::string("/bo\0ok", 6));
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().kind, error::Kind::Nul);
}

TEST(BindingText, DecodingChecksTerminatorsAndUtf8) {
    // Four bytes and no zero among them: decoding must stop at the buffer's end and report it, not
    // read on in search of a terminator.
    std::vector<char> full(4, 'a');
    EXPECT_EQ(text::decode("c", full).error().message, "the shim filled the buffer and left no terminator");
    // 0xC3 opens a two-byte sequence, but '(' cannot continue it. The two letters before it are
    // valid, so the bad sequence is one byte long and starts at index 2.
    std::vector<char> bad{'o', 'k', char(0xC3), '(', 0};
    auto b = text::decode("c", bad);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind, error::Kind::NotUtf8);
    EXPECT_EQ(b.error().message,
              "the shim wrote bytes that are not UTF-8: invalid utf-8 sequence of 1 bytes from index 2");
    // 0xE2 0x82 are the first two bytes of a three-byte sequence, and the text ends there. That is
    // reported as incomplete, not invalid, counted from where the sequence starts, at index 1.
    std::vector<char> cut{'o', char(0xE2), char(0x82), 0};
    EXPECT_EQ(text::decode("c", cut).error().message,
              "the shim wrote bytes that are not UTF-8: incomplete utf-8 byte sequence from index 1");
    // A lone terminator is a record of one empty field, which differs from a record of no bytes at
    // all: the length 0 below is refused.
    std::vector<char> rec{0};
    auto one = text::fields("c", rec, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, std::vector<std::string>{""});
    EXPECT_EQ(text::fields("c", rec, 0).error().message, "the shim wrote a record of 0 bytes into 1 of buffer");
    // The first five bytes split at each zero into "a", an empty field and "b", so neighbouring
    // terminators must not be merged. Taking the sixth byte as well makes the record end in 'x',
    // which is refused.
    std::vector<char> three{'a', 0, 0, 'b', 0, 'x'};
    EXPECT_EQ(*text::fields("c", three, 5), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(text::fields("c", three, 6).error().message, "the shim's record does not end with a terminator");
}

// A C side that answers a text of the given length through the protocol.
struct FakeSide {
    std::string text;
    int calls = 0;
    // When not zero, the second call returns this code before it touches the buffer or the needed
    // size.
    int second_code = 0;
    // Makes the side answer "too small" while giving 0 as the size it needs.
    bool report_zero = false;
    // The needed size counts the terminator, so a text of n bytes asks for n + 1, and it is set
    // before the size check so that a refused caller knows what to bring.
    int operator()(char* buf, std::size_t size, std::size_t* needed) {
        ++calls;
        if (calls == 2 && second_code) return second_code;
        *needed = report_zero ? 0 : text.size() + 1;
        if (size < text.size() + 1) return -5;
        std::memcpy(buf, text.c_str(), text.size() + 1);
        return 0;
    }
};

// The two lengths pin the first buffer at 512 bytes: 511 characters and a terminator fit in one
// call, while 512 need 513 bytes and so a second call with a buffer of the reported size.
TEST(BindingText, TwoCallProtocol) {
    auto view = crengine_sys::view::View::create();
    ASSERT_TRUE(view);
    FakeSide fits{std::string(511, 'x')};
    // Passed by reference so that the calls are counted in this object and not in a copy of it.
    auto a = text::out_string(*view, "c", std::ref(fits));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 511u);
    EXPECT_EQ(fits.calls, 1);
    FakeSide longer{std::string(512, 'y')};
    auto b = text::out_string(*view, "c", std::ref(longer));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), 512u);
    EXPECT_EQ(longer.calls, 2);
    // With no size to grow to, a second call would be pointless, so the error comes after one
    // call.
    FakeSide silent{std::string(600, 'z')};
    silent.report_zero = true;
    auto c = text::out_string(*view, "c", std::ref(silent));
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message, "the shim asked for a bigger buffer without saying how big");
    EXPECT_EQ(silent.calls, 1);
    // The second call also answers "too small". That code is returned as the error: a third call
    // to this side would have succeeded, so the failure shows that none is made.
    FakeSide again{std::string(600, 'z')};
    again.second_code = -5;
    auto d = text::out_string(*view, "c", std::ref(again));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().code, -5);
    EXPECT_EQ(d.error().kind, error::Kind::Range);
}

using Dirs = crengine_test::EngineDirs;

TEST(BindingEngine, OnlyOneEnginePerProcess) {
    Dirs dirs;
    {
        // The first engine holds the one place until this block ends. The refusal of the second
        // must leave it in force, since the raster call below is expected to be refused too.
        auto first = engine::Engine::create(dirs.fonts, dirs.data);
        ASSERT_TRUE(first) << first.error().text();
        auto second = engine::Engine::create(dirs.fonts, dirs.data);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().kind, error::Kind::AlreadyOpen);
        EXPECT_EQ(second.error().call, std::string("Engine::new"));
        EXPECT_EQ(second.error().message,
                  "an engine is already open in this process, and crengine's font manager and hyphenation "
                  "dictionaries are process wide, so there can only be one");
        // Fitting a picture needs the same single place as an engine, so it fails under the same
        // call name while one is open.
        auto fit = engine::Engine::fit_raster(books() + "picture.png", 10, 10);
        ASSERT_FALSE(fit);
        EXPECT_EQ(fit.error().call, std::string("Engine::new"));
    }
    auto again = engine::Engine::create(dirs.fonts, dirs.data);
    EXPECT_TRUE(again);
}

TEST(BindingEngine, FailedCreationLeavesTheRightFree) {
    Dirs dirs;
    // The font folder does not exist, so creation fails partway, after the place was taken. The
    // failed result is still in scope when the next engine is made, so the place must be given
    // back by the failure itself.
    auto bad = engine::Engine::create(dirs.d.path / "none", dirs.data);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().call, std::string("cre_set_font_dir"));
    EXPECT_EQ(bad.error().code, -3);
    auto good = engine::Engine::create(dirs.fonts, dirs.data);
    EXPECT_TRUE(good) << good.error().text();
}

TEST(BindingEngine, FitRasterChecksThePanel) {
    // 4096 is accepted as a panel side and 4097 is not. The result has one byte for each pixel, so
    // 4096 x 1 gives 4096 bytes.
    auto ok = engine::Engine::fit_raster(books() + "picture.png", 4096, 1);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(ok->size(), 4096u);
    for (auto [w, h] : {std::pair{4097u, 10u}, std::pair{0u, 10u}}) {
        auto bad = engine::Engine::fit_raster(books() + "picture.png", w, h);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().message, "invalid panel dimensions");
        EXPECT_EQ(bad.error().kind, error::Kind::Arg);
    }
    auto gif = engine::Engine::fit_raster(books() + "picture.gif", 10, 10);
    ASSERT_FALSE(gif);
    EXPECT_EQ(gif.error().text(), "cre_fit_image: unsupported image format (CRE_ERR_FORMAT, -4)");
    // The right was released on every way out.
    auto again = engine::Engine::fit_raster(books() + "picture.png", 20, 10);
    EXPECT_TRUE(again);
}

TEST(BindingEngine, SettingsKeepTheLastAcceptedPageSizeAndSwapAside) {
    Dirs dirs;
    auto e = engine::Engine::create(dirs.fonts, dirs.data);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(600, 800));
    // The refused size must not overwrite the stored one: rendering checks its buffer against the
    // stored size, which has to match what the engine last accepted.
    auto refused = e->set_page_size(0, 800);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "cre_set_page_size: page size 0x800 is not a page (CRE_ERR_ARG, -1)");
    EXPECT_EQ(e->page_size(), (engine::Size{600, 800}));
    EXPECT_EQ(e->swap_aside().error().message, "there is no second view to trade places with");
    EXPECT_EQ(e->aside_view().error().call, std::string("Engine::aside_view"));
    ASSERT_TRUE(e->start_aside());
    EXPECT_EQ(e->start_aside().error().kind, error::Kind::AlreadyOpen);
    e->set_aside_page_size({800, 600});
    // The raw pointer tells the two views apart. A swap exchanges the views together with their
    // page sizes, so one swap gives 800x600 and another pointer, and a second swap restores both.
    cre_view* main = e->main_view().raw();
    ASSERT_TRUE(e->swap_aside());
    EXPECT_EQ(e->page_size(), (engine::Size{800, 600}));
    EXPECT_NE(e->main_view().raw(), main);
    ASSERT_TRUE(e->swap_aside());
    EXPECT_EQ(e->page_size(), (engine::Size{600, 800}));
    EXPECT_EQ(e->main_view().raw(), main);
    e->close_aside();
    EXPECT_FALSE(e->aside_view());
    auto faces = e->fallback_faces();
    ASSERT_TRUE(faces);
    EXPECT_TRUE(faces->empty());
}

TEST(BindingDocument, RendersAndChecksTheBuffer) {
    Dirs dirs;
    auto e = engine::Engine::create(dirs.fonts, dirs.data);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(300, 400));
    auto doc = e->open(books() + "small.epub");
    ASSERT_TRUE(doc) << doc.error().text();
    std::vector<unsigned char> buf(300 * 400);
    {
        // A second layout that never took a page size, brought to the front.
        ASSERT_TRUE(e->start_aside());
        ASSERT_TRUE(doc->swap_aside());
        auto none = doc->render_page(buf, 300);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().kind, error::Kind::State);
        EXPECT_EQ(none.error().message, "no page size has been set, so there is nothing to render into");
        // Swapped back before closing, so that the view with the open book is in front again and
        // the one dropped is the empty second layout.
        ASSERT_TRUE(doc->swap_aside());
        doc->close_aside();
    }
    EXPECT_EQ(doc->render_page(buf, 299).error().message, "the pitch is 299 bytes and the page is 300 pixels wide");
    // A 300x400 page at a pitch of 300 takes 300 * 400 = 120000 bytes. The span is one byte short,
    // and must be refused before anything is drawn past its end.
    auto short_buf = doc->render_page(std::span(buf).first(buf.size() - 1), 300);
    ASSERT_FALSE(short_buf);
    EXPECT_EQ(short_buf.error().message,
              "the buffer is 119999 bytes and a 300x400 page at a pitch of 300 needs 120000");
    ASSERT_TRUE(doc->render_page(buf, 300));
    auto pages = doc->page_count();
    ASSERT_TRUE(pages);
    EXPECT_GE(*pages, 3u);
    // Pages count from 1, so the page count is itself a valid page and the number after it is
    // NotFound.
    ASSERT_TRUE(doc->go_to_page(*pages));
    EXPECT_EQ(*doc->current_page(), *pages);
    auto past = doc->go_to_page(*pages + 1);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().kind, error::Kind::NotFound);
    auto phases = doc->render_phases(true);
    ASSERT_TRUE(phases);
    EXPECT_GE(phases->formatCount, 1u);
}

TEST(BindingDocument, CoverIsCutToWhatWasDrawn) {
    Dirs dirs;
    auto e = engine::Engine::create(dirs.fonts, dirs.data);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(300, 400));
    auto doc = e->open(books() + "small.epub");
    ASSERT_TRUE(doc);
    auto cover = doc->cover(600, 600);
    ASSERT_TRUE(cover) << cover.error().text();
    ASSERT_TRUE(cover->has_value());
    EXPECT_EQ((*cover)->width, 450u);  // 600 x 800 into 600 x 600
    EXPECT_EQ((*cover)->height, 600u);
    EXPECT_EQ((*cover)->pixels().size(), 450u * 600u);
    // Pixels are one byte each in rows of 450 with no padding, so this index is row 300, column 5.
    // Dark values are low.
    EXPECT_LT((*cover)->pixels()[300 * 450 + 5], 100);  // the frame at its left edge
    EXPECT_EQ(doc->cover(0, 10).error().kind, error::Kind::BufferSize);
}

// A book opened unlaid gives its cover and metadata with no layout at
// all, and the first call that needs pages lays it out exactly as open.
TEST(BindingDocument, UnlaidOpenGivesTheCoverWithoutLayoutAndPagesLikeOpen) {
    Dirs dirs;
    auto e = engine::Engine::create(dirs.fonts, dirs.data);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(300, 400));
    std::uint32_t pages = 0;
    std::string position;
    std::vector<unsigned char> page(300 * 400), again(300 * 400);
    std::vector<unsigned char> cover;
    {
        // The reference values come from an ordinary open, in a block of its own so that this
        // document is closed before the next is opened in the same engine.
        auto doc = e->open(books() + "small.epub");
        ASSERT_TRUE(doc);
        pages = *doc->page_count();
        ASSERT_TRUE(doc->go_to_page(2));
        position = doc->position()->as_str();
        ASSERT_TRUE(doc->render_page(page, 300));
        cover = (*doc->cover(200, 200))->data;
    }
    for (const char* book : {"small.epub", "small.txt", "small.fb2"}) {
        auto doc = e->open_unlaid(books() + book);
        ASSERT_TRUE(doc) << book << ": " << doc.error().text();
        // Called ahead of the cover and title so that the count read after them can be checked for
        // layout work done on their behalf.
        ASSERT_TRUE(doc->render_phases(true));
        auto c = doc->cover(200, 200);
        ASSERT_TRUE(c) << c.error().text();
        EXPECT_FALSE(doc->title()->empty()) << book;
        EXPECT_EQ(doc->render_phases(false)->formatCount, 0u) << book << " was laid out for its cover";
        // The reference values belong to the EPUB, so the other two books are only checked to gain
        // pages once asked for them.
        if (std::string(book) != "small.epub") {
            EXPECT_GT(*doc->page_count(), 0u) << book;
            continue;
        }
        ASSERT_TRUE(c->has_value());
        EXPECT_EQ((*c)->data, cover);
        // This is the first call here that needs pages, so the layout put off at opening happens
        // now and must match the ordinary open in count, place and pixels.
        EXPECT_EQ(*doc->page_count(), pages);
        ASSERT_TRUE(doc->go_to_page(2));
        EXPECT_EQ(doc->position()->as_str(), position);
        ASSERT_TRUE(doc->render_page(again, 300));
        EXPECT_EQ(again, page);
    }
    // Putting off the layout does not put off the file check: a missing book fails at the open
    // itself.
    auto missing = e->open_unlaid(books() + "no-such-book.epub");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, error::Kind::Io);
}

TEST(BindingDocument, BooksWithoutCoverAndPictureBoxes) {
    Dirs dirs;
    auto e = engine::Engine::create(dirs.fonts, dirs.data);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->set_page_size(300, 400));
    {
        auto doc = e->open(books() + "small.txt");
        ASSERT_TRUE(doc) << doc.error().text();
        // A book without a cover is a success holding no value, not an error, so callers must test
        // both the result and the optional inside it.
        auto cover = doc->cover(100, 100);
        ASSERT_TRUE(cover);
        EXPECT_FALSE(cover->has_value());
        auto rects = doc->page_image_rects();
        ASSERT_TRUE(rects);
        EXPECT_TRUE(rects->empty());
    }
    // The document is closed on drop, and the next opens in the same engine.
    auto next = e->open(books() + "small.fb2");
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ((Rect{1, 2, 3, 4}.debug()), "Rect { x: 1, y: 2, w: 3, h: 4 }");
}

}  // namespace
