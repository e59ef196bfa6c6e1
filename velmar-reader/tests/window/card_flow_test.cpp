// The slider's picture card on the small test book in a real window: drawn
// once per page, the book's page kept, failures reported with the engine
// back on the reader's page, and a dark page's picture in its own tones.
#include "reading/card_flow.h"

#include "../engine_world.h"
#include "crengine/engine.h"
#include "orvell_testing/log.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

namespace fs = std::filesystem;
using orvell_testing::said;

TEST(CardLevel, EachByteGoesToTheNearestOfSixteen) {
    const std::pair<int, int> cases[] = {{0, 0},     {8, 0},     {9, 17},    {25, 17},  {26, 34},
                                         {128, 136}, {246, 238}, {247, 255}, {255, 255}};
    for (const auto& [in, out] : cases) EXPECT_EQ(app::card_level(static_cast<std::uint8_t>(in)), out) << in;
    EXPECT_EQ(app::CardSize::of(1264, 1680).width, 758u);
    EXPECT_EQ(app::CardSize::of(1264, 1680).height, 1008u);
}

class Cards : public WindowTest {
protected:
    reader_test::EngineWorld world;
    std::optional<crengine::engine::Engine> engine;
    std::optional<crengine::document::Document> doc;
    view::View v{kWidth, kHeight};
    // Made by the first card shown, as the reader makes it.
    std::vector<std::uint8_t> grey;
    app::CardSize card = app::CardSize::of(kWidth, kHeight);

    void SetUp() override {
        if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
        WindowTest::SetUp();
        engine.emplace(crengine::engine::Engine::create(world.fonts(), world.data()).value());
        ASSERT_TRUE(engine->set_page_size(kWidth, kHeight));
        doc.emplace(engine->open((reader_test::books() / "small.epub").string()).value());
        ASSERT_TRUE(doc->go_to_page(2));
        v.place.page = 2;
        v.place.pages = doc->page_count().value();
    }
    void TearDown() override {
        doc.reset();
        engine.reset();
        WindowTest::TearDown();
    }
    orvell_platform::Status show(std::span<std::uint8_t> buffer) {
        return app::show_card(*doc, buffer, card, w(), v, kWidth, kHeight);
    }
    std::span<std::uint8_t> page_buffer() { return app::card_page(grey, kWidth, kHeight); }
    orvell_platform::Status show() { return show(page_buffer()); }
    std::uint32_t page() { return doc->current_page().value(); }
    // The first page holding a picture, and that picture's box.
    std::pair<std::uint32_t, crengine::document::Rect> picture_page() {
        const std::uint32_t here = page();
        for (std::uint32_t p = 1; p <= v.place.pages; ++p) {
            EXPECT_TRUE(doc->go_to_page(p));
            auto rects = doc->page_image_rects();
            if (rects && !rects->empty()) {
                EXPECT_TRUE(doc->go_to_page(here));
                return {p, rects->front()};
            }
        }
        EXPECT_TRUE(doc->go_to_page(here));
        return {0, {}};
    }
};

TEST_F(Cards, ShowsTheSliderPageOnceAndKeepsTheBooksPage) {
    EXPECT_TRUE(grey.empty()) << "nothing is made before a card is asked for";
    // No slider page: the card is cleared.
    v.picture_card = 4;
    ASSERT_TRUE(show());
    EXPECT_FALSE(v.picture_card);

    v.slider_page = 4;
    ASSERT_TRUE(show());
    EXPECT_EQ(grey.size(), std::size_t{kWidth} * kHeight) << "the engine draws the whole page the card shrinks";
    EXPECT_EQ(v.picture_card, 4u);
    EXPECT_EQ(page(), 2u) << "the book stays on the reader's page";
    const QImage shown = w().get_card_image();
    ASSERT_EQ(shown.size(), QSize(static_cast<int>(card.width), static_cast<int>(card.height)));
    // Only the 16 levels reach the card from a page of plain text... and an
    // area average of them; the page's text leaves some ink.
    int dark = 0;
    for (int y = 0; y < shown.height(); y += 4)
        for (int x = 0; x < shown.width(); x += 4) dark += qGray(shown.pixel(x, y)) < 200;
    EXPECT_GT(dark, 0);

    // The same page again draws nothing.
    w().set_card_image(QImage());
    ASSERT_TRUE(show());
    EXPECT_TRUE(w().get_card_image().isNull());

    // Stepping draws the next one, kept within the book.
    EXPECT_TRUE(app::step_scrub(*doc, page_buffer(), card, w(), v, 10, kWidth, kHeight));
    EXPECT_EQ(v.slider_page, v.place.pages);
    EXPECT_EQ(v.picture_card, v.place.pages);
    EXPECT_FALSE(w().get_card_image().isNull());
    EXPECT_FALSE(app::step_scrub(*doc, page_buffer(), card, w(), v, 1, kWidth, kHeight)) << "already at the last page";
    EXPECT_TRUE(app::step_scrub(*doc, page_buffer(), card, w(), v, -99, kWidth, kHeight));
    EXPECT_EQ(v.slider_page, 1u);
    EXPECT_EQ(page(), 2u);

    // Without a slider page the first step starts from the reader's page.
    v.slider_page.reset();
    EXPECT_TRUE(app::step_scrub(*doc, page_buffer(), card, w(), v, 1, kWidth, kHeight));
    EXPECT_EQ(v.slider_page, 3u);
}

TEST_F(Cards, FailuresLeaveTheEngineOnTheReadersPage) {
    v.slider_page = 99;
    auto shown = show();
    ASSERT_FALSE(shown);
    EXPECT_TRUE(shown.error().text().starts_with("the engine would not look at page 99: ")) << shown.error().text();
    EXPECT_EQ(page(), 2u);
    EXPECT_FALSE(v.picture_card);

    // A buffer too short for the page: the render fails after the engine
    // moved, and it is brought back before the error returns.
    v.slider_page = 4;
    std::vector<std::uint8_t> short_buffer(100);
    shown = show(short_buffer);
    ASSERT_FALSE(shown);
    EXPECT_TRUE(shown.error().text().starts_with("the engine would not draw page 4: ")) << shown.error().text();
    EXPECT_EQ(page(), 2u);
    EXPECT_FALSE(v.picture_card) << "the card keeps its former picture";

    // step_scrub logs the failure as its sentence.
    const auto lines = said([&] { app::step_scrub(*doc, short_buffer, card, w(), v, 1, kWidth, kHeight); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-reader: the engine would not draw page 5: ")) << lines[0];
}

TEST_F(Cards, ADarkPagesPictureKeepsItsOwnTones) {
    const auto [p, box] = picture_page();
    ASSERT_NE(p, 0u) << "the small book has a picture";
    v.slider_page = p;
    ASSERT_TRUE(show());
    const QImage light = w().get_card_image();

    v.picture_card.reset();
    v.dark = true;
    ASSERT_TRUE(show());
    const QImage dark = w().get_card_image();
    EXPECT_EQ(page(), 2u);

    // Inside the picture the dark card is the light one turned over (the
    // whole frame is inverted once more on the way to the panel); outside
    // it nothing differs.
    const auto cx = [&](std::int64_t x) { return static_cast<int>(x * card.width / kWidth); };
    const auto cy = [&](std::int64_t y) { return static_cast<int>(y * card.height / kHeight); };
    const int x = cx(box.x + box.w / 4), y = cy(box.y + box.h / 2);
    EXPECT_NEAR(qGray(dark.pixel(x, y)), 255 - qGray(light.pixel(x, y)), 1);
    EXPECT_EQ(dark.pixel(0, 0), light.pixel(0, 0));
    int differ = 0;
    for (int yy = 0; yy < dark.height(); yy += 8)
        for (int xx = 0; xx < dark.width(); xx += 8) differ += dark.pixel(xx, yy) != light.pixel(xx, yy);
    EXPECT_GT(differ, 0);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
